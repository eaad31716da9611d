// How a record of the OUTPUT pass is written, from its fetch flags and
// weight, and whether the observation pass kept it (then it has the next
// entry of the per-observation results).
#pragma once
#include <cstdint>

enum class OutputRowKind {
  kAllMissing,  // an explanatory value is missing or an effect unusable: no statistics
  kPrediction,  // the weight is unusable: P and R only
  kNoResponse,  // the response is missing: P, STDP and STDI
  kFull,        // every statistic the fit gives
};

struct OutputRecordClass {
  OutputRowKind kind;
  bool kept;  // kept by the observation pass: the k-th used observation
};

// flags: the fetch flags of the record; weight: its WEIGHT value times its
// frequency (1 each without them), as fetched.
OutputRecordClass zoutputclass(uint32_t flags, double weight, bool hasWeight);
