// Speed-up of the slice-parallel teams over their one-thread run: cross
// products at n = 10^6 rows, p = 20, and window sums at 10^7 positions, on 1,
// 2, 4 and 8 threads. The "speedup" counter is the 1-thread time over this one.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "data/parallel/par_team.h"
#include "host/image.h"
#include "vorn/core/host.h"

namespace {

// One host with an open step for the whole benchmark run.
vorn::Host& benchHost() {
  static std::unique_ptr<vorn::Host> host = [] {
    auto h = std::make_unique<vorn::Host>();
    mcn_main(h->ctx(), nullptr);
    h->beginStep("bench");
    return h;
  }();
  return *host;
}

std::vector<double> randomValues(size_t n, unsigned seed) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> v(n);
  for (double& e : v) e = u(gen);
  return v;
}

// Mean seconds per run, by benchmark name and thread count.
std::map<std::string, std::map<int, double>> gSeconds;

template <class Run>
void timeRuns(benchmark::State& state, const std::string& name, int threads, Run run) {
  double total = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    run();
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ++runs;
  }
  const double mean = total / static_cast<double>(runs);
  gSeconds[name][threads] = mean;
  const auto one = gSeconds[name].find(1);
  if (one != gSeconds[name].end()) state.counters["speedup"] = one->second / mean;
  state.counters["cores"] = static_cast<double>(std::thread::hardware_concurrency());
}

void BM_CrossProductTeam(benchmark::State& state) {
  benchHost();
  const int threads = static_cast<int>(state.range(0));
  const int32_t rows = 1000000, p = 20;
  static const std::vector<double> X = randomValues(static_cast<size_t>(rows) * p, 1);
  static const std::vector<double> y = randomValues(rows, 2);
  std::vector<double> xy(p), xx(p * (p + 1) / 2);
  ParTeam team{};
  zsscpinit(&team, threads, 1, 0);
  timeRuns(state, "sscp", threads, [&] {
    std::fill(xy.begin(), xy.end(), 0.0);
    std::fill(xx.begin(), xx.end(), 0.0);
    zsscprun(&team, rows, p, xy.data(), X.data(), y.data(), xx.data());
    benchmark::DoNotOptimize(xx.data());
  });
  zparfree(&team);
}

void BM_WindowSumTeam(benchmark::State& state) {
  benchHost();
  const int threads = static_cast<int>(state.range(0));
  const int32_t n = 10000000, w = 10000000;  // an LTS window is about as wide as the positions
  static const std::vector<double> x = randomValues(static_cast<size_t>(n) + w - 1, 3);
  std::vector<double> out(n);
  ParTeam team{};
  zwinsuminit(&team, threads, 1, 0);
  timeRuns(state, "winsum", threads, [&] {
    zwinsumrun(&team, out.data(), x.data(), n, w);
    benchmark::DoNotOptimize(out.data());
  });
  zparfree(&team);
}

BENCHMARK(BM_CrossProductTeam)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WindowSumTeam)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
