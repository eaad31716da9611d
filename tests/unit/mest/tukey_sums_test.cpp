// Tukey's chi sums (the BISQUARE record's, four lanes a vector where the
// processor allows) against the scalar templates they stand in for: equal
// bit for bit, whatever the length (the lanes' tail), the residuals (at the
// breakpoint, zero of either sign, subnormal, huge, infinite, not a number)
// and, for the sums of many estimates, the number of estimates around the
// packs of four and the group of 16 and the number of parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "frame/method_blocks.h"
#include "mest/tukey_sums.h"

namespace {

struct Uniform {
  uint64_t state = 11;
  double operator()() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) / 9007199254740992.0 - 0.5;
  }
};

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Residuals at scale s and constant c: mostly within c s, every seventh an
// outlier, and the awkward values at the front.
std::vector<double> residuals(int32_t n, double s, double c) {
  const double inf = std::numeric_limits<double>::infinity();
  const double special[] = {c * s, -c * s, std::nextafter(c * s, 0.0), 0.0, -0.0, 4.9e-324, 1e300, -inf,
                            std::numeric_limits<double>::quiet_NaN()};
  Uniform u;
  std::vector<double> r(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) r[i] = i < 9 ? special[i] : (i % 7 == 0 ? 30.0 : 4.0) * s * u();
  return r;
}

TEST(TukeySums, EqualTheScalarSumsBitForBit) {
  const double c = 2.9366;
  for (int32_t n : {0, 1, 3, 4, 5, 7, 9, 12, 1001}) {
    for (double s : {1e-300, 0.37, 1.0, 8.5}) {
      SCOPED_TRACE(testing::Message() << "n " << n << " s " << s);
      const std::vector<double> r = residuals(n, s, c);
      EXPECT_TRUE(sameBits(kTukeySums.chiSum(r.data(), n, s, c), zlosschisumof<zlosstukeychi>(r.data(), n, s, c)));
      EXPECT_TRUE(
          sameBits(kTukeySums.scaleSum(r.data(), n, s, c), zlossscalesumof<zlosstukeychi>(r.data(), n, s, c)));
      std::vector<double> t(static_cast<size_t>(n) + 1, -1.0), want(static_cast<size_t>(n) + 1, -1.0);
      kTukeySums.scaleTerms(r.data(), n, s, c, t.data());
      zlossscaletermsof<zlosstukeychi>(r.data(), n, s, c, want.data());
      for (int32_t i = 0; i <= n; ++i) EXPECT_TRUE(sameBits(t[i], want[i])) << i;  // nothing past n written
    }
  }
  // The record of chi type 1 carries these sums.
  EXPECT_EQ(zchifamily(kChiTukey)->chiSums.scaleSum, kTukeySums.scaleSum);
}

TEST(TukeySums, FitChisEqualTheScalarFormBitForBit) {
  const int32_t n = 1000;
  const double c = 2.9366, s = 0.4;
  Uniform u;
  for (int32_t p : {1, 3, 10, 65}) {
    std::vector<double> rows(static_cast<size_t>(n) * (p + 1));
    for (int32_t i = 0; i < n; ++i) {
      double* row = rows.data() + static_cast<size_t>(i) * (p + 1);
      double y = 1.0 + 0.3 * u() + (i % 10 == 0 ? 25.0 : 0.0);
      for (int32_t j = 0; j < p; ++j) {
        row[j] = j == 0 ? 1.0 : u();
        y += row[j];
      }
      row[p] = i == 5 ? std::numeric_limits<double>::quiet_NaN() : y;
    }
    for (int32_t m : {1, 3, 4, 5, 8, 9, 16, 17, 37}) {
      SCOPED_TRACE(testing::Message() << "p " << p << " m " << m);
      std::vector<double> b(static_cast<size_t>(m) * p);
      for (int32_t g = 0; g < m; ++g)
        for (int32_t j = 0; j < p; ++j) b[static_cast<size_t>(g) * p + j] = 1.0 + 0.1 * g * u();
      std::vector<double> whole(m);
      zlossfitchisof<zlosstukeychi>(rows.data(), b.data(), m, n, p, s, c, INFINITY, whole.data());
      std::vector<double> all(m);
      kTukeySums.fitChis(rows.data(), b.data(), m, n, p, s, c, INFINITY, all.data());
      for (int32_t g = 0; g < m; ++g) EXPECT_TRUE(sameBits(all[g], whole[g])) << g;
      // With a bound the sums stop at the same blocks as the scalar form's.
      const double bound = whole[m / 2];
      std::vector<double> bounded(m), want(m);
      kTukeySums.fitChis(rows.data(), b.data(), m, n, p, s, c, bound, bounded.data());
      zlossfitchisof<zlosstukeychi>(rows.data(), b.data(), m, n, p, s, c, bound, want.data());
      for (int32_t g = 0; g < m; ++g) EXPECT_TRUE(sameBits(bounded[g], want[g])) << g;
    }
  }
}

}  // namespace
