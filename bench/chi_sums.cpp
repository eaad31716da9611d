// Tukey's chi sums as the BISQUARE record runs them (four lanes a vector on
// AVX2) against the scalar templates they replace, on 10^5 residuals (one
// step of an M scale: S search, S refinement, MM) and on 10^5 rows of p = 10
// for 16 estimates (the S search's candidates, no bound).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "mest/tukey_sums.h"

namespace {

constexpr int32_t kRows = 100000, kP = 10, kEstimates = 16;
constexpr double kC = 2.9366, kScale = 1.3;

// N(0, 1) residuals with every tenth +25, as the benchmark data's y.
std::vector<double> residuals() {
  std::mt19937_64 gen(1);
  std::normal_distribution<double> z;
  std::vector<double> r(kRows);
  for (int32_t i = 0; i < kRows; ++i) r[i] = z(gen) + (i % 10 == 0 ? 25.0 : 0.0);
  return r;
}

void scaleSumScalar(benchmark::State& state) {
  const std::vector<double> r = residuals();
  for (auto _ : state) benchmark::DoNotOptimize(zlossscalesumof<zlosstukeychi>(r.data(), kRows, kScale, kC));
}
void scaleSumRecord(benchmark::State& state) {
  const std::vector<double> r = residuals();
  for (auto _ : state) benchmark::DoNotOptimize(kTukeySums.scaleSum(r.data(), kRows, kScale, kC));
}

struct Rows {
  std::vector<double> rows, b;
  Rows() : rows(static_cast<size_t>(kRows) * (kP + 1)), b(static_cast<size_t>(kEstimates) * kP) {
    std::mt19937_64 gen(2);
    std::normal_distribution<double> z;
    for (int32_t i = 0; i < kRows; ++i) {
      double* row = rows.data() + static_cast<size_t>(i) * (kP + 1);
      double y = 1.0 + z(gen) + (i % 10 == 0 ? 25.0 : 0.0);
      for (int32_t j = 0; j < kP; ++j) {
        row[j] = z(gen);
        y += row[j] / (j + 1);
      }
      row[kP] = y;
    }
    for (int32_t g = 0; g < kEstimates; ++g)
      for (int32_t j = 0; j < kP; ++j) b[static_cast<size_t>(g) * kP + j] = 1.0 / (j + 1) + 0.1 * z(gen);
  }
};

void fitChisScalar(benchmark::State& state) {
  const Rows d;
  std::vector<double> sums(kEstimates);
  for (auto _ : state) {
    zlossfitchisof<zlosstukeychi>(d.rows.data(), d.b.data(), kEstimates, kRows, kP, kScale, kC, INFINITY,
                                  sums.data());
    benchmark::DoNotOptimize(sums.data());
  }
}
void fitChisRecord(benchmark::State& state) {
  const Rows d;
  std::vector<double> sums(kEstimates);
  for (auto _ : state) {
    kTukeySums.fitChis(d.rows.data(), d.b.data(), kEstimates, kRows, kP, kScale, kC, INFINITY, sums.data());
    benchmark::DoNotOptimize(sums.data());
  }
}

}  // namespace

BENCHMARK(scaleSumScalar)->Unit(benchmark::kMicrosecond);
BENCHMARK(scaleSumRecord)->Unit(benchmark::kMicrosecond);
BENCHMARK(fitChisScalar)->Unit(benchmark::kMillisecond);
BENCHMARK(fitChisRecord)->Unit(benchmark::kMillisecond);
