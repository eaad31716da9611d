// The windowed intercept adjustment of the LTS start against the exact
// univariate LTS of all residuals: the window starts around the coverage
// and must end on the same location, whether the best run lies inside the
// first window or far to its right.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "frame/proc_ctx.h"
#include "smm/mm_lts.h"
#include "support/host_fixture.h"

namespace {

class LtsIntercept : public HostTest {
 protected:
  ProcCtx ctx{};
  LtsBlock block{};
  std::vector<double> sorted, absResid, window, loc, winWork;
  std::vector<int32_t> idx, rowsSel;

  // The location the adjustment moves the intercept by.
  double shift(std::vector<double> r, int32_t h, bool subgroups) {
    const int32_t n = static_cast<int32_t>(r.size());
    sorted.assign(n, 0);
    absResid.assign(n, 0);
    window.assign(n, 0);
    loc.assign(n + 2, 0);
    winWork.assign(2 * n + 1, 0);
    idx.assign(n, 0);
    rowsSel.assign(n, 0);
    block.winWork = winWork.data();
    LtsStart s{};
    s.ctx = &ctx;
    s.b = &block;
    s.n = n;
    s.p = 1;
    s.h = h;
    s.factor = 1.6473;
    s.subgroupsUsed = subgroups;
    s.sorted = sorted.data();
    s.absResid = absResid.data();
    s.window = window.data();
    s.loc = loc.data();
    s.idx = idx.data();
    s.rowsSel = rowsSel.data();
    double b = 0.0;
    const double first = r[0];
    zltsadjust(&s, &b, r.data());
    EXPECT_DOUBLE_EQ(r[0], first - b);
    return b;
  }
};

// Deterministic scatter in [0, 1).
double scatter(int i) { return std::fmod(i * 0.6180339887498949, 1.0); }

TEST_F(LtsIntercept, WindowAgreesWithTheExactLocation) {
  struct Case {
    const char* name;
    int low, centre, high, top;  // counts: far below, near 0, the cluster, far above
    double centreAt, clusterAt;  // where the near-zero group and the cluster lie
    int32_t h;
  } cases[] = {
      // The coverage itself is the best run: the first window holds it.
      {"best run inside the first window", 150, 700, 150, 0, 0.0, 40.0, 700},
      // A tight cluster of h values to the right of the smallest residuals:
      // the windows move right, 100 run starts at a time, until one holds
      // the cluster's run inside (the values above keep it from the end).
      {"best run far to the right", 150, 300, 700, 150, 0.0, 5.0, 700},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> r;
    int k = 0;
    for (int i = 0; i < c.low; ++i) r.push_back(-100.0 - 10.0 * scatter(k++));
    for (int i = 0; i < c.centre; ++i) r.push_back(c.centreAt + 2.0 * scatter(k++) - 1.0);
    for (int i = 0; i < c.high; ++i) r.push_back(c.clusterAt + 0.5 * scatter(k++));
    for (int i = 0; i < c.top; ++i) r.push_back(100.0 + 10.0 * scatter(k++));
    const double exact = shift(r, c.h, false);
    const double windowed = shift(r, c.h, true);
    EXPECT_NEAR(windowed, exact, 1e-12 * std::fmax(1.0, std::fabs(exact)));
    if (c.high == 700) EXPECT_GT(exact, c.clusterAt);
  }
}

}  // namespace
