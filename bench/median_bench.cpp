// zmedian on large arrays: the summary statistics' chain (quartiles, then
// the median of the absolute deviations) and the scales' median alone, on
// normal values and on values with few distinct levels.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "frame/tables/quantiles.h"

namespace {

std::vector<double> values(int64_t n, bool levels) {
  std::mt19937_64 g(20261227);
  std::normal_distribution<double> normal;
  std::vector<double> x(static_cast<size_t>(n));
  for (double& v : x) v = levels ? std::floor(3.0 * normal(g)) : normal(g);
  return x;
}

void run(benchmark::State& s, bool quartiles, bool levels) {
  const auto n = static_cast<int32_t>(s.range(0));
  const std::vector<double> x = values(n, levels);
  std::vector<double> work(x.size());
  for (auto _ : s) {
    work = x;
    double out[3];
    zmedian(1, quartiles, n, work.data(), out);
    if (quartiles) {
      for (double& v : work) v = std::fabs(v - out[1]);
      zmedian(1, 0, n, work.data(), out);
    }
    benchmark::DoNotOptimize(out);
  }
}

void summaryChain(benchmark::State& s) { run(s, true, false); }
void summaryChainLevels(benchmark::State& s) { run(s, true, true); }
void medianAlone(benchmark::State& s) { run(s, false, false); }
// The copy into the work array, which every case above includes.
void copyOnly(benchmark::State& s) {
  const std::vector<double> x = values(s.range(0), false);
  std::vector<double> work(x.size());
  for (auto _ : s) {
    work = x;
    benchmark::DoNotOptimize(work.data());
  }
}

}  // namespace

BENCHMARK(summaryChain)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(summaryChainLevels)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(medianAlone)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(copyOnly)->Arg(1000000)->Unit(benchmark::kMillisecond);
