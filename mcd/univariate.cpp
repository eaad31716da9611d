// The exact MCD of one regressor: among the windows of h consecutive sorted
// values, the one with the smallest sum of squared deviations.
#include <cmath>

#include "frame/lifecycle/lifecycle.h"
#include "frame/method_blocks.h"
#include "frame/proc_ctx.h"
#include "host/kernel.h"
#include "host/msg_ids.h"
#include "lts/toolkit.h"
#include "mcd/exact_sum.h"
#include "mcd/kernels.h"
#include "mcd/mcd_run.h"
#include "numeric/basic.h"
#include "numeric/constants.h"
#include "numeric/elementary.h"
#include "numeric/normal.h"

namespace {

// The consistency factor of the raw variance.
double consistency(int32_t n, int32_t h) {
  const double q = znormquant(static_cast<double>(n + h) / (2.0 * n));
  const double phi = zexp(-0.5 * q * q) / kSqrt2Pi;
  const double dd = 1.0 - (2.0 * n / (h / q)) * phi;
  return 1.0 / std::sqrt(dd);
}

struct Window {
  double location;  // T
  double qmin;      // smallest sum of squared deviations
};

// Each window's sum is the exactly rounded sum of its values, kept by a
// sliding exact accumulator rather than summed afresh in some order: the
// same value, at a cost linear in n.
Window search(McdRun* run, const double* y, double* ties) {
  const int32_t n = run->n, h = run->h;
  ExactSum* acc = static_cast<ExactSum*>(zmcdalloc(run, run->b->pool, sizeof(ExactSum)));
  zexactclear(acc);
  double squares = 0.0;
  for (int32_t t = 0; t < h; ++t) {
    zexactadd(acc, y[t], 1);
    squares += y[t] * y[t];
  }
  double s = zexactround(acc);
  double q = squares - s * s / h;
  double qmin = q;
  int32_t count = 0;
  ties[count++] = s;
  for (int32_t k = 1; k + h <= n; ++k) {
    const double prev = s;
    zexactadd(acc, y[k - 1], -1);
    zexactadd(acc, y[k + h - 1], 1);
    s = zexactround(acc);
    q = q - y[k - 1] * y[k - 1] + y[k + h - 1] * y[k + h - 1] - s * s / h + prev * prev / h;
    if (q < qmin) {
      qmin = q;
      count = 0;
      ties[count++] = s;
    } else if (q == qmin) {
      ties[count++] = s;
    }
  }
  return {ties[count / 2] / h, qmin};
}

}  // namespace

int32_t zmcdunivariate(McdRun* run) {
  ProcCtx* ctx = run->ctx;
  McdBlock* b = run->b;
  const int32_t n = run->n, h = run->h;
  const double* x = b->data;
  auto* y = static_cast<double*>(zmcdalloc(run, b->pool, 8.0 * n));
  auto* ties = static_cast<double*>(zmcdalloc(run, b->pool, 8.0 * (n - h + 1)));
  zdcopy(n, x, 1, y, 1);
  zshelld(1, n, y);

  const double f = consistency(n, h);
  const Window w = search(run, y, ties);
  const double T = w.location;
  const double root = f * std::sqrt(w.qmin / h);
  const double V = w.qmin < 0.0 ? 0.0 : root * root;

  double sum = 0.0, squares = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    sum += x[i];
    squares += x[i] * x[i];
  }
  const double mean = sum / n;
  const double v = (squares - n * mean * mean) / (n - 1);
  if (std::fabs(v) < kRoundoff) {
    hostMsgIssue(724, msg724::kMcdConstantRegressor);
    zprocabort(ctx, 9999, 0);
  }

  const double r = V > 0.0 ? 1.0 / V : 0.0;
  double* classical = b->mcdDistances;
  double* robust = b->mcdDistances + n;
  double* weight = b->mcdDistances + 2 * n;
  int32_t flagged = 0;
  for (int32_t i = 0; i < n; ++i) {
    const double u = x[i] - T;
    classical[i] = (x[i] - mean) * (x[i] - mean) / v;
    robust[i] = r * u * u;
    b->orthD2[i] = r == 0.0 && x[i] != T ? u * u : 0.0;
    const bool ordinary = robust[i] <= run->c2 && b->orthD2[i] == 0.0;  // false for a NaN
    weight[i] = ordinary ? 1.0 : 0.0;
    if (!ordinary) ++flagged;
    if (robust[i] > run->q995 || b->orthD2[i] > 0.0) run->bound = 1;
  }
  if (r == 0.0) {
    b->droppedCount = 1.0;
    b->components[0] = 1.0;
  }
  b->leverageCount = flagged;
  run->reweightCount = n - flagged;

  const double s = ctx->colScale[b->columns[0]];
  b->robustEstimate[0] = T * s;
  b->robustEstimate[2] = V;
  b->robustScatter[0] = V * s * s;
  b->determinant = zmissing();
  return 0;
}
