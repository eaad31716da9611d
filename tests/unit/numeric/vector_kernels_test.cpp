/*
 * Exercises the vector kernels from two sides: which floating-point conditions they turn into host
 * warnings, and whether their numbers are right. A warning test opens a fresh host step, runs a
 * kernel and reads the step's messages back through fpWarnings, comparing the whole list of
 * numbers. These tests share two pieces of state, the thread's MXCSR and the host's current step,
 * so they save the register first and start a new step for each case. The result tests compare
 * with long-double loops, with hand-computed values or, where a value must pass through unchanged,
 * with the bits themselves.
 */
#include <gtest/gtest.h>
#include <immintrin.h>

#include <bit>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "numeric/vector_kernels.h"
#include "support/host_fixture.h"
#include "unit/numeric/packed_test_util.h"

using numtest::Vec;

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
// The MXCSR power-on value: the six exception masks (bits 7 to 12) set, rounding to nearest, and
// the sticky flags, DAZ and FTZ clear.
constexpr uint32_t kAllMasked = 0x1F80;

// Floating-point warnings of the current step, as catalogue 0 numbers.
std::vector<int> fpWarnings(const nlohmann::json& step) {
  std::vector<int> out;
  // A step without messages gives an empty list, so a case expecting silence can compare with {}.
  if (!step.contains("messages")) return out;
  // Other messages of the step are skipped; the order of the remaining ones is kept, so a
  // comparison also checks which condition came first.
  for (const auto& m : step["messages"])
    if (m["catalog"] == 0 && m["number"] >= 5 && m["number"] <= 7) out.push_back(m["number"].get<int>());
  return out;
}

// Restores the test thread's MXCSR whatever a test set.
struct CsrKeeper {
  // Read at construction, so the keeper has to be declared before the first kernel call or
  // _mm_setcsr of a test. The destructor also runs when a test returns early.
  uint32_t saved = _mm_getcsr();
  ~CsrKeeper() { _mm_setcsr(saved); }
};

class FpRule : public HostTest {
 protected:
  // The host warns once per step and condition, so without a new step a second overflow case would
  // find its warning already spent.
  void newStep() {
    host().endStep(0);
    host().beginStep("case");
  }
};

struct FpCase {
  const char* what;
  Vec x, y;
  std::vector<int> warnings;  // 5 overflow, 6 divide by zero, 7 invalid
};

// The vectors have three elements because zddot takes an unguarded direct path for n = 1 and 2,
// where no case could warn. In the first case 1e200 * 1e200 = 1e400 exceeds the double range of
// about 1.8e308.
const std::vector<FpCase>& fpCases() {
  static const std::vector<FpCase> cases = {
      {"products overflow", {1e200, 1e200, 1.0}, {1e200, 1e200, 1.0}, {5}},
      // inf + (-inf) after the overflow: both flags, overflow reported first.
      {"overflow then opposite infinities", {1e300, 1e300, 1.0}, {1e300, -1e300, 1.0}, {5}},
      {"zero times infinity", {0.0, 1.0, 1.0}, {kInf, 1.0, 1.0}, {7}},
      {"underflow alone", {1e-200, 1e-200, 0.0}, {1e-200, 1e-200, 0.0}, {}},
      {"inexact alone", {0.1, 0.2, 0.3}, {0.7, 0.11, 0.13}, {}},
      {"quiet NaN input", {kNaN, 1.0, 1.0}, {1.0, 1.0, 1.0}, {}},
  };
  return cases;
}

}  // namespace

TEST_F(FpRule, GuardedDotReportsFirstConditionOnce) {
  CsrKeeper keep;
  for (const FpCase& c : fpCases()) {
    newStep();
    // Twice: the host warns once per step and condition.
    for (int rep = 0; rep < 2; ++rep) {
      zddot(c.x.data(), c.y.data(), 3);
      const uint32_t csr = _mm_getcsr();
      // 0xFFC0 leaves out the low six bits, the sticky exception flags, which the kernel's own
      // arithmetic may have set.
      EXPECT_EQ(csr & 0xFFC0u, kAllMasked) << c.what;  // all masked, nearest, no FTZ/DAZ
    }
    EXPECT_EQ(fpWarnings(step()), c.warnings) << c.what;
  }
}

TEST_F(FpRule, EveryGuardedKernelReports) {
  CsrKeeper keep;
  // Four elements cover the strided calls: stride 3 with n = 2 reads elements 0 and 3.
  const Vec big = {1e300, 1e300, 1e300, 1e300};
  const Vec huge = {1e308, 1e308, 1e308, 1e308};  // their sum overflows
  Vec y = big;
  struct K {
    const char* what;
    std::function<void()> call;
  };
  // The lambdas that write y first reset it to big, so each starts from finite operands and
  // overflows by itself: 1e300 * 1e10 = 1e310.
  const std::vector<K> kernels = {
      {"zgddotu n=1", [&] { zgddotu(big.data(), big.data(), 1); }},
      {"zddotx", [&] { zddotx(big.data(), 2, big.data(), 2); }},
      {"zddotxy", [&] { zddotxy(big.data(), 1, big.data(), 3, 2); }},
      {"zdasum", [&] { zdasum(huge.data(), 1, 4); }},
      {"zdaxpy", [&] { y = big; zdaxpy(y.data(), big.data(), 3, 1e10); }},
      {"zdaxpyxy", [&] { y = big; zdaxpyxy(y.data(), 1, big.data(), 1, 3, 1e10); }},
      {"zaxpy3 in place", [&] { y = big; zaxpy3(y.data(), y.data(), big.data(), 3, 1e10); }},
      {"zpkrowdotx", [&] { zpkrowdotx(big.data(), 0, big.data(), 1, 2); }},
  };
  for (const K& k : kernels) {
    newStep();
    k.call();
    EXPECT_EQ(fpWarnings(step()), std::vector<int>{5}) << k.what;
  }
}

// The products overflow here just as in the guarded cases, yet no warning may appear. For zaxpy3
// the aliasing decides: with the same n = 3 it reports when the output is y, and stays silent when
// the output is a separate vector.
TEST_F(FpRule, DirectPathsAndOwnLoopsAreUnguarded) {
  CsrKeeper keep;
  const Vec big = {1e200, 1e200, 1e200};
  Vec y = big, z(3);
  struct K {
    const char* what;
    std::function<void()> call;
  };
  const std::vector<K> kernels = {
      {"zddot n=2", [&] { zddot(big.data(), big.data(), 2); }},
      {"zddot n=1", [&] { zddot(big.data(), big.data(), 1); }},
      {"zdaxpy n=2", [&] { zdaxpy(y.data(), big.data(), 2, 1e200); }},
      {"zaxpy3 distinct", [&] { zaxpy3(z.data(), y.data(), big.data(), 3, 1e200); }},
      {"zprowdot", [&] { zprowdot(big.data(), 1, big.data(), 2); }},
      {"zscalcopy", [&] { zscalcopy(z.data(), big.data(), 3, 1e200); }},
  };
  for (const K& k : kernels) {
    newStep();
    k.call();
    EXPECT_TRUE(fpWarnings(step()).empty()) << k.what;
  }
}

TEST_F(FpRule, LeavesTheStandardSettingButDirectPathsKeepTheCallers) {
  CsrKeeper keep;
  // The precision exception is unmasked below, so an inexact operation would trap. Small integers
  // keep the sums exact: 4 + 10 = 14, and with the third product 14 + 18 = 32.
  const Vec x = {1.0, 2.0, 3.0}, y = {4.0, 5.0, 6.0};  // exact products: no flag
  // Round toward zero, denormals-are-zero, precision mask off, an old overflow flag.
  const uint32_t callers = 0x6000u | 0x0040u | (kAllMasked & ~0x1000u) | 0x0008u;

  _mm_setcsr(callers);
  EXPECT_EQ(zddot(x.data(), y.data(), 2), 14.0);
  EXPECT_EQ(_mm_getcsr(), callers);
  EXPECT_EQ(zddot(x.data(), y.data(), 0), 0.0);
  EXPECT_EQ(zddot(x.data(), y.data(), -3), 0.0);
  EXPECT_EQ(_mm_getcsr(), callers);

  EXPECT_EQ(zddot(x.data(), y.data(), 3), 32.0);
  // The whole register is compared, flags included: exact arithmetic raises none, and the caller's
  // old overflow flag must be gone too.
  EXPECT_EQ(_mm_getcsr(), kAllMasked);  // the caller's setting is not restored
  EXPECT_TRUE(fpWarnings(step()).empty());  // the old flag was cleared before the call
}

// MXCSR belongs to a thread, so it is read inside the worker, and the test thread needs no
// CsrKeeper. Two calls that each overflow must still give a single warning in the step.
TEST_F(FpRule, WorkerThreadFollowsTheSameRule) {
  const Vec x = {1e300, 1e300, 1.0}, y = {1e300, -1e300, 1.0};
  uint32_t csrAfter = 0;
  std::thread t([&] {
    zddot(x.data(), y.data(), 3);
    csrAfter = _mm_getcsr();
    zddot(x.data(), y.data(), 3);
  });
  // Joining first makes csrAfter and the step's messages readable without a race.
  t.join();
  EXPECT_EQ(csrAfter & 0xFFC0u, kAllMasked);
  EXPECT_EQ(fpWarnings(step()), std::vector<int>{5});
}

// ---- results --------------------------------------------------------------

namespace {
// One factor is widened before the multiplication, so the product as well as the sum is formed in
// long double.
long double dotLong(const double* x, int incx, const double* y, int incy, int n) {
  long double s = 0;
  for (int i = 0; i < n; ++i) s += static_cast<long double>(x[i * incx]) * y[i * incy];
  return s;
}
}  // namespace

class VectorKernels : public HostTest {};

TEST_F(VectorKernels, DotProductsAndAbsSumsMatchLongDoubleLoops) {
  std::mt19937_64 g(11);
  // Lengths 1 to 9 take zddot through both its direct path (n up to 2) and its guarded one.
  for (int n = 1; n <= 9; ++n) {
    const Vec x = numtest::randomVec(g, 3 * n), y = numtest::randomVec(g, 3 * n);
    // Rounding of n products and sums, each term at most 1 in magnitude.
    const double tol = 4 * n * std::numeric_limits<double>::epsilon();
    EXPECT_NEAR(zddot(x.data(), y.data(), n), dotLong(x.data(), 1, y.data(), 1, n), tol) << n;
    EXPECT_NEAR(zgddotu(x.data(), y.data(), n), dotLong(x.data(), 1, y.data(), 1, n), tol) << n;
    EXPECT_NEAR(zddotx(x.data(), 3, y.data(), n), dotLong(x.data(), 3, y.data(), 1, n), tol) << n;
    EXPECT_NEAR(zddotxy(x.data(), 2, y.data(), 3, n), dotLong(x.data(), 2, y.data(), 3, n), tol) << n;
    long double a = 0;
    for (int i = 0; i < n; ++i) a += std::fabs(x[i * 3]);
    EXPECT_NEAR(zdasum(x.data(), 3, n), static_cast<double>(a), tol) << n;
  }
  const double one = 1.0;
  for (int n : {0, -1}) {
    EXPECT_EQ(zgddotu(&one, &one, n), 0.0);
    EXPECT_EQ(zddotx(&one, 1, &one, n), 0.0);
    EXPECT_EQ(zddotxy(&one, 1, &one, 1, n), 0.0);
    EXPECT_EQ(zdasum(&one, 1, n), 0.0);
  }
}

TEST_F(VectorKernels, AxpyFamily) {
  std::mt19937_64 g(12);
  for (int n : {1, 2, 3, 7}) {
    const Vec x = numtest::randomVec(g, 2 * n);
    const Vec y0 = numtest::randomVec(g, 3 * n);
    const double a = 0.37;
    Vec y = y0;
    zdaxpyxy(y.data(), 3, x.data(), 2, n, a);
    // The loop also visits the gaps between strided elements, which must keep their old value. For
    // i = 3 the expected value is x[2] * a + y0[3]; for i = 4 it is y0[4].
    for (int i = 0; i < 3 * n; ++i) {
      // One product and one sum per element, rounded once each.
      const double want = i % 3 == 0 ? x[(i / 3) * 2] * a + y0[i] : y0[i];
      EXPECT_DOUBLE_EQ(y[i], want) << n << " " << i;
    }
    // An element left unwritten stays NaN and fails the comparison.
    Vec z(n, kNaN);
    zaxpy3(z.data(), y0.data(), x.data(), n, a);
    for (int i = 0; i < n; ++i) EXPECT_DOUBLE_EQ(z[i], x[i] * a + y0[i]);
    y = y0;
    zaxpy3(y.data(), y.data(), x.data(), n, a);
    for (int i = 0; i < n; ++i) EXPECT_DOUBLE_EQ(y[i], x[i] * a + y0[i]);
  }
}

TEST_F(VectorKernels, ZeroMultiplierLeavesYAndCopiesBitwise) {
  // A NaN with a payload, the byte 0xD1 being the complement of '.' (0x2E). NaN never compares
  // equal to itself, so the checks below compare bits.
  const double hostMissing = std::bit_cast<double>(0xFFFFD10000000000ull);
  for (int n : {1, 2, 3, 12, 13, 20}) {
    // With x all NaN, a kernel that multiplied by zero instead of returning early would turn y
    // into NaN.
    const Vec x(n, kNaN);
    Vec y0(n);
    for (int i = 0; i < n; ++i) y0[i] = i % 3 == 0 ? hostMissing : -0.0 + i;
    Vec y = y0;
    zdaxpy(y.data(), x.data(), n, 0.0);
    zdaxpyxy(y.data(), 1, x.data(), 1, n, -0.0);
    zaxpy3(y.data(), y.data(), x.data(), n, 0.0);
    Vec z(n, 7.0);
    zaxpy3(z.data(), y.data(), x.data(), n, 0.0);
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(std::bit_cast<uint64_t>(y[i]), std::bit_cast<uint64_t>(y0[i])) << n;
      EXPECT_EQ(std::bit_cast<uint64_t>(z[i]), std::bit_cast<uint64_t>(y0[i])) << n;
    }
  }
}

// NaN compares unequal to zero, so it must not take the shortcut for a zero multiplier. With
// stride 2 the odd elements stay 2.0.
TEST_F(VectorKernels, NaNMultiplierIsApplied) {
  for (int n : {1, 2, 5}) {
    const Vec x(2 * n, 1.0);
    Vec y(2 * n, 2.0);
    zdaxpyxy(y.data(), 2, x.data(), 2, n, kNaN);
    for (int i = 0; i < 2 * n; ++i) EXPECT_EQ(std::isnan(y[i]), i % 2 == 0) << n << " " << i;
    Vec z(n, 0.0), y2(n, 2.0);
    zdaxpy(y2.data(), x.data(), n, kNaN);
    zaxpy3(z.data(), x.data(), x.data(), n, kNaN);
    for (int i = 0; i < n; ++i) {
      EXPECT_TRUE(std::isnan(y2[i]));
      EXPECT_TRUE(std::isnan(z[i]));
    }
  }
}

TEST_F(VectorKernels, LargestMagnitude) {
  const Vec x = {1.0, -3.0, 3.0, 2.0, -5.0, 0.5};
  EXPECT_EQ(zdamax(x.data(), 3), 3.0);
  EXPECT_EQ(zdamax(x.data(), 6), 5.0);
  EXPECT_EQ(zamaxinc(x.data(), 2, 3), 5.0);  // 1, 3, -5
  EXPECT_EQ(zamaxinc(x.data() + 1, 1, 1), 3.0);
  // n <= 0 reads nothing: a null vector is safe.
  EXPECT_EQ(zamaxinc(nullptr, 1, 0), 0.0);
  EXPECT_EQ(zdamax(nullptr, 0), 0.0);
  EXPECT_EQ(zamaxinc(nullptr, 1, -2), 0.0);
}

TEST_F(VectorKernels, ScaledNorm) {
  // The squares, 1e600 and 1e-600, lie outside the double range: a plain sum of squares would give
  // infinity or zero, so these cases pass only if the norm scales.
  const double big = 1e300, tiny = 1e-300;
  struct Case {
    const char* what;
    Vec x;
    int32_t n, inc;
    double want, relTol;
  };
  const double eps = std::numeric_limits<double>::epsilon();
  const std::vector<Case> cases = {
      {"zero vector", {0.0, 0.0, 0.0}, 3, 1, 0.0, 0},
      {"3-4-5", {3.0, 4.0}, 2, 1, 5.0, 2 * eps},
      {"strided 3-4-5", {3.0, 9.0, 4.0}, 2, 2, 5.0, 2 * eps},
      {"square overflows", {-big}, 1, 1, big, 0},
      {"two huge", {big, big}, 2, 1, std::sqrt(2.0) * big, 4 * eps},
      {"tiny 3-4-5", {3 * tiny, 4 * tiny}, 2, 1, 5 * tiny, 4 * eps},
      {"holds infinity", {1.0, -kInf, 2.0}, 3, 1, kInf, 0},
      {"strided infinity", {1.0, 5.0, kInf}, 2, 2, kInf, 0},
      {"n = 0", {1.0}, 0, 1, 0.0, 0},
      {"n < 0", {1.0}, -4, 2, 0.0, 0},
  };
  for (const Case& c : cases) {
    const double got = znrm2(c.n, c.inc, c.x.data());
    // For an infinite result the tolerance 0 * inf would be NaN, so equality is tested instead. A
    // relTol of 0 demands the exact value in the other branch.
    if (std::isinf(c.want)) {
      EXPECT_EQ(got, c.want) << c.what;
    } else {
      EXPECT_NEAR(got, c.want, c.relTol * c.want) << c.what;
    }
  }
  // Long random vectors against a long-double sum of squares.
  std::mt19937_64 g(13);
  const Vec x = numtest::randomVec(g, 300, -1e3, 1e3);
  long double s = 0;
  for (int i = 0; i < 100; ++i) s += static_cast<long double>(x[3 * i]) * x[3 * i];
  EXPECT_NEAR(znrm2(100, 3, x.data()), std::sqrt(static_cast<double>(s)), 1e-13 * std::sqrt(static_cast<double>(s)));
}

TEST_F(VectorKernels, PlaneRotationAndScaledCopy) {
  Vec x = {1.0, 9.0, 2.0, 9.0}, y = {3.0, 4.0, 9.0, 9.0, 9.0};
  const double c = 0.6, s = 0.8;
  // The strides pair x[0] with y[0] and x[2] with y[3]. The first pair (1, 3) becomes (3.0, 1.0);
  // using the already updated x for y would give 1.8 - 2.4 = -0.6 instead.
  zplanerot(x.data(), 2, y.data(), 3, 2, c, s);
  EXPECT_DOUBLE_EQ(x[0], 0.6 * 1 + 0.8 * 3);
  EXPECT_DOUBLE_EQ(y[0], 0.6 * 3 - 0.8 * 1);
  EXPECT_DOUBLE_EQ(x[2], 0.6 * 2 + 0.8 * 9);
  EXPECT_DOUBLE_EQ(y[3], 0.6 * 9 - 0.8 * 2);
  EXPECT_EQ(x[1], 9.0);
  EXPECT_EQ(y[1], 4.0);
  Vec v = {1.0, -2.0, 0.5};
  // Source and destination may be the same vector. Factors that are powers of two keep the results
  // exact, so whole vectors can be compared.
  zscalcopy(v.data(), v.data(), 3, 4.0);
  EXPECT_EQ(v, (Vec{4.0, -8.0, 2.0}));
  Vec d(2, 0.0);
  zscalcopy(d.data(), v.data(), 2, 0.5);
  EXPECT_EQ(d, (Vec{2.0, -4.0}));
}

TEST_F(VectorKernels, PackedRowProductsMatchDenseRows) {
  std::mt19937_64 g(14);
  for (int32_t n = 1; n <= 7; ++n) {
    const Vec a = numtest::randomVec(g, n * (n + 1) / 2);
    const Vec b = numtest::randomVec(g, n * (n + 1) / 2);
    const Vec da = numtest::unpack(a, n), db = numtest::unpack(b, n);
    const Vec x = numtest::randomVec(g, 2 * n);
    const double tol = 4 * n * std::numeric_limits<double>::epsilon();
    for (int32_t i = 0; i < n; ++i) {
      // A packed row is passed as the address of its first element together with its index i. The
      // reference uses the unpacked matrix, where row i starts at i * n.
      const double* row = a.data() + numtest::pk(i, 0);
      const double wantX2 = static_cast<double>(dotLong(da.data() + i * n, 1, x.data(), 2, n));
      const double wantX1 = static_cast<double>(dotLong(da.data() + i * n, 1, x.data(), 1, n));
      EXPECT_NEAR(zpkrowdotx(row, i, x.data(), 2, n), wantX2, tol) << n << " " << i;
      EXPECT_NEAR(zprowdot(row, i, x.data(), n), wantX1, tol) << n << " " << i;
      for (int32_t j = 0; j < n; ++j) {
        const double* brow = b.data() + numtest::pk(j, 0);
        const double ab = zprowdot2(row, i, brow, j, n);
        EXPECT_NEAR(ab, static_cast<double>(dotLong(da.data() + i * n, 1, db.data() + j * n, 1, n)), tol);
        // Exact equality, without a tolerance: swapping the two rows must not change even the
        // rounding.
        EXPECT_EQ(ab, zprowdot2(brow, j, row, i, n));  // same terms, same order
      }
    }
  }
  EXPECT_EQ(zpkrowdotx(nullptr, 0, nullptr, 1, 0), 0.0);
}
