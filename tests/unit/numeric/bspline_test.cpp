/*
 * Compares zbspbasis with worked cases and with a direct long double evaluation of the B-spline
 * recursion. Each call takes a starting interval index h, updates it to the interval holding x,
 * and fills d + 1 basis values. The fixed cases pin the status, h and the values at and beyond the
 * ends, the random knots test the values inside, and the last test covers refused arguments.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "numeric/bspline.h"

using Vec = std::vector<double>;

namespace {
struct Result {
  int32_t status;
  int32_t h;
  Vec basis;
};

// h0 is the starting index and r.h the one the call leaves. The basis starts at 99 so that an
// entry left unwritten shows up, and the scratch arrays have at least one element even for degree
// 0.
Result eval(double x, int32_t d, const Vec& t, int32_t h0) {
  Result r{0, h0, Vec(d + 1, 99.0)};
  Vec dr(std::max(d, 1)), dl(std::max(d, 1));
  r.status = zbspbasis(x, d, static_cast<int32_t>(t.size()), &r.h, t.data(), r.basis.data(), dr.data(), dl.data());
  return r;
}

// The textbook recursion: B(i, 0) = 1 on [u_i, u_(i+1)), B(i, k) from B(i, k-1)
// and B(i+1, k-1), with 0/0 taken as 0.
long double coxDeBoor(const Vec& u, int i, int k, long double x) {
  // The interval is half-open, so this reference gives 0 at the very last knot, where zbspbasis
  // still counts x as inside.
  if (k == 0) return u[i] <= x && x < u[i + 1] ? 1.0L : 0.0L;
  long double s = 0;
  // Comparing the knots first skips the term when they coincide, which is the 0/0 = 0 rule.
  if (u[i + k] != u[i]) s += (x - u[i]) / (u[i + k] - u[i]) * coxDeBoor(u, i, k - 1, x);
  if (u[i + k + 1] != u[i + 1]) s += (u[i + k + 1] - x) / (u[i + k + 1] - u[i + 1]) * coxDeBoor(u, i + 1, k - 1, x);
  return s;
}
}  // namespace

TEST(BSplineBasis, PublishedCases) {
  struct Case {
    const char* what;
    double x;
    int32_t d;
    Vec t;
    int32_t h0, status, h;
    Vec basis;
  };
  const Vec lin = {0, 1, 2, 3};
  // Inside the range, h satisfies t[h-1] <= x < t[h]: x = 2.5 on knots 0, 1, 2, 3 gives h = 3.
  // Status is -1 below, 0 inside and 1 above, and outside x gets the values of the nearest end.
  const std::vector<Case> cases = {
      {"first interval", 0.5, 1, lin, 1, 0, 1, {0.5, 0.5}},
      {"last interval", 2.5, 1, lin, 1, 0, 3, {0.5, 0.5}},
      {"right end is inside", 3.0, 1, lin, 1, 0, 3, {0.0, 1.0}},
      {"above", 3.5, 1, lin, 1, 1, 3, {0.0, 1.0}},
      {"below, repeated end knots", -1.0, 2, {0, 0, 0, 1, 2, 2, 2}, 2, -1, 2, {1.0, 0.0, 0.0}},
      {"quadratic, uniform knots", 2.5, 2, {0, 1, 2, 3, 4, 5}, 2, 0, 3, {0.125, 0.75, 0.125}},
      {"degree 0 inside", 1.5, 0, lin, 0, 0, 2, {1.0}},
      {"degree 0 below has no below case", -7.0, 0, lin, 0, 0, 0, {1.0}},
      {"degree 0 at the last knot", 3.0, 0, lin, 0, 0, 3, {1.0}},
      {"degree 0 above", 3.5, 0, lin, 0, 1, 3, {1.0}},
      // At a double interior knot the quadratic on knots (0, 1, 1, 2) peaks at 1;
      // the zero-length interval gives zero denominators, taken as zero terms.
      {"double interior knot", 1.0, 2, {0, 0, 0, 1, 1, 2, 2, 2}, 2, 0, 5, {1.0, 0.0, 0.0}},
  };
  for (const Case& c : cases) {
    const Result r = eval(c.x, c.d, c.t, c.h0);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.h, c.h) << c.what;
    ASSERT_EQ(r.basis.size(), c.basis.size());
    for (size_t i = 0; i < c.basis.size(); ++i) EXPECT_DOUBLE_EQ(r.basis[i], c.basis[i]) << c.what << " " << i;
  }
}

TEST(BSplineBasis, MatchesTheRecursionAndSumsToOne) {
  std::mt19937_64 g(71);
  std::uniform_real_distribution<double> u(0.0, 10.0);
  for (int32_t d = 0; d <= 4; ++d) {
    for (int rep = 0; rep < 20; ++rep) {
      const int K = 2 * d + 2 + rep % 5;
      Vec t(K);
      for (double& v : t) v = std::round(u(g) * 2) / 2;  // halves, so knots repeat
      std::sort(t.begin(), t.end());
      // The knots a call reads lie within t; the recursion needs one more on each side.
      Vec ext = {t.front() - 1.0};
      // Extending shifts indices by one, so ext[j] is t[j-1]. The added knots' values do not
      // affect the result, since the terms they scale are zero at x.
      ext.insert(ext.end(), t.begin(), t.end());
      ext.push_back(t.back() + 1.0);
      const int32_t limit = K - std::max(d, 1);
      // The usable range runs from t[d-1] to t[K-d], for example t[1] to t[4] with d = 2 and K =
      // 6. Degree 0 uses the whole knot range.
      const double lo = d >= 1 ? t[d - 1] : t.front(), hi = t[limit];
      // Repeated knots can collapse the range to a point, leaving nothing to sample.
      if (!(hi > lo)) continue;
      for (int s = 0; s < 10; ++s) {
        // The fractions run from 0.037 to 0.937, so x stays below hi, where the half-open
        // recursion would fail.
        const double x = lo + (hi - lo) * (s + 0.37) / 10.0;
        // Starting from h = d, the lowest index accepted, makes the call search upwards for the
        // interval.
        const Result r = eval(x, d, t, d);
        ASSERT_EQ(r.status, 0);
        long double sum = 0;
        for (int32_t i = 0; i <= d; ++i) {
          // basis[i] is function h - d + i, supported from knot h - 1 - d + i.
          const long double want = coxDeBoor(ext, r.h - d + i, d, x);
          EXPECT_NEAR(r.basis[i], static_cast<double>(want), 1e-13) << "d=" << d << " x=" << x << " i=" << i;
          EXPECT_GE(r.basis[i], 0.0);
          sum += r.basis[i];
        }
        EXPECT_NEAR(static_cast<double>(sum), 1.0, 1e-14);
      }
    }
  }
}

TEST(BSplineBasis, RefusesArgumentsItCannotServe) {
  const Vec t = {0, 1, 2, 3};
  struct Case {
    const char* what;
    int32_t d, K, h;
  };
  // For degree 1 and 4 knots, h may run from 1 to 3, so 0 and 4 are both refused. With degree 2
  // and 3 knots the upper limit 3 - 2 = 1 is below d, so no h fits.
  for (const Case& c : {Case{"too few knots for degree 2", 2, 3, 2}, Case{"negative degree", -1, 4, 0},
                        Case{"h below d", 1, 4, 0}, Case{"h beyond the last interval", 1, 4, 4},
                        Case{"no knots", 0, 0, 0}}) {
    int32_t h = c.h;
    Vec basis(3, 99.0), dr(3), dl(3);
    EXPECT_EQ(zbspbasis(1.5, c.d, c.K, &h, t.data(), basis.data(), dr.data(), dl.data()), kBspBadArgs) << c.what;
    EXPECT_EQ(h, c.h) << c.what;
    // A refusal still overwrites the 99s with zeros in the d + 1 entries, while h is left as
    // passed. For degree -1 there is no entry to check.
    for (int i = 0; i <= c.d; ++i) EXPECT_EQ(basis[i], 0.0) << c.what;
  }
}
