// Scale consistency constants by adaptive quadrature under the normal density.
#include "numeric/scale_constants.h"

#include <cmath>

#include "host/kernel.h"
#include "host/msg_ids.h"
#include "numeric/constants.h"
#include "numeric/elementary.h"
#include "numeric/quadrature.h"

namespace {

constexpr int32_t kRecordLimit = 500;
// (6 * 500 + 16) * 8 = 24128, so a new record limit needs a new byte count in the header, or the
// build stops.
static_assert(kEconstWorkBytes == (6 * kRecordLimit + 16) * 8);

// phi(x) g(x).
double integrand(double x, void* fn) {
  const EconstFn* f = static_cast<const EconstFn*>(fn);
  const double phi = kInvSqrt2Pi * zexp(-x * x / 2.0);
  return phi * f->g(x, f->arg);
}

// One integral of g over [0, 10]; false when the quadrature failed.
bool integrate(const EconstFn& g, double* work, double* result) {
  double abserr = 0, fmin = 0, fmax = 0;
  int32_t count = 1, neval = 0;
  // The integrand takes its context as void*, hence the const_cast; it only reads the functions
  // through it.
  const int32_t status = zqadapt(integrand, const_cast<EconstFn*>(&g), 0.0, 10.0, 1e-10, result, &abserr,
                                 &count, 0, work, kRecordLimit, &fmin, &fmax, &neval);
  // Codes 1 to 3 pass as well, and their result is used as it stands.
  return status <= 3;
}

}  // namespace

int32_t zeconst(const EconstTable& t, double* work, EconstValues* out) {
  if (t.psiSq.g) {
    double r1 = 0, r2 = 0;
    if (!integrate(t.psiSq, work, &r1) || !integrate(t.dpsi, work, &r2)) {
      hostMsgIssue(724, msg724::kLambdaIntegrationFailed);
      return -1;
    }
    // Both integrals cover half the line, so the factor 2 cancels in the ratio.
    out->lambda = r1 / r2;
  }
  if (t.chi.g) {
    double r = 0;
    if (!integrate(t.chi, work, &r)) {
      hostMsgIssue(724, msg724::kScaleIntegrationFailed);
      return -1;
    }
    out->beta = 2.0 * r;
  }
  if (t.xPsi.g) {
    double r8 = 0, r9 = 0;
    // The tests run left to right: r9 is compared only once its integral has succeeded, which
    // keeps a vanishing divisor out of the efficiency.
    if (!integrate(t.xPsi, work, &r8) || !integrate(t.psiSqEff, work, &r9) || r9 < kRoundoff) {
      hostMsgIssue(724, msg724::kEffIntegrationFailed);
      return -1;
    }
    // (2 r8)^2 / (2 r9) leaves a single factor 2.
    out->efficiency = 2.0 * r8 * r8 / r9;
  }
  return 0;
}
