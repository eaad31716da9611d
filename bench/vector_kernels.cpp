// Cost of the floating-point guard: the guarded kernels against plain loops
// and against the bare BLAS calls, for short vectors and a long one.
#include <benchmark/benchmark.h>

#include <vector>

#include "numeric/blas.h"
#include "numeric/vector_kernels.h"

namespace {

// Times the guarded kernels on the same inputs as plain loops and, for the dot product and the
// scaled add, the bare BLAS calls. The operands are built before the timed loop as ramps v, v +
// 0.001, v + 0.002 and so on, so allocation and filling stay out of the figures. The registrations
// at the end share one list of lengths, which lets the variants of an operation be compared at
// equal n.
std::vector<double> filled(int64_t n, double v) {
  std::vector<double> x(n);
  for (int64_t i = 0; i < n; ++i) x[i] = v + 1e-3 * i;
  return x;
}

void dotLoop(benchmark::State& s) {
  const int n = static_cast<int>(s.range(0));
  const auto x = filled(n, 1.0), y = filled(n, 2.0);
  for (auto _ : s) {
    double r = 0;
    for (int i = 0; i < n; ++i) r += x[i] * y[i];
    benchmark::DoNotOptimize(r);
  }
}
void dotBlas(benchmark::State& s) {
  // The Fortran interface takes its arguments by address, so the length and the stride need named
  // variables.
  const int n = static_cast<int>(s.range(0)), one = 1;
  const auto x = filled(n, 1.0), y = filled(n, 2.0);
  for (auto _ : s) benchmark::DoNotOptimize(ddot_(&n, x.data(), &one, y.data(), &one));
}
void dotGuarded(benchmark::State& s) {
  const int n = static_cast<int>(s.range(0));
  const auto x = filled(n, 1.0), y = filled(n, 2.0);
  for (auto _ : s) benchmark::DoNotOptimize(zddot(x.data(), y.data(), n));
}

void axpyLoop(benchmark::State& s) {
  const int n = static_cast<int>(s.range(0));
  const auto x = filled(n, 1.0);
  auto y = filled(n, 2.0);
  for (auto _ : s) {
    // y is updated in place and carries over from one iteration to the next; the factor 1e-9 keeps
    // its growth tiny however many iterations run.
    for (int i = 0; i < n; ++i) y[i] = x[i] * 1e-9 + y[i];
    benchmark::ClobberMemory();
  }
}
void axpyBlas(benchmark::State& s) {
  const int n = static_cast<int>(s.range(0)), one = 1;
  const double a = 1e-9;
  const auto x = filled(n, 1.0);
  auto y = filled(n, 2.0);
  for (auto _ : s) {
    daxpy_(&n, &a, x.data(), &one, y.data(), &one);
    benchmark::ClobberMemory();
  }
}
void axpyGuarded(benchmark::State& s) {
  const int n = static_cast<int>(s.range(0));
  const auto x = filled(n, 1.0);
  auto y = filled(n, 2.0);
  for (auto _ : s) {
    zdaxpy(y.data(), x.data(), n, 1e-9);
    benchmark::ClobberMemory();
  }
}

void asumLoop(benchmark::State& s) {
  const int n = static_cast<int>(s.range(0));
  // The ramp starts at -1 and reaches zero at i = 1000, so lengths up to 50 hold negative values
  // only, while 10000 has both signs.
  const auto x = filled(n, -1.0);
  for (auto _ : s) {
    double r = 0;
    for (int i = 0; i < n; ++i) r += x[i] < 0 ? -x[i] : x[i];
    benchmark::DoNotOptimize(r);
  }
}
void asumGuarded(benchmark::State& s) {
  const int n = static_cast<int>(s.range(0));
  const auto x = filled(n, -1.0);
  for (auto _ : s) benchmark::DoNotOptimize(zdasum(x.data(), 1, n));
}

void sizes(benchmark::internal::Benchmark* b) {
  for (int n : {5, 10, 20, 30, 40, 50, 10000}) b->Arg(n);
}

}  // namespace

BENCHMARK(dotLoop)->Apply(sizes);
BENCHMARK(dotBlas)->Apply(sizes);
BENCHMARK(dotGuarded)->Apply(sizes);
BENCHMARK(axpyLoop)->Apply(sizes);
BENCHMARK(axpyBlas)->Apply(sizes);
BENCHMARK(axpyGuarded)->Apply(sizes);
BENCHMARK(asumLoop)->Apply(sizes);
BENCHMARK(asumGuarded)->Apply(sizes);
