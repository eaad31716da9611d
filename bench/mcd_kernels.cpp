// The MCD run's raw sums and cross-products over n rows of p columns: row by
// row (zsscpupd) against the blocked kernel over every row and over marked
// rows (three in four, as a C-step or the reweighting marks them).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "mcd/kernels.h"
#include "numeric/packed_size.h"

namespace {

struct Rows {
  int32_t n, p;
  std::vector<double> X, sums, sscp;
  std::vector<uint8_t> marks;
  Rows(int32_t n_, int32_t p_) : n(n_), p(p_), X(static_cast<size_t>(n_) * p_), sums(p_), sscp(zpacksize(p_)), marks(n_) {
    std::mt19937_64 g(1);
    std::normal_distribution<double> z;
    for (double& v : X) v = z(g);
    std::uniform_int_distribution<int> u(0, 3);
    for (uint8_t& m : marks) m = u(g) != 0;
  }
};

void rowByRow(benchmark::State& s) {
  Rows d(static_cast<int32_t>(s.range(0)), static_cast<int32_t>(s.range(1)));
  for (auto _ : s) {
    for (int32_t i = 0; i < d.n; ++i) zsscpupd(d.p, d.X.data() + static_cast<int64_t>(i) * d.p, d.sums.data(), d.sscp.data());
    benchmark::DoNotOptimize(d.sscp.data());
  }
}

void blockedAll(benchmark::State& s) {
  Rows d(static_cast<int32_t>(s.range(0)), static_cast<int32_t>(s.range(1)));
  for (auto _ : s) {
    zsscpmarked(d.p, d.X.data(), d.n, nullptr, d.sums.data(), d.sscp.data());
    benchmark::DoNotOptimize(d.sscp.data());
  }
}

void blockedMarked(benchmark::State& s) {
  Rows d(static_cast<int32_t>(s.range(0)), static_cast<int32_t>(s.range(1)));
  for (auto _ : s) {
    zsscpmarked(d.p, d.X.data(), d.n, d.marks.data(), d.sums.data(), d.sscp.data());
    benchmark::DoNotOptimize(d.sscp.data());
  }
}

}  // namespace

BENCHMARK(rowByRow)->Args({1000000, 10})->Args({1000000, 5})->Args({100000, 20})->Unit(benchmark::kMillisecond);
BENCHMARK(blockedAll)->Args({1000000, 10})->Args({1000000, 5})->Args({100000, 20})->Unit(benchmark::kMillisecond);
BENCHMARK(blockedMarked)->Args({1000000, 10})->Args({1000000, 5})->Args({100000, 20})->Unit(benchmark::kMillisecond);
