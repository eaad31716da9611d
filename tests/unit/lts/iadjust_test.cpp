// The intercept adjustment: when it runs, the exact and the local search for
// the location, and the subgroup sizes and coverages of the search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "frame/proc_ctx.h"
#include "lts/lts_fit.h"
#include "lts/lts_search.h"

namespace {

// A working set of nw residuals for zltsiadjust, with the block arrays it uses.
struct Adjust {
  LtsBlock block{};
  ProcCtx ctx{};
  LtsWork w{};
  std::vector<double> winWork, sorted, absSorted, gathered, window, loc;
  std::vector<int32_t> order, order2;

  explicit Adjust(int32_t nw, int32_t groupN) {
    winWork.assign(2 * nw + 1, 0);
    sorted.assign(nw, 0);
    absSorted.assign(nw, 0);
    gathered.assign(nw, 0);
    window.assign(nw + 200, 0);
    loc.assign(nw + 1, 0);
    order.assign(nw, 0);
    order2.assign(nw, 0);
    block.winWork = winWork.data();
    ctx.ltsBlock = &block;
    w.block = &block;
    w.n = groupN;
    w.p = 1;
    w.factor = 1;
    w.sorted = sorted.data();
    w.absSorted = absSorted.data();
    w.gathered = gathered.data();
    w.window = window.data();
    w.loc = loc.data();
    w.order = order.data();
    w.order2 = order2.data();
  }
  // The intercept after adjusting b[0] = 0 on residuals r.
  double shift(std::vector<double> r, int32_t hw, bool local) {
    double b = 0;
    zltsiadjust(&ctx, &w, &b, r.data(), static_cast<int32_t>(r.size()), hw, local);
    return b;
  }
};

TEST(InterceptAdjustment, WhenItRuns) {
  struct Case {
    int32_t n;
    bool all, none, noint, adjusts;
  };
  const Case cases[] = {
      {9999, false, false, false, true},  {10000, false, false, false, false}, {10000, true, false, false, true},
      {50, false, true, false, false},    {50, true, false, true, false},      {50, false, false, false, true},
  };
  const std::vector<double> r = {0, 1, 2, 6, 10};
  for (const Case& c : cases) {
    Adjust a(5, c.n);
    a.block.iadjustAll = c.all;
    a.block.iadjustNone = c.none;
    a.ctx.noInt = c.noint;
    // Windows {0, 1, 2}, {1, 2, 6}, {2, 6, 10} have sums of squares 2, 14, 32.
    EXPECT_EQ(a.shift(r, 3, false), c.adjusts ? 1.0 : 0.0) << "n=" << c.n << " all=" << c.all;
  }
  Adjust tied(5, 50);
  EXPECT_EQ(tied.shift({-2, 0, 2, 4, 20}, 3, false), 2.0);  // two windows tie at 8: the later one
}

// Sorted residuals spaced 1 apart with a dense run of 100 spaced 0.1 at
// 450..549: the best window of 300 holds the run in its middle, wherever 0 is.
std::vector<double> residuals(int32_t zeroAt) {
  std::vector<double> v(1000);
  double x = 0;
  for (int32_t i = 0; i < 1000; ++i) {
    v[i] = x;
    x += i >= 450 && i < 549 ? 0.1 : 1.0;
  }
  const double z = v[zeroAt];
  for (double& e : v) e -= z;
  return v;
}

// Start of the hw values nearest 0 and of the best window, found directly.
void starts(const std::vector<double>& v, int32_t hw, int32_t* j0, int32_t* best) {
  std::vector<int32_t> idx(v.size());
  for (size_t i = 0; i < v.size(); ++i) idx[i] = static_cast<int32_t>(i);
  std::stable_sort(idx.begin(), idx.end(), [&](int32_t a, int32_t b) { return std::fabs(v[a]) < std::fabs(v[b]); });
  *j0 = *std::min_element(idx.begin(), idx.begin() + hw);
  double q = 1e300;
  for (int32_t j = 0; j + hw <= static_cast<int32_t>(v.size()); ++j) {
    double m = 0, s = 0;
    for (int32_t i = j; i < j + hw; ++i) m += v[i];
    m /= hw;
    for (int32_t i = j; i < j + hw; ++i) s += (v[i] - m) * (v[i] - m);
    if (s < q) {
      q = s;
      *best = j;
    }
  }
}

TEST(InterceptAdjustment, LocalSearchFindsTheExactWindow) {
  const int32_t hw = 300;
  struct Case {
    const char* what;
    int32_t lo, hi;  // best start relative to j0, exclusive
  };
  const Case cases[] = {
      {"inside the first range", -101, 99},
      {"two extensions to the left", -301, -201},
      {"one extension to the right", 99, 199},
  };
  for (const Case& c : cases) {
    bool found = false;
    for (int32_t zero = 0; zero < 1000 && !found; ++zero) {
      const std::vector<double> v = residuals(zero);
      int32_t j0 = 0, best = 0;
      starts(v, hw, &j0, &best);
      if (j0 <= 100 || j0 + hw + 99 > 1000) continue;
      if (!(best - j0 > c.lo && best - j0 < c.hi)) continue;
      found = true;
      Adjust local(1000, 5000), exact(1000, 5000);
      // Shuffled: the adjustment sorts its own copy.
      std::vector<double> r = v;
      std::reverse(r.begin(), r.end());
      const double a = local.shift(r, hw, true), b = exact.shift(r, hw, false);
      double mean = 0;
      for (int32_t i = best; i < best + hw; ++i) mean += v[i];
      mean /= hw;
      EXPECT_NEAR(a, b, 1e-12 * (1 + std::fabs(b))) << c.what;
      EXPECT_NEAR(a, mean, 1e-9 * (1 + std::fabs(mean))) << c.what;
    }
    EXPECT_TRUE(found) << c.what;
  }
  // Where the local search cannot place its first range it is the exact one.
  Adjust local(1000, 5000), exact(1000, 5000);
  const std::vector<double> edge = residuals(20);
  EXPECT_EQ(local.shift(edge, hw, true), exact.shift(edge, hw, false));
}

TEST(Subgroups, SizesCountsAndCoverages) {
  struct Case {
    int32_t n, nsub, size, p, nrep;
    std::vector<int32_t> sizes, counts;
    int32_t hg, hMerged;
  };
  auto hdef = [](int32_t n, int32_t p) { return (3 * n + p + 1) / 4; };
  const Case cases[] = {
      {600, 5, 300, 2, 500, {300, 300}, {250, 250}, 225, 450},
      {1203, 5, 300, 2, 500, {300, 301, 301, 301}, {125, 125, 125, 125}, 225, 903},
      {1203, 2, 300, 2, 500, {300, 301}, {250, 250}, 225, 451},
      // total = n, yet (h/n)·n truncates to h - 1.
      {1234, 5, 300, 2, 500, {308, 309, 308, 309}, {125, 125, 125, 125}, 231, 925},
      {2000, 5, 300, 2, 500, {300, 300, 300, 300, 300}, {100, 100, 100, 100, 100}, 225, 1125},
      {900, 5, 300, 2, 2, {300, 300, 300}, {1, 1, 1}, 225, 675},
      {7, 5, 2, 3, 500, {2, 3, 2}, {0, 1, 0}, 1, 6},
  };
  for (const Case& c : cases) {
    LtsSubgroups sg{};
    sg.k = zltssubgroupcount(c.n, c.nsub, c.size);
    ASSERT_EQ(sg.k, static_cast<int32_t>(c.sizes.size())) << c.n;
    std::vector<int32_t> sizes(sg.k), counts(sg.k);
    sg.sizes = sizes.data();
    sg.counts = counts.data();
    zltssubgroupsizes(&sg, c.n, hdef(c.n, c.p), c.p, c.size, c.nrep);
    EXPECT_EQ(sizes, c.sizes) << c.n;
    EXPECT_EQ(counts, c.counts) << c.n;
    EXPECT_EQ(sg.hg, c.hg) << c.n;
    EXPECT_EQ(sg.hMerged, c.hMerged) << c.n;
  }
}

}  // namespace
