/*
 * Tests zquantsel, which finds the values at a nondecreasing list of ranks, with or without
 * weights; ranks count from 0, may be fractional and may go down to -1. select runs it on copies
 * of the data, oracle derives the answers from a full sort, and expectSame compares the two
 * exactly. Tables worked by hand cover small inputs, weights and rejected arguments, random runs
 * cover ties and targets on weight boundaries, and the last test checks that values, weights and
 * records stay together.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include "numeric/quantile_select.h"

using Vec = std::vector<double>;

namespace {
const double kInf = std::numeric_limits<double>::infinity();

struct Sel {
  int32_t status;
  Vec out, next;
};

// The values and weights are copied because zquantsel gets writable pointers to both, and the
// caller still needs its own vectors for the oracle. The -99.0 fill exposes outputs that were not
// written.
Sel select(Vec x, const Vec& ranks, const Vec* w = nullptr, bool withNext = true) {
  Vec wc = w ? *w : Vec();
  Sel s{0, Vec(ranks.size(), -99.0), Vec(ranks.size(), -99.0)};
  s.status = zquantsel(static_cast<int32_t>(x.size()), x.data(), w ? wc.data() : nullptr,
                       static_cast<int32_t>(ranks.size()), ranks.data(), s.out.data(),
                       withNext ? s.next.data() : nullptr, nullptr, 0, nullptr);
  return s;
}

// The defining rule on a full sort: with C the cumulative scaled weights, out
// is v(j) for the smallest j with C(j) >= t, next is v(j+1) when t = C(j).
Sel oracle(const Vec& x, const Vec& ranks, const Vec* w) {
  const size_t n = x.size();
  std::vector<size_t> idx(n);
  std::iota(idx.begin(), idx.end(), 0);
  // The order within a tie does not affect the answer: tied entries share one value, and C at the
  // end of the tie is the same either way.
  std::stable_sort(idx.begin(), idx.end(), [&](size_t a, size_t b) { return x[a] < x[b]; });
  long double total = 0;
  for (size_t i = 0; i < n; ++i) total += w ? (*w)[i] : 1.0;
  Vec c(n);
  long double run = 0;
  for (size_t j = 0; j < n; ++j) {
    // Scaling by n / total makes the weights sum to n, so a rank means the same with weights as
    // without.
    run += w ? (*w)[idx[j]] * n / total : 1.0L;
    c[j] = static_cast<double>(run);
  }
  Sel s{0, Vec(ranks.size()), Vec(ranks.size())};
  for (size_t r = 0; r < ranks.size(); ++r) {
    // A rank asks where rank + 1 units of weight are reached. For {5, 1, 4, 2, 3}, rank 2 gives t
    // = 3 = C(2), hence 3 with next 4; rank 2.5 gives t = 3.5, first covered by C(3) = 4, hence 4
    // for both. The search stops at n - 1, so a target beyond the total yields the largest value.
    const double t = ranks[r] + 1;
    size_t j = 0;
    while (j + 1 < n && c[j] < t) ++j;
    s.out[r] = x[idx[j]];
    s.next[r] = t == c[j] && j + 1 < n ? x[idx[j + 1]] : x[idx[j]];
  }
  return s;
}

void expectSame(const Sel& got, const Sel& want, const char* what) {
  // A failure here leaves only this helper; the calling test goes on.
  ASSERT_EQ(got.status, 0) << what;
  for (size_t r = 0; r < want.out.size(); ++r) {
    EXPECT_EQ(got.out[r], want.out[r]) << what << " rank " << r;
    EXPECT_EQ(got.next[r], want.next[r]) << what << " rank " << r;
  }
}
}  // namespace

TEST(QuantileSelect, SmallCases) {
  const Vec five = {5, 1, 4, 2, 3};
  struct Case {
    const char* what;
    Vec x, ranks, out, next;
  };
  // Rank -1 gives t = 0, below C(0) = 1, so out and next are both the minimum. At the last rank
  // there is no further value and next repeats out.
  const std::vector<Case> cases = {
      {"median", five, {2}, {3}, {4}},
      {"between ranks", five, {2.5}, {4}, {4}},
      {"with next", five, {1}, {2}, {3}},
      {"extremes", five, {0, 4}, {1, 5}, {2, 5}},
      {"rank -1", five, {-1}, {1}, {1}},
      {"min and max in one step", {5, 1, 3}, {0, 1, 2}, {1, 3, 5}, {3, 5, 5}},
      {"3.5 with 4", five, {3.5, 4}, {5, 5}, {5, 5}},
      {"3.5 alone", five, {3.5}, {5}, {5}},
      {"all equal", Vec(7, 2.5), {-1, 0, 3, 5.5, 6}, Vec(5, 2.5), Vec(5, 2.5)},
      {"all equal, large", Vec(40, -1.0), {0, 10, 20.5, 39}, Vec(4, -1.0), Vec(4, -1.0)},
      {"all infinite", Vec(12, kInf), {0, 5, 11}, Vec(3, kInf), Vec(3, kInf)},
      {"infinite extremes", {kInf, 1, -kInf, 2}, {0, 1, 3}, {-kInf, 1, kInf}, {1, 2, kInf}},
  };
  for (const Case& c : cases) {
    const Sel s = select(c.x, c.ranks);
    ASSERT_EQ(s.status, 0) << c.what;
    EXPECT_EQ(s.out, c.out) << c.what;
    EXPECT_EQ(s.next, c.next) << c.what;
  }
}

TEST(QuantileSelect, ManyTiedMinima) {
  // 50 equal smallest values among 60: more ties than the 32 recorded positions.
  Vec x(60, 1.0);
  // The larger values sit at 1, 7, ..., 55, scattered among the ties. They take ranks 50 to 59, so
  // rank 49 is the last tie and its next is 10.
  for (int i = 0; i < 10; ++i) x[i * 6 + 1] = 10.0 + i;
  const Sel s = select(x, {0, 45});
  ASSERT_EQ(s.status, 0);
  EXPECT_EQ(s.out, (Vec{1.0, 1.0}));
  const Sel t = select(x, {49, 59});  // the last tie, and the maximum in the same step
  expectSame(t, oracle(x, {49, 59}, nullptr), "last tie");
  Vec y(60, 7.0);
  for (int i = 0; i < 20; ++i) y[i * 3] = 1.0;  // 40 tied maxima, minimum too
  expectSame(select(y, {0, 19, 20, 59}), oracle(y, {0, 19, 20, 59}, nullptr), "tied maxima");
}

TEST(QuantileSelect, Weighted) {
  const Vec x = {1, 2, 3}, w = {1, 1, 2};  // scaled weights 0.75, 0.75, 1.5
  struct Case {
    double rank, out, next;
  };
  // The cumulative sums are 0.75, 1.5 and 3. Rank 0.5 gives t = 1.5, exactly C(1), so next moves
  // on to 3; rank 1 gives t = 2, which only the third weight covers.
  for (Case c : {Case{0.5, 2, 3}, Case{1, 3, 3}, Case{2, 3, 3}, Case{2.5, 3, 3}, Case{-1, 1, 1}}) {
    const Sel s = select(x, {c.rank}, &w);
    ASSERT_EQ(s.status, 0) << c.rank;
    EXPECT_EQ(s.out[0], c.out) << c.rank;
    EXPECT_EQ(s.next[0], c.next) << c.rank;
  }
  // Weights that sum to zero cannot be scaled. The call reports -2 but still fills out: rank 0.5
  // gives 1.5, halfway between 1 and 2.
  const Vec zero = {0, 0, 0};
  const Sel s = select(x, {0.5, 1}, &zero);
  EXPECT_EQ(s.status, -2);
  EXPECT_EQ(s.out, (Vec{1.5, 2.0}));
}

TEST(QuantileSelect, BadArguments) {
  const Vec x = {1, 2, 3};
  const Vec nan = {1, std::numeric_limits<double>::quiet_NaN(), 3};
  const Vec wInf = {1, kInf, 1};
  struct Case {
    const char* what;
    Vec x, ranks;
    const Vec* w;
  };
  const std::vector<Case> cases = {
      {"no values", {}, {0}, nullptr},
      {"no ranks", x, {}, nullptr},
      {"below -1", x, {-1.5}, nullptr},
      {"decreasing", x, {2, 1}, nullptr},
      {"beyond n-1 unweighted", x, {2.5}, nullptr},
      {"NaN value", nan, {1}, nullptr},
      {"infinite weight", x, {1}, &wInf},
      {"more than 32 ranks", Vec(40, 1.0), Vec(33, 1.0), nullptr},
  };
  for (const Case& c : cases) {
    // out has one element more than there are ranks, so the case without ranks still passes a real
    // buffer and a write past the end would show.
    Vec xx = c.x, out(c.ranks.size() + 1, -99.0), ww = c.w ? *c.w : Vec();
    const int32_t st = zquantsel(static_cast<int32_t>(xx.size()), xx.data(), c.w ? ww.data() : nullptr,
                                 static_cast<int32_t>(c.ranks.size()), c.ranks.data(), out.data(), nullptr, nullptr,
                                 0, nullptr);
    EXPECT_EQ(st, -1) << c.what;
    EXPECT_EQ(out, Vec(c.ranks.size() + 1, -99.0)) << c.what;
    for (size_t i = 0; i < xx.size(); ++i)
      EXPECT_EQ(std::memcmp(&xx[i], &c.x[i], sizeof(double)), 0) << c.what;  // unchanged, NaN included
  }
  // With weights a rank above n-1 is allowed and gives the largest value.
  const Vec w = {1, 1, 1};
  const Sel s = select(x, {2.5}, &w);
  EXPECT_EQ(s.status, 0);
  EXPECT_EQ(s.out[0], 3.0);
}

TEST(QuantileSelect, AgreesWithSortUnweighted) {
  std::mt19937_64 g(81);
  for (int rep = 0; rep < 300; ++rep) {
    const int n = 1 + static_cast<int>(g() % 220);
    const int levels = 1 + static_cast<int>(g() % 30);  // few levels: many ties
    Vec x(n);
    for (double& v : x) v = static_cast<double>(g() % levels) - levels / 2;
    const int k = 1 + static_cast<int>(g() % 5);
    Vec ranks(k);
    for (double& r : ranks) {
      const int kind = static_cast<int>(g() % 4);
      const double u = std::uniform_real_distribution<double>(-1.0, n - 1.0)(g);
      // Whole ranks meet a cumulative count exactly and so exercise next; halves and free
      // fractions fall between two counts, and the last kind takes either end of the range.
      r = kind == 0 ? std::round(u) : kind == 1 ? std::floor(u) + 0.5 : kind == 2 ? u : (g() % 2 ? -1.0 : n - 1.0);
      r = std::clamp(r, -1.0, n - 1.0);
    }
    std::sort(ranks.begin(), ranks.end());
    expectSame(select(x, ranks), oracle(x, ranks, nullptr), "unweighted");
    const Sel plain = select(x, ranks, nullptr, false);
    EXPECT_EQ(plain.out, oracle(x, ranks, nullptr).out);
  }
  // n = 200 with five evenly spread ranks, distinct values.
  Vec x(200);
  for (double& v : x) v = std::uniform_real_distribution<double>(0, 1)(g);
  const Vec ranks = {0, 49.75, 99.5, 149.25, 199};
  expectSame(select(x, ranks), oracle(x, ranks, nullptr), "spread");
}

TEST(QuantileSelect, AgreesWithSortWeighted) {
  std::mt19937_64 g(82);
  for (int rep = 0; rep < 300; ++rep) {
    const int n = 1 + static_cast<int>(g() % 150);
    Vec x(n), w(n);
    for (double& v : x) v = static_cast<double>(g() % 25);
    const bool exact = rep % 2 == 0;
    if (exact) {
      // Weights in halves summing to n: the scale is 1 and every cumulative
      // sum is exact, so targets on the boundaries are tested too.
      for (double& v : w) v = 0.5 * static_cast<double>(1 + g() % 4);
      double sum = std::accumulate(w.begin(), w.end(), 0.0);
      // Moves the sum towards n in steps of 0.5, going round the weights and keeping each at 0.5
      // or more. It ends because a sum above n leaves some weight above 0.5. For n = 2, weights 2
      // and 1.5 become 1.5 and 1, then 1 and 1.
      for (int i = 0; sum != n; i = (i + 1) % n) {
        if (sum < n) {
          w[i] += 0.5;
          sum += 0.5;
        } else if (w[i] > 0.5) {
          w[i] -= 0.5;
          sum -= 0.5;
        }
      }
    } else {
      for (double& v : w) v = std::uniform_real_distribution<double>(0.01, 3.0)(g);
    }
    const int k = 1 + static_cast<int>(g() % 5);
    Vec ranks;
    while (static_cast<int>(ranks.size()) < k) {
      // The range goes past n - 1, so some targets exceed the total weight n, which is allowed
      // only with weights.
      const double u = std::uniform_real_distribution<double>(-1.0, n - 0.5)(g);
      const double r = exact ? std::round(u * 2) / 2 : u;
      ranks.push_back(std::max(r, -1.0));
    }
    if (g() % 3 == 0) ranks[0] = -1.0;
    if (g() % 3 == 0) ranks.back() = n - 1.0;
    std::sort(ranks.begin(), ranks.end());
    const Sel got = select(x, ranks, &w), want = oracle(x, ranks, &w);
    expectSame(got, want, exact ? "weights in halves" : "real weights");
  }
}

TEST(QuantileSelect, RecordsTravelWithValues) {
  std::mt19937_64 g(83);
  struct Rec {
    double value;
    int64_t origin;
  };
  static_assert(sizeof(Rec) == 16);
  for (int n : {7, 60, 150}) {
    Vec x(n), w(n);
    std::vector<Rec> recs(n);
    for (int i = 0; i < n; ++i) {
      x[i] = static_cast<double>(g() % 9);
      // The values have just 9 levels and repeat, so they cannot identify an entry. The weight 1 +
      // i is unique and shows whether it stayed with the record of origin i.
      w[i] = 1.0 + i;
      recs[i] = Rec{x[i], i};
    }
    const Vec ranks = {-1, n / 3.0, n - 1.0};
    Vec out(3), next(3);
    Rec tmp;
    ASSERT_EQ(zquantsel(n, x.data(), w.data(), 3, ranks.data(), out.data(), next.data(), recs.data(), 16, &tmp), 0);
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(recs[i].value, x[i]) << n << " at " << i;
      EXPECT_EQ(w[i], 1.0 + recs[i].origin) << n << " at " << i;
    }
  }
}
