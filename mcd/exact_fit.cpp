// Regressors on a hyperplane (a zero classical standard deviation): each
// observation's distance from the hyperplane through the classical means
// normal to the smallest eigen-direction, and the location and scatter of
// the observations on it.
#include <cmath>

#include "frame/method_blocks.h"
#include "frame/proc_ctx.h"
#include "host/kernel.h"
#include "host/msg_ids.h"
#include "mcd/kernels.h"
#include "mcd/mcd_run.h"
#include "numeric/constants.h"
#include "numeric/packed_size.h"

namespace {

constexpr double kOnPlane = 0.0000001;


}  // namespace

int32_t zmcdexactfit(McdRun* run) {
  McdBlock* b = run->b;
  const int32_t n = run->n, p = run->p;
  double* scatter = b->robustEstimate + 2 * p;
  zmcdwarn(run, msg724::kMcdZeroVariance);
  double* Z = b->eigenMatrixWork + p;
  if (zmcdeigen(b, scatter, Z) != 0) return -3;

  double* a = b->mcdDistances + n;
  double* weight = b->mcdDistances + 2 * n;
  zhypdist(n, p, b->data, Z, b->classicalMeans, a);

  double* means = run->sums;
  zdset(0.0, means, p);
  zdset(0.0, scatter, static_cast<int32_t>(zpacksize(p)));
  int32_t c = 0;
  for (int32_t i = 0; i < n; ++i) {
    // The unsquared distance against the squared cutoff, as the flags of
    // this path are defined.
    weight[i] = a[i] <= run->c2 ? 1.0 : 0.0;
    if (a[i] < kOnPlane) {
      zsscpupd(p, b->data + static_cast<int64_t>(i) * p, means, scatter);
      ++c;
    }
  }
  if (c == 0) {
    hostMsgIssue(724, msg724::kMcdNoneOnHyperplane);
    hostStepEnd(9999, 0);
  }

  const double g = c == 1 ? 0.0 : 1.0 / (c - 1);
  for (int32_t j = 0; j < p; ++j) {
    const double sj = means[j];
    means[j] = sj / c;
    for (int32_t k = 0; k <= j; ++k) scatter[zpacksize(j) + k] = (scatter[zpacksize(j) + k] - means[k] * sj) * g;
  }
  const double floor = c == 1 ? kRoundoff : (c < 1000 ? c : 1000) * kRoundoff;
  for (int32_t j = 0; j < p; ++j)
    if (scatter[zpacksize(j) + j] < floor) scatter[zpacksize(j) + j] = 0.0;
  for (int32_t j = 0; j < p; ++j)
    for (int32_t k = 0; k < j; ++k)
      if (scatter[zpacksize(j) + j] == 0.0 || scatter[zpacksize(k) + k] == 0.0) scatter[zpacksize(j) + k] = 0.0;

  int32_t zeros = 0;
  for (int32_t i = 0; i < n; ++i)
    if (weight[i] == 0.0) ++zeros;
  b->leverageCount = zeros;
  run->reweightCount = 0;
  return -4;
}
