// Shell sorts, the two FIND selections and the strided copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "data/parallel/par_team.h"
#include "lts/toolkit.h"
#include "support/host_fixture.h"

namespace {

// Compares the sort, selection and copy kernels with hand-worked tables and with std::sort, mostly
// on data full of repeated values. The kernels rearrange their arrays in place, so the tests keep
// an untouched original and hand over a fresh copy for each call. For the selections, idx leads
// each moved value back to its place in that original. The team sort runs inside a host step,
// between ztaskinit and ztaskfree. Random values are multiples of 0.5 from -3 upward, drawn from
// at most the given number of distinct ones, and a fixed seed repeats the same data.
std::vector<double> randomWithTies(int n, unsigned seed, int distinct) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> k(0, distinct - 1);
  std::vector<double> v(n);
  for (double& e : v) e = k(gen) * 0.5 - 3;
  return v;
}

TEST(ShellSort, TableOfCases) {
  struct Case {
    int ascending;
    std::vector<double> in, out;
  };
  const Case cases[] = {
      {1, {}, {}},
      {1, {7}, {7}},
      {0, {7}, {7}},
      {0, {1, 3, 2, 3, 0}, {3, 3, 2, 1, 0}},
      {1, {1, 3, 2, 3, 0}, {0, 1, 2, 3, 3}},
      {1, {2, 1}, {1, 2}},
      {0, {-1, 5, -1, 5}, {5, 5, -1, -1}},
  };
  for (const Case& c : cases) {
    std::vector<double> d = c.in;
    // The table holds whole numbers only, so the same rows serve the integer sort without loss.
    std::vector<int32_t> i(c.in.begin(), c.in.end());
    zshelld(c.ascending, static_cast<int32_t>(d.size()), d.data());
    zshelli(c.ascending, static_cast<int32_t>(i.size()), i.data());
    EXPECT_EQ(d, c.out);
    EXPECT_EQ(std::vector<double>(i.begin(), i.end()), c.out);
  }
}

// Every length up to 70 (so every gap sequence) against a reference sort.
TEST(ShellSort, AgreesWithReferenceSortForAllLengths) {
  for (int n = 0; n <= 70; ++n) {
    for (int asc : {0, 1}) {
      std::vector<double> d = randomWithTies(n, 100 + n, 9);
      std::vector<int32_t> i(n);
      // Doubling makes every multiple of 0.5 whole, -2.5 becoming -5, so the integers keep the
      // order and the ties of the doubles.
      for (int m = 0; m < n; ++m) i[m] = static_cast<int32_t>(d[m] * 2);
      std::vector<double> want = d;
      std::vector<int32_t> wanti = i;
      if (asc) {
        std::sort(want.begin(), want.end());
        std::sort(wanti.begin(), wanti.end());
      } else {
        std::sort(want.begin(), want.end(), std::greater<>());
        std::sort(wanti.begin(), wanti.end(), std::greater<>());
      }
      zshelld(asc, n, d.data());
      zshelli(asc, n, i.data());
      EXPECT_EQ(d, want) << "n=" << n << " asc=" << asc;
      EXPECT_EQ(i, wanti) << "n=" << n << " asc=" << asc;
    }
  }
}

// The partition that FIND promises, and idx as the values' starting positions.
void expectSelected(const std::vector<double>& orig, const std::vector<double>& x, const std::vector<int32_t>& idx,
                    int k, double got) {
  const int n = static_cast<int>(orig.size());
  EXPECT_EQ(got, x[k]);
  for (int i = 0; i < k; ++i) EXPECT_LE(x[i], x[k]) << "i=" << i << " k=" << k;
  for (int i = k + 1; i < n; ++i) EXPECT_GE(x[i], x[k]) << "i=" << i << " k=" << k;
  // Sorted, idx must read 0 to n-1, so each starting position occurs exactly once. Together with
  // x[i] == orig[idx[i]] this shows that no value was lost or duplicated.
  std::vector<int32_t> seen(idx);
  std::sort(seen.begin(), seen.end());
  for (int i = 0; i < n; ++i) {
    ASSERT_EQ(seen[i], i);
    EXPECT_EQ(x[i], orig[idx[i]]);
  }
  std::vector<double> sorted = orig;
  std::sort(sorted.begin(), sorted.end());
  // A full sort confirms the rank independently; k counts from 0.
  EXPECT_EQ(got, sorted[k]);
}

TEST(Select, DocumentedExample) {
  std::vector<double> x = {5, 1, 4, 2, 3};
  // The -7 is no valid position, so an entry that zselect left unset would show.
  std::vector<int32_t> idx(5, -7);
  // Rank 2 counted from 0 is the third smallest of the five, 3.
  EXPECT_EQ(zselect(2, 5, x.data(), idx.data()), 3);
  // Selection leaves the order within each side open, so 1 and 2 may stand either way round; the
  // minimum and maximum accept both.
  EXPECT_EQ(std::min(x[0], x[1]), 1);
  EXPECT_EQ(std::max(x[0], x[1]), 2);
  EXPECT_EQ(std::min(x[3], x[4]), 4);
  EXPECT_EQ(std::max(x[3], x[4]), 5);
  EXPECT_EQ(idx[2], 4);  // 3 came from position 4
  for (int i = 0; i < 5; ++i) EXPECT_EQ(x[i], (std::vector<double>{5, 1, 4, 2, 3})[idx[i]]);
}

TEST(Select, EveryRankOnDataWithTies) {
  for (int n : {1, 2, 3, 8, 31}) {
    // With 8 values from 3 distinct ones, or 31 from 5, ties are certain.
    const std::vector<double> orig = randomWithTies(n, 7 * n, n > 8 ? 5 : 3);
    for (int k = 0; k < n; ++k) {
      std::vector<double> x = orig;
      std::vector<int32_t> idx(n);
      const double got = zselect(k, n, x.data(), idx.data());
      expectSelected(orig, x, idx, k, got);
    }
  }
}

TEST(Select, MissingValuesNeverRunOffTheArray) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<double> orig = {3, nan, 1, nan, 2, 0, nan};
  const int n = static_cast<int>(orig.size());
  for (int k = 0; k < n; ++k) {
    std::vector<double> x = orig;
    std::vector<int32_t> idx(n);
    // Comparisons with NaN are false, so no rank is defined here and the returned value is not
    // checked. What must hold is that idx is still a permutation and the values moved with it.
    zselect(k, n, x.data(), idx.data());
    std::vector<int32_t> seen(idx);
    std::sort(seen.begin(), seen.end());
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(seen[i], i);
      // NaN does not equal itself, so the test compares whether both are NaN instead of comparing
      // values.
      EXPECT_EQ(std::isnan(x[i]), std::isnan(orig[idx[i]]));
    }
  }
}

TEST(Select2, OrdersByPrimaryKeyThenTieKey) {
  struct Case {
    const char* what;
    std::vector<double> key, tie;
  };
  const Case cases[] = {
      {"all primary keys equal", {2, 2, 2, 2, 2, 2}, {6, 1, 5, 2, 4, 3}},
      {"distinct primary keys", {9, 3, 7, 1, 5, 8}, {0, 1, 2, 3, 4, 5}},
      {"mixed ties", {1, 0, 1, 0, 1, 2, 0}, {3, 2, 1, 2, 0, 5, 1}},
  };
  for (const Case& c : cases) {
    const int n = static_cast<int>(c.key.size());
    // std::pair orders by first and then second, which is the order wanted from zselect2. In
    // "mixed ties" the sorted pairs are (0,1), (0,2), (0,2), (1,0), (1,1), (1,3), (2,5), so k = 3
    // expects key 1 and tie value 0.
    std::vector<std::pair<double, double>> pairs;
    for (int i = 0; i < n; ++i) pairs.emplace_back(c.key[i], c.tie[i]);
    std::vector<std::pair<double, double>> sorted = pairs;
    std::sort(sorted.begin(), sorted.end());
    for (int k = 0; k < n; ++k) {
      std::vector<double> key = c.key, tie = c.tie;
      std::vector<int32_t> idx(n);
      double keyout = -99;
      // The tie array goes before the key array. The tie value is returned, and the primary key
      // comes back through keyout.
      const double t = zselect2(k, n, tie.data(), key.data(), idx.data(), &keyout);
      EXPECT_EQ(keyout, sorted[k].first) << c.what << " k=" << k;
      EXPECT_EQ(t, sorted[k].second) << c.what << " k=" << k;
      for (int i = 0; i < n; ++i) {
        // The pairs and idx travelled together.
        EXPECT_EQ(key[i], c.key[idx[i]]);
        EXPECT_EQ(tie[i], c.tie[idx[i]]);
        const std::pair<double, double> here{key[i], tie[i]};
        if (i < k) {
          // Equality is allowed on both sides, since a pair such as (0,2) can occur twice.
          EXPECT_LE(here, sorted[k]) << c.what;
        } else if (i > k) {
          EXPECT_GE(here, sorted[k]) << c.what;
        }
      }
    }
  }
}

TEST(Dcopy, StridesAndOverlap) {
  struct Case {
    const char* what;
    int32_t n, incx, incy;
    std::vector<double> y;  // y after copying from x = {1, 2, 3, 4, 5, 6} into zeros
  };
  // A negative stride starts at the far end of its range. For stride 2 into -2 the source gives 1,
  // 3, 5 and the target takes them at positions 4, 2, 0, hence {5, 0, 3, 0, 1, 0}. A zero source
  // stride repeats the first value.
  const Case cases[] = {
      {"n = 0", 0, 1, 1, {0, 0, 0, 0, 0, 0}},
      {"n < 0", -2, 1, 1, {0, 0, 0, 0, 0, 0}},
      {"unit strides", 4, 1, 1, {1, 2, 3, 4, 0, 0}},
      {"reversed source", 3, -1, 1, {3, 2, 1, 0, 0, 0}},
      {"reversed target", 3, 1, -1, {3, 2, 1, 0, 0, 0}},
      {"stride 2 into stride -2", 3, 2, -2, {5, 0, 3, 0, 1, 0}},
      {"zero source stride", 3, 0, 1, {1, 1, 1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const std::vector<double> x = {1, 2, 3, 4, 5, 6};
    std::vector<double> y(6, 0.0);
    zdcopy(c.n, x.data(), c.incx, y.data(), c.incy);
    EXPECT_EQ(y, c.y) << c.what;
  }
  // Overlapping unit-stride ranges go element by element from the first.
  std::vector<double> a = {1, 2, 3, 4};
  // Each element written is read again by the next step, so the leading 1 spreads over the array;
  // a copy through a buffer would give {1, 1, 2, 3}.
  zdcopy(3, a.data(), 1, a.data() + 1, 1);
  EXPECT_EQ(a, (std::vector<double>{1, 1, 1, 1}));
  std::vector<double> b = {1, 2, 3, 4};
  zdcopy(3, b.data() + 1, 1, b.data(), 1);
  EXPECT_EQ(b, (std::vector<double>{2, 3, 4, 4}));
}


class SortTeamTest : public HostTest {};

// The team's sort is std::sort's array whatever the thread count, the runs
// empty, uneven or more than its cap, and below the team's minimum it never
// starts the team.
TEST_F(SortTeamTest, SameArrayAsStdSort) {
  struct Case {
    const char* what;
    int32_t n, threads, force, minWork;
    bool used;
  };
  // Force starts the team even for 5 values against a minimum of 1 << 30, but not with a single
  // thread.
  const Case cases[] = {
      {"two runs", 1001, 2, 0, 1000, true},
      {"odd run count, uneven runs", 9999, 7, 0, 0, true},
      {"more threads than the run cap", 5000, 100, 0, 0, true},
      {"runs of one and of none", 5, 8, 1, 1 << 30, true},
      {"one value", 1, 3, 1, 0, true},
      {"below the minimum", 999, 4, 0, 1000, false},
      {"one thread", 5000, 1, 1, 0, false},
  };
  for (const Case& c : cases) {
    // Three distinct values give long runs of equals, while 1 << 20 gives few ties.
    for (int distinct : {3, 1 << 20}) {
      std::vector<double> v = randomWithTies(c.n, 17 + c.n, distinct), want = v, work(c.n);
      std::sort(want.begin(), want.end());
      ParTeam team{};
      ASSERT_EQ(runStep([&] {
                  ztaskinit(&team, c.threads, c.force, c.minWork);
                  zsortdteam(&team, c.n, v.data(), work.data());
                  // The slots show whether the team was started, so they are checked before
                  // ztaskfree; the zeroed team begins with none.
                  EXPECT_EQ(team.slots != nullptr, c.used) << c.what;
                  ztaskfree(&team);
                }),
                0);
      EXPECT_EQ(v, want) << c.what << ", " << distinct << " distinct";
    }
  }
}

}  // namespace
