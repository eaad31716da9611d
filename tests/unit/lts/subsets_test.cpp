// Subset counting, lexicographic stepping, random draws and breakdown values.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "lts/toolkit.h"
#include "numeric/basic.h"

namespace {

// Small cases are checked against tables worked out by hand, longer walks by the properties they
// must keep, and grouped draws against a slow but simple reference. Stepping and drawing keep
// their state with the caller, in the index array and the seed, so each call continues from where
// the last one stopped. The stepping function does not announce the end of the walk; the binomial
// count tells the caller how many steps to take.
TEST(Binomcap, TableOfCases) {
  struct Case {
    int32_t k, n, want;
  };
  // k of 0 or less gives 1 and k above n gives 0. Results past the 32-bit range stop at
  // 2147483647: C(34, 16) is 2203961430 and is capped, while C(40, 10) still fits.
  const Case cases[] = {
      {0, 5, 1},           {-1, 5, 1},          {2, 5, 10},          {3, 2, 0},          {4, 12, 495},
      {3, 21, 1330},       {4, 21, 5985},       {1, 1, 1},           {5, 5, 1},          {10, 40, 847660528},
      {17, 34, 2147483647}, {5, 500, 2147483647}, {50, 100, 2147483647}, {16, 34, 2147483647},
  };
  for (const Case& c : cases) EXPECT_EQ(zbinomcap(c.k, c.n), c.want) << "k=" << c.k << " n=" << c.n;
}

TEST(Nextcomb, WalksAllSubsetsInLexicographicOrder) {
  struct Step {
    std::vector<int32_t> idx;
    int32_t oldlast, newlast;
  };
  // oldlast is the last index before the step. newlast is the last index after it if nothing else
  // moved, otherwise -1: {0,1,4} to {0,2,3} gives 4 and -1. C(5, 3) = 10 counts the start, so the
  // tenth step here runs past the end and leaves the index 5, out of range for n = 5.
  const Step steps[] = {
      {{0, 1, 3}, 2, 3},  {{0, 1, 4}, 3, 4},  {{0, 2, 3}, 4, -1}, {{0, 2, 4}, 3, 4},  {{0, 3, 4}, 4, -1},
      {{1, 2, 3}, 4, -1}, {{1, 2, 4}, 3, 4},  {{1, 3, 4}, 4, -1}, {{2, 3, 4}, 4, -1}, {{3, 4, 5}, 4, -1},
  };
  std::vector<int32_t> idx = {0, 1, 2};
  for (const Step& s : steps) {
    // -9 is neither an index nor the -1 marker, so an output left unwritten shows up.
    int32_t newlast = -9, oldlast = -9;
    znextcomb(3, 5, idx.data(), &newlast, &oldlast);
    EXPECT_EQ(idx, s.idx);
    EXPECT_EQ(oldlast, s.oldlast);
    EXPECT_EQ(newlast, s.newlast);
  }
}

TEST(Nextcomb, PrimedStartAndSingleIndex) {
  // {0, .., p-2, p-2} steps to the first subset, then C(n, p) - 1 more steps
  // reach the last one.
  for (int32_t p : {1, 2, 4}) {
    const int32_t n = 7;
    std::vector<int32_t> idx(p);
    for (int32_t i = 0; i < p - 1; ++i) idx[i] = i;
    // For p = 4 this primes {0,1,2,2}, and for p = 1 just {-1}; raising the last index gives the
    // first subset.
    idx[p - 1] = p - 2;
    int32_t nl, ol;
    znextcomb(p, n, idx.data(), &nl, &ol);
    for (int32_t i = 0; i < p; ++i) EXPECT_EQ(idx[i], i);
    const int32_t count = zbinomcap(p, n);
    std::vector<int32_t> prev = idx;
    for (int32_t s = 1; s < count; ++s) {
      znextcomb(p, n, idx.data(), &nl, &ol);
      EXPECT_TRUE(std::lexicographical_compare(prev.begin(), prev.end(), idx.begin(), idx.end()));
      EXPECT_TRUE(std::is_sorted(idx.begin(), idx.end()) && std::adjacent_find(idx.begin(), idx.end()) == idx.end());
      EXPECT_EQ(ol, prev[p - 1]);
      // For p = 1 the compared prefix is empty and equal, so newlast is expected at every step.
      if (std::equal(prev.begin(), prev.end() - 1, idx.begin())) {
        EXPECT_EQ(nl, idx[p - 1]);
      } else {
        EXPECT_EQ(nl, -1);
      }
      prev = idx;
    }
    // The last subset is the top p numbers: 3, 4, 5, 6 for p = 4.
    for (int32_t i = 0; i < p; ++i) EXPECT_EQ(idx[i], n - p + i) << "p=" << p;
  }
}

TEST(Ranidx, DistinctDrawsReproducibleFromSeed) {
  std::vector<int32_t> out(1, -1);
  uint32_t seed = 12345;
  // Only 0 can be drawn, yet the seed must still advance.
  zranidx(1, 1, &seed, out.data());
  EXPECT_EQ(out[0], 0);
  EXPECT_NE(seed, 12345u);

  for (int32_t k : {3, 10}) {
    const int32_t n = 10;
    uint32_t s1 = 987, s2 = 987;
    std::vector<int32_t> a(k), b(k);
    zranidx(k, n, &s1, a.data());
    zranidx(k, n, &s2, b.data());
    EXPECT_EQ(a, b);
    EXPECT_EQ(s1, s2);
    std::vector<int32_t> sorted = a;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    EXPECT_GE(sorted.front(), 0);
    EXPECT_LT(sorted.back(), n);
    if (k == n) {
      for (int32_t i = 0; i < n; ++i) EXPECT_EQ(sorted[i], i);
    }
  }
}

// Reference: a draw r picks the r-th entry of the list of numbers not yet taken.
std::vector<int32_t> freeListDraws(int32_t n, const std::vector<int32_t>& counts, uint32_t seed,
                                   std::vector<int32_t>* groups) {
  std::vector<int32_t> freeList(n);
  for (int32_t i = 0; i < n; ++i) freeList[i] = i;
  std::vector<std::pair<int32_t, int32_t>> drawn;
  for (size_t g = 0; g < counts.size(); ++g) {
    for (int32_t c = 0; c < counts[g]; ++c) {
      // Erasing keeps the list ascending, so r is a rank among the free numbers: once 2 of 0..4 is
      // taken, r = 2 gives 3. One uniform is used per draw, in group order, and the tested
      // function must consume the seed the same way to agree.
      const auto r = static_cast<size_t>(zuniform(&seed) * static_cast<double>(freeList.size()));
      drawn.emplace_back(freeList[r], static_cast<int32_t>(g));
      freeList.erase(freeList.begin() + static_cast<std::ptrdiff_t>(r));
    }
  }
  // The numbers are distinct, so sorting the pairs orders them by number and carries each group
  // along.
  std::sort(drawn.begin(), drawn.end());
  std::vector<int32_t> out;
  groups->clear();
  for (auto [v, g] : drawn) {
    out.push_back(v);
    groups->push_back(g);
  }
  return out;
}

TEST(Subgroups, DrawsTheFreeNumbersSortedWithTheirGroups) {
  struct Case {
    int32_t n;
    std::vector<int32_t> counts;
  };
  const Case cases[] = {
      {12, {4, 4, 4}},      // every number once
      {30, {5, 0, 7, -2, 3}},  // empty and negative counts skipped
      {1000, {300, 300, 300}},
      {9, {9}},
  };
  for (const Case& c : cases) {
    int32_t total = 0;
    for (int32_t k : c.counts) total += std::max(k, 0);
    // The numbers start at 0 and the groups at stride. The three spare cells between them show
    // that stride, not total, places the second row.
    const int32_t stride = total + 3;
    std::vector<int32_t> out(stride + total, -5);
    uint32_t seed = 4242;
    std::vector<int32_t> wantGroups;
    // The reference takes the seed by value, so the call below still starts from 4242.
    const std::vector<int32_t> want = freeListDraws(c.n, c.counts, seed, &wantGroups);
    EXPECT_EQ(zsubgroups(c.n, static_cast<int32_t>(c.counts.size()), c.counts.data(), &seed, out.data(), stride),
              total);
    EXPECT_EQ(std::vector<int32_t>(out.begin(), out.begin() + total), want) << "n=" << c.n;
    EXPECT_EQ(std::vector<int32_t>(out.begin() + stride, out.end()), wantGroups) << "n=" << c.n;
    for (size_t g = 0; g < c.counts.size(); ++g) {
      EXPECT_EQ(std::count(out.begin() + stride, out.end(), static_cast<int32_t>(g)), std::max(c.counts[g], 0));
    }
    if (total == c.n) {
      for (int32_t i = 0; i < c.n; ++i) EXPECT_EQ(out[i], i);
    }
  }
}

TEST(Bdpercent, TableOfCases) {
  struct Case {
    int32_t h, n, p;
    double want;
  };
  // Each row follows (n - h + 1) / n · 100: h = 76 of 100 gives 25, and h = 4 of 5 gives 40. The
  // comparison is exact, so 5.0 / 21 * 100 depends on its order of operations.
  const Case cases[] = {
      {76, 100, 3, 25}, {52, 100, 3, 49}, {53, 100, 3, 48}, {17, 21, 4, 5.0 / 21 * 100}, {4, 5, 1, 40},
  };
  for (const Case& c : cases) {
    double pct = -1;
    zbdpercent(c.h, c.n, c.p, &pct);
    EXPECT_EQ(pct, c.want) << "h=" << c.h;
  }
}

}  // namespace
