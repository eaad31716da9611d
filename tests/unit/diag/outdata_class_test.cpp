// The records of the OUTPUT pass: how each is written, and whether it holds
// the next used observation's entry. A record whose constructed effect is
// unusable (0x20 alone) was rejected by the observation pass: it is written
// without statistics and takes no entry, so later rows keep their own.
#include <gtest/gtest.h>

#include <limits>

#include "data/fetch/obs_fetch.h"
#include "diag/output_record.h"

namespace {

TEST(OutdataClass, RowKindAndEntry) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* what;
    uint32_t flags;
    double weight;
    bool hasWeight;
    OutputRowKind kind;
    bool kept;
  } cases[] = {
      {"usable", 0, 1.0, false, OutputRowKind::kFull, true},
      {"usable weighted", 0, 2.5, true, OutputRowKind::kFull, true},
      {"explanatory missing", kObsExplMissing, 1.0, false, OutputRowKind::kAllMissing, false},
      {"explanatory and response missing", kObsExplMissing | kObsRespMissing, 1.0, false,
       OutputRowKind::kAllMissing, false},
      {"effect unusable only", kObsEffectUnusable, 1.0, false, OutputRowKind::kAllMissing, false},
      {"response missing", kObsRespMissing, 1.0, false, OutputRowKind::kNoResponse, false},
      {"weight zero", kObsWeight, 0.0, true, OutputRowKind::kPrediction, false},
      {"weight missing", kObsWeight, kNaN, true, OutputRowKind::kPrediction, false},
      {"weight zero and response missing", kObsWeight | kObsRespMissing, 0.0, true, OutputRowKind::kPrediction,
       false},
      {"weight infinite", 0, kInf, true, OutputRowKind::kPrediction, true},
      {"level not found, kept", kObsLevelNotFound, 1.0, false, OutputRowKind::kFull, true},
  };
  for (const auto& c : cases) {
    const OutputRecordClass r = zoutputclass(c.flags, c.weight, c.hasWeight);
    EXPECT_EQ(r.kind, c.kind) << c.what;
    EXPECT_EQ(r.kept, c.kept) << c.what;
  }
}

}  // namespace
