// HostMatrix: the sweep of a packed symmetric matrix (lower triangle by
// rows). The swept block is kept as +inverse, so that after forward sweeps of
// a set S the (S, S) block holds the inverse of the original (S, S) block,
// the (unswept, S) entries the regression coefficients on S and the unswept
// block the residual crossproducts. Sweeping a pivot back restores the
// matrix as it was before its forward sweep.
#include "host/entries.h"
#include "host/matrix.h"
#include "vorn/core/host.h"
#include "vorn/core/service_entry.h"

namespace vorn {
namespace {

inline int64_t at(int32_t i, int32_t j) {
  return i >= j ? static_cast<int64_t>(i) * (i + 1) / 2 + j : static_cast<int64_t>(j) * (j + 1) / 2 + i;
}

// Pivot k with status '0' is swept forward and becomes '1'; with status '1'
// it is swept back and becomes '0'. Nothing changes when the diagonal is
// below the tolerance, not a number, or zero (no division by a zero pivot),
// nor for any other status. work receives column k before the update.
void sweepPivot(double* a, int32_t k, int32_t order, char* status, double* work, double tol) {
  if (a == nullptr || status == nullptr || work == nullptr || k < 0 || k >= order) return;
  const char s = status[k];
  if (s != '0' && s != '1') return;
  const double d = a[at(k, k)];
  if (!(d >= tol) || d == 0.0) return;
  const bool forward = s == '0';
  for (int32_t i = 0; i < order; ++i) work[i] = a[at(i, k)];
  for (int32_t i = 0; i < order; ++i) {
    if (i == k) continue;
    const bool si = status[i] == '1';
    for (int32_t j = 0; j <= i; ++j) {
      if (j == k) continue;
      const bool sj = status[j] == '1';
      // Forward: + within the swept block, - elsewhere; back: + only within
      // the unswept block.
      const bool plus = forward ? (si && sj) : (!si && !sj);
      const double t = work[i] * work[j] / d;
      a[at(i, j)] += plus ? t : -t;
    }
    a[at(i, k)] = (si ? -work[i] : work[i]) / d;
  }
  a[at(k, k)] = 1.0 / d;
  status[k] = forward ? '1' : '0';
}

}  // namespace

void registerMatrixServices(Host& h) {
  h.setEntry(HostMatrix, hostentry::kMatrixSweepPivot, VORN_SERVICE(HostSweepPivotFn, sweepPivot));
}

}  // namespace vorn
