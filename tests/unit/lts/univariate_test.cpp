// Exact univariate LTS: window ties, the work vector, and the serial and
// thread-team paths of the window sums.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "data/parallel/par_team.h"
#include "frame/method_blocks.h"
#include "lts/toolkit.h"
#include "support/host_fixture.h"

namespace {

// Sorted samples go through one helper that allocates the arrays, runs the estimator and returns
// location, scale, start and the whole work vector. The results are checked against worked cases,
// against a direct search over all windows, and between the serial and team paths. Keeping the
// work vector lets the team tests compare every window sum and not just the winner. The input must
// be ascending, because a window is h neighbouring values.
struct UnivResult {
  double loc, scale;
  int32_t start;
  std::vector<double> work;
};

UnivResult runUniv(std::vector<double> x, int32_t h, double factor, ParTeam* team) {
  const auto n = static_cast<int32_t>(x.size());
  // There are n - h + 1 windows. Their sums fill work from 0 and the squared terms fill it from n,
  // so its length is n + (n - h + 1): for n = 5 and h = 3, 3 windows and 8 cells. The location
  // array gets one cell per window, though only the first is read back.
  std::vector<double> work(2 * n - h + 1, -1.0), loc(n - h + 1, -1.0);
  LtsBlock b{};
  b.winWork = work.data();
  UnivResult r{};
  EXPECT_EQ(zltsuniv(&b, factor, x.data(), loc.data(), &r.scale, h, n, &r.start, team), 0);
  r.loc = loc[0];
  r.work = work;
  return r;
}

class UnivTest : public HostTest {
 protected:
  ParTeam none_{};  // thread count 0: the calling thread
};

TEST_F(UnivTest, TableOfCases) {
  struct Case {
    const char* what;
    std::vector<double> x;
    int32_t h;
    double factor, loc, scale;
    int32_t start;
  };
  // The scale is factor · sqrt(SS / h): 1 to 5 has SS = 10, giving sqrt(2). With ties, start names
  // the first tied window while the location comes from the middle one: {0,0,10,20,20} with h = 2
  // ties at 0 and 20 and returns 20 with start 0. With h = 1 every window has SS 0, so the middle
  // value wins.
  const Case cases[] = {
      {"one window", {1, 2, 3, 4, 5}, 5, 1, 3, std::sqrt(2.0), 0},
      {"factor multiplies the scale", {1, 2, 3, 4, 5}, 5, 1.5, 3, 1.5 * std::sqrt(2.0), 0},
      {"outlier trimmed", {1, 2, 3, 4, 100}, 4, 1, 2.5, std::sqrt(5.0 / 4), 0},
      {"two tied windows: the later", {0, 0, 10, 20, 20}, 2, 1, 20, 0, 0},
      {"three tied windows: the middle", {0, 0, 5, 5, 10, 10}, 2, 1, 5, 0, 0},
      {"four tied windows: the later middle", {1, 1, 4, 4, 7, 7, 9, 9}, 2, 1, 7, 0, 0},
      {"minimum not first", {0, 5, 6, 6.5, 20}, 3, 1, 35.0 / 6, std::sqrt((25.0 + 1.0 + 16.0) / 36 / 3), 1},
      {"h = 1", {3, 8, 9}, 1, 1, 8, 0, 0},
  };
  for (const Case& c : cases) {
    const UnivResult r = runUniv(c.x, c.h, c.factor, &none_);
    EXPECT_DOUBLE_EQ(r.loc, c.loc) << c.what;
    EXPECT_NEAR(r.scale, c.scale, 1e-14) << c.what;
    EXPECT_EQ(r.start, c.start) << c.what;
  }
}

// The minimum over windows, each window's sum of squares taken directly.
TEST_F(UnivTest, AgreesWithDirectWindowSums) {
  std::mt19937 gen(11);
  std::normal_distribution<double> d(10, 3);
  for (int32_t n : {7, 40, 301}) {
    std::vector<double> x(n);
    for (double& v : x) v = d(gen);
    std::sort(x.begin(), x.end());
    // Integer division gives h = 5, 30 and 225.
    const int32_t h = (3 * n) / 4;
    double best = 1e300, bestMean = 0;
    int32_t bestStart = -1;
    for (int32_t j = 0; j + h <= n; ++j) {
      double m = 0;
      for (int32_t i = j; i < j + h; ++i) m += x[i];
      m /= h;
      // The mean is finished before the deviations are squared, which avoids the cancellation of
      // subtracting S²/h from a sum of squares.
      double q = 0;
      for (int32_t i = j; i < j + h; ++i) q += (x[i] - m) * (x[i] - m);
      // The strict comparison keeps the first window on a tie, matching how start is reported.
      if (q < best) {
        best = q;
        bestMean = m;
        bestStart = j;
      }
    }
    const UnivResult r = runUniv(x, h, 2.0, &none_);
    EXPECT_EQ(r.start, bestStart) << "n=" << n;
    EXPECT_NEAR(r.loc, bestMean, 1e-12 * std::fabs(bestMean));
    EXPECT_NEAR(r.scale, 2.0 * std::sqrt(best / h), 1e-9 * r.scale);
    // The work vector: S(j) at j, S(j)²/h at n + j.
    double s = 0;
    for (int32_t i = 0; i < h; ++i) s += x[i];
    // Exact equality holds only because the reference adds the first h values in index order too.
    EXPECT_EQ(r.work[0], s);
    EXPECT_EQ(r.work[n], s * s / h);
    for (int32_t j = 0; j <= n - h; ++j) EXPECT_EQ(r.work[n + j], r.work[j] * r.work[j] / h);
  }
}

struct TeamCase {
  int32_t threads, force, minWork;
  bool used;
};

TEST_F(UnivTest, ThreadTeamOnlyUnderItsRule) {
  std::vector<double> x(200);
  // Square roots are already ascending, so no sort is needed, and most are inexact, so a different
  // order of addition can show in the last bits.
  for (int32_t i = 0; i < 200; ++i) x[i] = std::sqrt(static_cast<double>(i));
  const int32_t h = 150;  // (n - h + 1)·h = 7650
  // The limit is inclusive, 7650 against 7651, and the force flag overrides it for one thread as
  // well as four.
  const TeamCase cases[] = {
      {0, 0, 0, false}, {1, 0, 0, false}, {1, 1, 1 << 30, true}, {4, 0, 7651, false}, {4, 0, 7650, true},
      {4, 1, 1 << 30, true},
  };
  const UnivResult serial = runUniv(x, h, 1.0, &none_);
  for (const TeamCase& c : cases) {
    ParTeam team{};
    ASSERT_EQ(runStep([&] { zwinsuminit(&team, c.threads, c.force, c.minWork); }), 0);
    const UnivResult r = runUniv(x, h, 1.0, &team);
    // A run on the team leaves its split of the windows behind.
    EXPECT_EQ(team.splitSize != 0, c.used) << "threads=" << c.threads << " force=" << c.force;
    // With one thread there is a single slice, which starts and proceeds like the serial run, so
    // the bytes must agree.
    if (c.threads == 1 || !c.used) {
      EXPECT_EQ(std::memcmp(r.work.data(), serial.work.data(), serial.work.size() * sizeof(double)), 0);
      EXPECT_EQ(std::memcmp(&r.loc, &serial.loc, sizeof(double)), 0);
      EXPECT_EQ(std::memcmp(&r.scale, &serial.scale, sizeof(double)), 0);
    } else {
      // Slices start with a direct sum: only the last bits may differ.
      EXPECT_NEAR(r.loc, serial.loc, 1e-12 * std::fabs(serial.loc));
      EXPECT_NEAR(r.scale, serial.scale, 1e-9 * serial.scale);
    }
    zparfree(&team);
  }
}

TEST_F(UnivTest, FourThreadsBitForBitOnExactSums) {
  std::mt19937 gen(5);
  // Window sums of 600 integers of size 50 or less stay within 30000 and are exact, so a slice
  // that starts with a direct sum reaches the same bits as one running sum. The 402 windows do not
  // divide evenly by four.
  std::uniform_int_distribution<int> k(-50, 50);
  std::vector<double> x(1001);
  for (double& v : x) v = k(gen);
  std::sort(x.begin(), x.end());
  const UnivResult serial = runUniv(x, 600, 1.25, &none_);
  ParTeam team{};
  // Force 1 and limit 0 make sure that the team does the work.
  ASSERT_EQ(runStep([&] { zwinsuminit(&team, 4, 1, 0); }), 0);
  const UnivResult r = runUniv(x, 600, 1.25, &team);
  EXPECT_EQ(std::memcmp(r.work.data(), serial.work.data(), serial.work.size() * sizeof(double)), 0);
  EXPECT_EQ(r.loc, serial.loc);
  EXPECT_EQ(r.scale, serial.scale);
  EXPECT_EQ(r.start, serial.start);
  zparfree(&team);
}

}  // namespace
