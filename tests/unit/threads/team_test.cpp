// Slice-parallel teams: split, bit-identity with a serial computation of the
// same slices and merge order, accumulator reuse, the use rule and release.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "data/parallel/par_team.h"
#include "data/threads/puddle.h"
#include "host/entries.h"
#include "host/thread_pool.h"
#include "support/host_fixture.h"

namespace {

// Slices as the team must cut them: n / T each, the last one the rest.
std::vector<std::pair<int32_t, int32_t>> slices(int32_t n, int32_t t) {
  std::vector<std::pair<int32_t, int32_t>> s;
  const int32_t chunk = n / t;
  for (int32_t k = 0; k < t; ++k) s.emplace_back(k * chunk, k == t - 1 ? n : (k + 1) * chunk);
  return s;
}

// The serial computation the team must reproduce bit for bit.
std::vector<double> serialWindowSums(const std::vector<double>& x, int32_t n, int32_t w, int32_t t) {
  std::vector<double> out(n, -1.0);
  for (auto [a, b] : slices(n, t)) {
    if (a >= b) continue;
    double s = 0;
    for (int32_t j = 0; j < w; ++j) s += x[a + j];
    out[a] = s;
    for (int32_t i = a + 1; i < b; ++i) {
      s = s - x[i - 1] + x[i + w - 1];
      out[i] = s;
    }
  }
  return out;
}

struct Sscp {
  std::vector<double> xy, xx;
};

Sscp serialSscp(const std::vector<double>& X, const std::vector<double>& y, int32_t rows, int32_t p, int32_t t) {
  const size_t nxx = static_cast<size_t>(p) * (p + 1) / 2;
  std::vector<Sscp> part(t, Sscp{std::vector<double>(p, 0.0), std::vector<double>(nxx, 0.0)});
  auto sl = slices(rows, t);
  for (int32_t k = 0; k < t; ++k) {
    for (int32_t i = sl[k].first; i < sl[k].second; ++i) {
      const double* r = &X[static_cast<size_t>(i) * p];
      for (int32_t j = 0; j < p; ++j) {
        part[k].xy[j] += y[i] * r[j];
        for (int32_t c = 0; c <= j; ++c) part[k].xx[j * (j + 1) / 2 + c] += r[j] * r[c];
      }
    }
  }
  for (int32_t k = 1; k < t; ++k) {
    for (int32_t j = 0; j < p; ++j) part[0].xy[j] += part[k].xy[j];
    for (size_t m = 0; m < nxx; ++m) part[0].xx[m] += part[k].xx[m];
  }
  return part[0];
}

// What a caller does: run on the team, then add slots 1.. in order.
Sscp teamSscp(ParTeam* team, const std::vector<double>& X, const std::vector<double>& y, int32_t rows, int32_t p) {
  const size_t nxx = static_cast<size_t>(p) * (p + 1) / 2;
  Sscp r{std::vector<double>(p, 0.0), std::vector<double>(nxx, 0.0)};
  zsscprun(team, rows, p, r.xy.data(), X.data(), y.data(), r.xx.data());
  const SscpSlot* slots = static_cast<const SscpSlot*>(team->slots);
  for (int32_t k = 1; k < team->threadCount; ++k) {
    for (int32_t j = 0; j < p; ++j) r.xy[j] += slots[k].xy[j];
    for (size_t m = 0; m < nxx; ++m) r.xx[m] += slots[k].xx[m];
  }
  return r;
}

std::vector<double> uniformData(size_t n, unsigned seed, bool smallIntegers) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::uniform_int_distribution<int> k(-9, 9);
  std::vector<double> v(n);
  for (double& e : v) e = smallIntegers ? k(gen) : u(gen) * 1e3;
  return v;
}

bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

class TeamTest : public HostTest {
 protected:
  ParTeam team_{};
  void TearDown() override {
    zparfree(&team_);
    HostTest::TearDown();
  }
};

const int32_t kThreadCounts[] = {1, 2, 3, 4, 7};

TEST_F(TeamTest, WindowSumsMatchSerialSlicesBitForBit) {
  const int32_t n = 1009, w = 13;  // 1009 is prime: never a multiple of T
  for (bool ints : {false, true}) {
    const std::vector<double> x = uniformData(n + w - 1, 7, ints);
    for (int32_t t : kThreadCounts) {
      ParTeam team{};
      ASSERT_EQ(runStep([&] { zwinsuminit(&team, t, 0, 5000); }), 0);
      std::vector<double> out(n, -1.0);
      zwinsumrun(&team, out.data(), x.data(), n, w);
      EXPECT_TRUE(sameBits(out, serialWindowSums(x, n, w, t))) << "T=" << t << " ints=" << ints;
      zparfree(&team);
    }
  }
}

TEST_F(TeamTest, WindowSumsAcrossThreadCounts) {
  const int32_t n = 997, w = 40;
  for (bool ints : {true, false}) {
    const std::vector<double> x = uniformData(n + w - 1, 11, ints);
    // Reference: each window summed directly in long double.
    std::vector<long double> direct(n);
    for (int32_t i = 0; i < n; ++i)
      for (int32_t j = 0; j < w; ++j) direct[i] += x[i + j];
    for (int32_t t : kThreadCounts) {
      ParTeam team{};
      ASSERT_EQ(runStep([&] { zwinsuminit(&team, t, 0, 5000); }), 0);
      std::vector<double> out(n);
      zwinsumrun(&team, out.data(), x.data(), n, w);
      for (int32_t i = 0; i < n; ++i) {
        if (ints) {
          // Sums of small integers are exact in every order.
          ASSERT_EQ(out[i], static_cast<double>(direct[i])) << "T=" << t << " i=" << i;
        } else {
          // The sliding update adds two roundings per position to a running sum
          // of magnitude at most w * 1000: at most 2 n eps w 1000 in all.
          ASSERT_NEAR(out[i], static_cast<double>(direct[i]), 2.0 * n * 2.3e-16 * w * 1000) << "T=" << t;
        }
      }
      zparfree(&team);
    }
  }
}

TEST_F(TeamTest, CrossProductsMatchSerialSlicesAndMergeOrder) {
  const int32_t rows = 211, p = 5;
  for (bool ints : {false, true}) {
    const std::vector<double> X = uniformData(static_cast<size_t>(rows) * p, 3, ints);
    const std::vector<double> y = uniformData(rows, 4, ints);
    std::vector<Sscp> results;
    for (int32_t t : kThreadCounts) {
      ParTeam team{};
      ASSERT_EQ(runStep([&] { zsscpinit(&team, t, 0, 5000); }), 0);
      Sscp got = teamSscp(&team, X, y, rows, p);
      Sscp want = serialSscp(X, y, rows, p, t);
      EXPECT_TRUE(sameBits(got.xy, want.xy)) << "T=" << t;
      EXPECT_TRUE(sameBits(got.xx, want.xx)) << "T=" << t;
      results.push_back(std::move(got));
      zparfree(&team);
    }
    for (size_t k = 1; k < results.size(); ++k) {
      if (ints) {
        EXPECT_TRUE(sameBits(results[k].xy, results[0].xy));
        EXPECT_TRUE(sameBits(results[k].xx, results[0].xx));
      } else {
        // Products are below 1e6 and there are 211 rows: a different order of
        // additions moves a sum by at most rows * eps * 1e6 * 2.
        for (size_t m = 0; m < results[0].xx.size(); ++m)
          EXPECT_NEAR(results[k].xx[m], results[0].xx[m], rows * 2.3e-16 * 1e6 * 2);
        for (size_t m = 0; m < results[0].xy.size(); ++m)
          EXPECT_NEAR(results[k].xy[m], results[0].xy[m], rows * 2.3e-16 * 1e6 * 2);
      }
    }
  }
}

TEST_F(TeamTest, SplitsAsSpecifiedIncludingEmptySlices) {
  struct Case {
    int32_t n, t;
    std::vector<std::pair<int32_t, int32_t>> want;
  };
  const Case cases[] = {
      {10, 3, {{0, 3}, {3, 6}, {6, 10}}},
      {2, 4, {{0, 0}, {0, 0}, {0, 0}, {0, 2}}},
      {0, 2, {{0, 0}, {0, 0}}},
  };
  for (const Case& c : cases) {
    ParTeam team{};
    ASSERT_EQ(runStep([&] { zwinsuminit(&team, c.t, 0, 5000); }), 0);
    std::vector<double> x(c.n + 2, 1.0), out(c.n + 1, -7.0);
    zwinsumrun(&team, out.data(), x.data(), c.n, 3);
    const WinSumSlot* s = static_cast<const WinSumSlot*>(team.slots);
    for (int32_t k = 0; k < c.t; ++k) {
      EXPECT_EQ(s[k].start, c.want[k].first) << "n=" << c.n << " k=" << k;
      EXPECT_EQ(s[k].end, c.want[k].second) << "n=" << c.n << " k=" << k;
    }
    for (int32_t i = 0; i < c.n; ++i) EXPECT_EQ(out[i], 3.0);
    EXPECT_EQ(out[c.n], -7.0);  // nothing written past the positions
    EXPECT_EQ(team.splitSize, c.n);
    zparfree(&team);
  }
}

TEST_F(TeamTest, AccumulatorsRegrowOnlyWhenPGrows) {
  ASSERT_EQ(runStep([&] { zsscpinit(&team_, 3, 0, 5000); }), 0);
  const int32_t rows = 50;
  auto run = [&](int32_t p, unsigned seed) {
    const std::vector<double> X = uniformData(static_cast<size_t>(rows) * p, seed, true);
    const std::vector<double> y = uniformData(rows, seed + 1, true);
    Sscp got = teamSscp(&team_, X, y, rows, p);
    Sscp want = serialSscp(X, y, rows, p, 3);
    EXPECT_TRUE(sameBits(got.xy, want.xy)) << "p=" << p;
    EXPECT_TRUE(sameBits(got.xx, want.xx)) << "p=" << p;
  };
  const SscpSlot* s = static_cast<const SscpSlot*>(team_.slots);
  run(4, 1);
  const double* xy1 = s[1].xy;
  const double* xx2 = s[2].xx;
  run(4, 5);  // same p: the accumulators are zeroed and kept
  EXPECT_EQ(s[1].xy, xy1);
  EXPECT_EQ(s[2].xx, xx2);
  run(2, 9);  // smaller p: kept as well
  EXPECT_EQ(s[1].xy, xy1);
  EXPECT_EQ(s[1].capacity, 2);
  run(6, 13);  // larger p: slots 1 and up get new accumulators
  EXPECT_NE(s[1].xy, nullptr);
  EXPECT_EQ(s[1].capacity, 6);
  EXPECT_EQ(s[2].capacity, 6);
}

double gClock[8];
int gClockNext = 0;
double scriptedTimer() { return gClock[gClockNext++]; }

TEST_F(TeamTest, ElapsedSecondsSumOverRuns) {
  ASSERT_EQ(runStep([&] { zwinsuminit(&team_, 2, 0, 5000); }), 0);
  EXPECT_EQ(team_.elapsed, 0.0);
  const double clock[] = {10.0, 10.25, 20.0, 20.5};
  std::copy(std::begin(clock), std::end(clock), gClock);
  gClockNext = 0;
  host().setEntry(HostTimer, hostentry::kTimerSeconds, reinterpret_cast<void*>(&scriptedTimer));
  std::vector<double> x(20, 1.0), out(10);
  zwinsumrun(&team_, out.data(), x.data(), 10, 2);
  zwinsumrun(&team_, out.data(), x.data(), 10, 2);
  EXPECT_EQ(gClockNext, 4);
  EXPECT_EQ(team_.elapsed, 0.75);  // 0.25 + 0.5, exact in binary
}

TEST_F(TeamTest, NoThreadsMeansNoPoolNoSlotsAndSerialCallers) {
  ASSERT_EQ(runStep([&] { zwinsuminit(&team_, 0, 1, 5000); }), 0);
  EXPECT_EQ(team_.pool, nullptr);
  EXPECT_EQ(team_.poolExt, nullptr);
  EXPECT_EQ(team_.slots, nullptr);
  EXPECT_FALSE(zteamuse(&team_, 1e12));
}

TEST(TeamUse, RuleOfForceThreadsAndMinimumWork) {
  struct Case {
    int32_t threads, force, minWork;
    double work;
    bool use;
  };
  const Case cases[] = {
      {0, 1, 5000, 1e9, false},   // no threads: always serial
      {1, 0, 5000, 1e9, false},   // one thread, not forced
      {1, 1, 5000, 0, true},      // forced with one thread
      {2, 0, 5000, 4999.5, false},
      {2, 0, 5000, 5000, true},   // the minimum itself is enough
      {8, 0, 5000, 3e9, true},    // work beyond i32 compared in doubles
      {8, 1, 5000, 0, true},
  };
  for (const Case& c : cases) {
    ParTeam t{};
    t.threadCount = c.threads;
    t.force = c.force;
    t.minWork = c.minWork;
    EXPECT_EQ(zteamuse(&t, c.work), c.use) << c.threads << " " << c.force << " " << c.work;
  }
}

// A claimed run does every task exactly once, on teams smaller and larger
// than the task count, run after run on the same pool.
void countTask(void* arg, int32_t t) { static_cast<std::atomic<int>*>(arg)[t].fetch_add(1); }

TEST_F(TeamTest, ClaimedRunDoesEveryTaskOnce) {
  for (int32_t threads : kThreadCounts) {
    ParTeam team{};
    ASSERT_EQ(runStep([&] {
                ztaskinit(&team, threads, 0, 0);
                for (int32_t count : {1, 3, 7, 25}) {
                  std::vector<std::atomic<int>> runs(static_cast<size_t>(count));
                  for (int round = 0; round < 3; ++round) ztaskrunclaimed(&team, count, &countTask, runs.data());
                  for (int32_t t = 0; t < count; ++t)
                    EXPECT_EQ(runs[t].load(), 3) << "threads " << threads << " count " << count << " task " << t;
                }
                ztaskfree(&team);
              }),
              0);
  }
}

// zparfree with items still queued: the pool is shut down and joined before
// the slots are freed, so no worker runs once it returns.
std::atomic<int> gItemsRun{0};
void slowWorker(HostPuddle*, void* item) {
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  volatile int32_t v = static_cast<WinSumSlot*>(item)->start;  // reads the slot
  (void)v;
  gItemsRun.fetch_add(1);
}

TEST_F(TeamTest, ReleaseJoinsBeforeFreeingSlots) {
  ASSERT_EQ(runStep([&] { zwinsuminit(&team_, 2, 0, 5000); }), 0);
  zpudt(&team_);  // replace the pool by one with a slow worker
  team_.pool = nullptr;
  team_.poolExt = nullptr;
  ASSERT_EQ(zpudi(&team_, 2, 0, &slowWorker), 0);
  gItemsRun = 0;
  WinSumSlot* s = static_cast<WinSumSlot*>(team_.slots);
  for (int k = 0; k < 200; ++k) puddleEnque(&team_, &s[k % 2]);
  zparfree(&team_);
  const int after = gItemsRun.load();
  EXPECT_LT(after, 200);  // queued items were dropped, not run on freed slots
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(gItemsRun.load(), after);
  EXPECT_EQ(team_.slots, nullptr);
  team_.threadCount = 0;  // released: TearDown has nothing left to free
}

}  // namespace
