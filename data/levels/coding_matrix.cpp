// Coding matrices of the orthogonal parameterisations: a pattern row per
// level, centred, orthonormalised and scaled so that each nonzero column has
// sum 0 and sum of squares n.
#include <cmath>
#include <cstring>

#include "data/levels/levels.h"
#include "frame/host_services.h"
#include "frame/pool_need.h"
#include "host/kernel.h"
#include "host/msg_ids.h"
#include "numeric/basic.h"
#include "numeric/qr.h"
#include "numeric/vector_kernels.h"

namespace {

struct PatternArgs {
  int32_t i;  // level
  int32_t n;  // levels
  int32_t r;  // reference level
  double x;   // the level's value for the polynomial pattern
};
using PatternFn = void(double* row, const PatternArgs& a);

// The columns stand for the levels other than the reference, whose row is all -1. With n = 3 and r
// = 1 the rows are (1, 0), (-1, -1) and (0, 1).
void effectPattern(double* row, const PatternArgs& a) {
  if (a.i < a.r) row[a.i] = 1;
  else if (a.i == a.r) for (int32_t j = 0; j < a.n - 1; ++j) row[j] = -1;
  else row[a.i - 1] = 1;
}
// Same columns as the effect pattern, but the reference row stays zero.
void referencePattern(double* row, const PatternArgs& a) {
  if (a.i < a.r) row[a.i] = 1;
  else if (a.i > a.r) row[a.i - 1] = 1;
}
// Powers x, x^2 up to x^(n-1), built by repeated multiplication. For x = 0 the row is already
// right as zeros.
void polynomialPattern(double* row, const PatternArgs& a) {
  if (a.x == 0) return;
  double p = 1;
  for (int32_t j = 0; j < a.n - 1; ++j) {
    p *= a.x;
    row[j] = p;
  }
}
// Level i has i leading ones: for n = 3 the rows are (0, 0), (1, 0) and (1, 1).
void stepPattern(double* row, const PatternArgs& a) {
  for (int32_t j = 0; j < a.i; ++j) row[j] = 1;
}
void helmertLikePattern(double* row, const PatternArgs& a) {
  const double n = a.n;
  // For n = 3 this is sqrt(4.5 / 8) = 0.75, and the rows are (-v, -v), (v, -v) and (v, v). The
  // caller requires n of at least 2, which keeps the divisor above zero.
  const double v = std::sqrt(1.5 * n / (n * n - 1));
  for (int32_t j = 0; j < a.n - 1; ++j) row[j] = j < a.i ? v : -v;
}

struct Coding {
  int32_t code;
  PatternFn* pattern;  // null: all zero
};
constexpr Coding kCodings[] = {
    {1, &effectPattern}, {3, &referencePattern}, {5, &polynomialPattern}, {8, &stepPattern}, {10, &helmertLikePattern},
};
// Codes that get no matrix. A code found neither here nor in kCodings does get one, built from
// zero rows.
constexpr int32_t kNoMatrix[] = {0, 2, 4, 7, 9};

PatternFn* patternOf(int32_t code) {
  for (const Coding& c : kCodings)
    if (c.code == code) return c.pattern;
  return nullptr;
}

bool buildsMatrix(int32_t code) {
  for (int32_t c : kNoMatrix)
    if (c == code) return false;
  return true;
}

// The level's value in the polynomial pattern.
double levelValue(const VarRec& v, int32_t i, int32_t n) {
  // Numeric variables use their raw values, so rawLevels must already be in final order.
  if (v.info != nullptr && v.info->type == kVarNumeric) return v.rawLevels[i].num;
  // Other variables get evenly spaced values from -1 to 1: n = 5 gives -1, -0.5, 0, 0.5 and 1.
  const double half = (n - 1) / 2.0;
  return (i - half) / half;
}

}  // namespace

void zcodingmatrix(HostPool* pool, VarRec* v, int32_t n) {
  v->codingMatrix = nullptr;
  if (!buildsMatrix(v->paramCode) || n < 2) return;
  // Computed in double so that a large n cannot overflow before the test. The limit admits n =
  // 16384 (2147352576 bytes) and turns away 16385.
  const double bytes = 8.0 * n * (n - 1);
  if (bytes > 2147483647.0) {
    hostMsgIssue(172, msg172::kCodingTooLarge, {msgInt(n)});
    hostStepEnd(1012, 0);
  }
  const int32_t p = n - 1;
  const int64_t size = 8 * static_cast<int64_t>(n) * p;
  auto* c = static_cast<double*>(zpoolneedornull(nullptr, pool, size, kPoolPlain));
  v->codingMatrix = c;
  PatternFn* pattern = patternOf(v->paramCode);
  for (int32_t i = 0; i < n; ++i) {
    double* row = c + static_cast<int64_t>(i) * p;
    // The patterns write only their nonzero entries and the block is not cleared on allocation, so
    // each row is zeroed first.
    std::memset(row, 0, 8 * static_cast<size_t>(p));
    if (pattern != nullptr) pattern(row, PatternArgs{i, n, v->refCode, v->paramCode == 5 ? levelValue(*v, i, n) : 0});
  }
  // Centring comes before the orthonormalisation: the resulting columns are combinations of the
  // centred ones and so keep sum 0.
  for (int32_t j = 0; j < p; ++j) {
    double sum = 0;
    for (int32_t i = 0; i < n; ++i) sum += c[static_cast<int64_t>(i) * p + j];
    const double mean = sum / n;
    for (int32_t i = 0; i < n; ++i) c[static_cast<int64_t>(i) * p + j] -= mean;
  }
  HostPool* work = gHostCtx->pools[0];
  auto* q = static_cast<double*>(zpoolneedornull(nullptr, work, size, kPoolPlain));
  // Room for a triangle of order p: as n = p + 1, p * n / 2 is the number of its entries, 6 for p
  // = 3.
  auto* u = static_cast<double*>(zpoolneedornull(nullptr, work, 8 * static_cast<int64_t>(p) * n / 2, kPoolPlain));
  zmgsqr(n, p, c, q, u);
  std::memcpy(c, q, static_cast<size_t>(size));
  zpoolfree(work, q);
  zpoolfree(work, u);
  // Orthonormal columns have sum of squares 1, so the factor sqrt(n) brings it to n.
  zscalcopy(c, c, n * p, std::sqrt(static_cast<double>(n)));
}
