// The M scale with its steps on the task team: the terms on threads summed
// in row order give the serial iteration bit for bit, and the per-slice sums
// merged in slice order give one result for 1, 2 and 8 threads, within
// rounding of the serial one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "data/parallel/par_team.h"
#include "frame/method_blocks.h"
#include "frame/proc_ctx.h"
#include "host/pool.h"
#include "mest/m_scale.h"
#include "mest/row_slices.h"
#include "smm/s_chi.h"
#include "support/host_fixture.h"

namespace {

class SScaleTeamTest : public HostTest {};

TEST_F(SScaleTeamTest, TeamStepsKeepTheSerialScale) {
  // Five whole slices and a part, every tenth residual an outlier.
  const int32_t n = 5 * kSliceRows + 123;
  std::vector<double> r(n), terms(n);
  uint64_t state = 11;
  for (int32_t i = 0; i < n; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    r[i] = static_cast<double>(state >> 11) / 9007199254740992.0 - 0.5 + (i % 10 == 0 ? 25.0 : 0.0);
  }
  const MScaleIter it{3.0, static_cast<double>(n - 3), 0.25004925776780557, 1000, 1e-12, 1e-10, false};
  for (int32_t type : {kChiTukey, kChiYohai}) {
    const LossSums& chi = zchifamily(type)->chiSums;
    const double c = type == kChiTukey ? 2.9366 : 0.7405;
    const MScaleResult serial = zmscaleiter(chi, c, r.data(), n, it);
    ASSERT_FALSE(serial.collapsed);
    double single = 0.0;
    for (int32_t threads : {1, 2, 8}) {
      SCOPED_TRACE(testing::Message() << "type " << type << ", " << threads << " threads");
      ProcCtx ctx{};
      MScaleResult team{}, sliced{};
      ASSERT_EQ(runStep([&] {
                  ztaskinit(&ctx.taskTeam, threads, 0, 0);
                  ctx.fitPool = hostPoolCreate(0x2000, 0x2000, 4);
                  if (threads > 1) team = zmscaleteam(&ctx.taskTeam, terms.data(), chi, c, r.data(), n, it);
                  sliced = zmscaleslices(&ctx, (n + kSliceRows - 1) / kSliceRows, chi, c, r.data(), n, it);
                  ztaskfree(&ctx.taskTeam);
                  hostPoolDestroy(ctx.fitPool);
                }),
                0);
      if (threads > 1) {
        EXPECT_EQ(team.scale, serial.scale);
      }
      if (threads == 1) {
        single = sliced.scale;
      } else {
        EXPECT_EQ(sliced.scale, single);
      }
      EXPECT_NEAR(sliced.scale, serial.scale, 1e-12 * serial.scale);
      EXPECT_FALSE(sliced.collapsed);
    }
  }
}

}  // namespace
