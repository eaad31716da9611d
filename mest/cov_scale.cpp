/*
 * Takes estimates and their packed covariance from standardised design columns back to the units
 * of the data. In both functions the intercept's correction uses slopes still on the standardised
 * scale; dividing these first would apply the scales twice.
 */
#include "mest/cov_scale.h"

#include <cmath>

#include "frame/proc_ctx.h"
#include "numeric/packed_size.h"

void zestdatascale(const ProcCtx* ctx, int32_t p, double* b, const char* status) {
  const double* mean = ctx->colLocation;
  const double* scale = ctx->colScale;
  if (!ctx->noInt) {
    double shift = 0.0;
    for (int32_t j = 1; j < p; ++j)
      if (!status || status[j] != '*') shift += b[j] * mean[j] / scale[j];
    b[0] = b[0] - shift;
  }
  for (int32_t j = 1; j < p; ++j) b[j] = b[j] / scale[j];
}

// Column j >= 1 was standardised as z_j = (x_j - m_j) / s_j (without an
// intercept, z_j = x_j / s_j), so b_j = beta_j / s_j and, with an intercept,
// b_0 = beta_0 - sum_j (m_j / s_j) beta_j.
bool zcovdatascale(const ProcCtx* ctx, int32_t p, double* cov, const char* status, double* se, double* u) {
  const double* mean = ctx->colLocation;
  const double* scale = ctx->colScale;
  auto c = [&](int32_t j, int32_t k) -> double& { return j >= k ? cov[zpacksize(j) + k] : cov[zpacksize(k) + j]; };
  // Cleared first so that these pivots add nothing to the intercept sums below.
  for (int32_t j = 0; j < p; ++j)
    for (int32_t k = 0; k <= j; ++k)
      if (status[j] != '1' || status[k] != '1') c(j, k) = 0.0;
  bool valid = true;
  for (int32_t j = 0; j < p; ++j) {
    const double d = c(j, j);
    // Written as a negation so that a NaN also counts as invalid.
    if (status[j] == '1' && !(d >= 0)) valid = false;
    se[j] = status[j] == '1' && d >= 0 ? std::sqrt(d) : 0.0;
    if (j > 0 || ctx->noInt) se[j] = se[j] / scale[j];
  }
  if (!ctx->noInt && p > 0) {
    // u is the covariance of the new intercept with each standardised estimate. With mean/scale 2,
    // variances 1 and covariance 0.5, u = (0, -1.5) and v = 0 + 3 = 3.
    for (int32_t k = 0; k < p; ++k) {
      double s = c(0, k);
      for (int32_t j = 1; j < p; ++j) s -= mean[j] / scale[j] * c(j, k);
      u[k] = s;
    }
    double v = u[0];
    for (int32_t k = 1; k < p; ++k) v -= mean[k] / scale[k] * u[k];
    c(0, 0) = v;
    for (int32_t k = 1; k < p; ++k) c(k, 0) = u[k] / scale[k];
    if (status[0] == '1') {
      if (!(v >= 0)) valid = false;
      se[0] = v >= 0 ? std::sqrt(v) : 0.0;
    }
  }
  for (int32_t j = 1; j < p; ++j)
    for (int32_t k = ctx->noInt ? 0 : 1; k <= j; ++k) c(j, k) = c(j, k) / scale[j] / scale[k];
  return valid;
}
