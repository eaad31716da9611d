/*
 * Integrates by repeatedly halving the subinterval with the largest error estimate until the total
 * error meets the tolerance. zqadapt keeps the subintervals as records in work and running totals
 * of integral and error, and calls zqk15 on each new half. zqk15 evaluates the integrand through
 * evalNode, which applies the change of variable. The bounds in a record are in the transformed
 * variable, while lo and hi fix the map and are inherited by both halves. A resumed call picks up
 * the same records and totals.
 */
#include "numeric/quadrature.h"

#include <cmath>

const double kQk15Nodes[8] = {0.991455371120812639206854697526329, 0.949107912342758524526189684047851,
                              0.864864423359769072789712788640926, 0.741531185599394439863864773280788,
                              0.586087235467691130294144845693013, 0.405845151377397166906606412076961,
                              0.207784955007898467600689403773245, 0.000000000000000000000000000000000};
const double kQk15KronrodWeights[8] = {
    0.022935322010529224963732008058970, 0.063092092629978553290700663189204,
    0.104790010322250183839876322541518, 0.140653259715525918745189590510238,
    0.169004726639267902826583426598550, 0.190350578064785409913256402421014,
    0.204432940075298892414161999234649, 0.209482141084727828012999174891714};
const double kQk15GaussWeights[4] = {0.129484966168869693270611432679082, 0.279705391489276667901467771423780,
                                     0.381830050505118944950369775488975, 0.417959183673469387755102040816327};

namespace {

constexpr double kEpsFloor = 5.551115123125785e-15;  // 50 times the unit roundoff
constexpr double kTolFloor = 2.2250738585072014e-306;
constexpr int kRecord = 6;
enum Field { kLower = 0, kUpper = 1, kError = 2, kIntegral = 3, kLo = 4, kHi = 5 };

struct Node {
  double g;  // transformed value
  double raw;
};

// x = hi - L u^2 (3 + 2u) maps [lo, hi] onto itself with zero slope at both
// ends; off the open interval (rounding at the ends) the centre is used.
Node evalNode(ZIntegrand f, void* context, double num, double c, double lo, double hi, double len) {
  // u runs from -1 at lo to 0 at hi. At u = -0.5, x is the midpoint and the factor dx/dt = -6u(u +
  // 1) is 1.5.
  const double u = num / len;
  double x = hi - ((len * u) * u) * (3 + u + u);
  // Needs lo < hi; with the ends reversed this test would replace each x by c.
  if (x >= hi || x <= lo) x = c;
  const double raw = f(x, context);
  return {(u * -6) * (u + 1) * raw, raw};
}

double tolerance(double eps, double result) {
  return std::fmax(kTolFloor, std::fmax(eps, kEpsFloor) * std::fabs(result));
}

}  // namespace

void zqk15(ZIntegrand f, void* context, double a, double b, double lo, double hi, double* result,
           double* abserr, double* resabs, double* resasc, double* fmin, double* fmax, double* scratch) {
  const double h = (b - a) * 0.5;
  const double c = a + h;
  const double len = hi - lo;
  double* fv1 = scratch;      // values at c - h xi
  double* fv2 = scratch + 7;  // values at c + h xi
  const Node centre = evalNode(f, context, c - hi, c, lo, hi, len);
  double lowest = centre.raw, highest = centre.raw;
  const double fc = centre.g;
  double resg = fc * kQk15GaussWeights[3];
  double resk = fc * kQk15KronrodWeights[7];
  double rabs = std::fabs(resk);
  auto pair = [&](int j) {
    const double hx = h * kQk15Nodes[j];
    const Node n1 = evalNode(f, context, (c - hi) - hx, c, lo, hi, len);
    const Node n2 = evalNode(f, context, (c - hi) + hx, c, lo, hi, len);
    lowest = std::fmin(lowest, std::fmin(n1.raw, n2.raw));
    highest = std::fmax(highest, std::fmax(n1.raw, n2.raw));
    fv1[j] = n1.g;
    fv2[j] = n2.g;
    return n1.g + n2.g;
  };
  // The Gauss abscissae are the odd-numbered Kronrod ones.
  for (int j = 1; j < 7; j += 2) {
    const double fsum = pair(j);
    resg += kQk15GaussWeights[j / 2] * fsum;
    resk += kQk15KronrodWeights[j] * fsum;
    rabs += kQk15KronrodWeights[j] * (std::fabs(fv1[j]) + std::fabs(fv2[j]));
  }
  for (int j = 0; j < 7; j += 2) {
    const double fsum = pair(j);
    resk += kQk15KronrodWeights[j] * fsum;
    rabs += kQk15KronrodWeights[j] * (std::fabs(fv1[j]) + std::fabs(fv2[j]));
  }
  const double reskh = resk * 0.5;
  // Approximates the integral of |g - mean|, the scale against which the Gauss-Kronrod difference
  // is judged.
  double rasc = kQk15KronrodWeights[7] * std::fabs(fc - reskh);
  for (int j = 0; j < 7; ++j)
    rasc += kQk15KronrodWeights[j] * (std::fabs(fv1[j] - reskh) + std::fabs(fv2[j] - reskh));
  *result = resk * h;
  rabs *= std::fabs(h);
  rasc *= std::fabs(h);
  double err = std::fabs((resk - resg) * h);
  if (rasc != 0 && err != 0) {
    // The power 1.5 shrinks small differences and the cap limits large ones. With rasc = 1, a
    // difference of 1e-8 gives (2e-6)^1.5 = 2.8e-9, and 0.005 or more gives 1.
    const double v = 200 * err / rasc;
    err = rasc * std::fmin(1.0, v * std::sqrt(v));
  }
  // Below this bound kEpsFloor * rabs would fall under the smallest normal double.
  if (rabs > 4.0083367200179436e-294) err = std::fmax(kEpsFloor * rabs, err);
  *abserr = err;
  *resabs = rabs;
  *resasc = rasc;
  *fmin = lowest;
  *fmax = highest;
}

int32_t zqadapt(ZIntegrand f, void* context, double a, double b, double eps, double* result, double* abserr,
                int32_t* count, int32_t resume, double* work, int32_t limit, double* fmin, double* fmax,
                int32_t* neval) {
  if (a == b) {
    *result = 0.0;
    *abserr = 0.0;
    *count = 0;
    *neval = 1;
    *fmin = *fmax = f(a, context);
    return 0;
  }
  if (!resume) *neval = 0;
  if (eps < 0 || *count < 0 || *count >= limit) {
    *neval = 0;
    return 7;
  }
  // The scratch area's place depends on limit, so a resumed call must pass the same work and
  // limit.
  double* scratch = work + kRecord * limit;
  // The two spare scratch doubles keep the first record's resabs for a resumed call.
  double* firstResabs = scratch + 14;
  auto rec = [&](int32_t k) { return work + kRecord * k; };
  int32_t n = *count;
  double res, err, lowest, highest, s;
  int32_t evals;
  if (resume) {
    res = *result;
    err = *abserr;
    lowest = *fmin;
    highest = *fmax;
    evals = *neval;
    s = *firstResabs;
    // Settled under the former tolerance: active again under the new one.
    for (int32_t k = 0; k <= n && k < limit; ++k) rec(k)[kError] = std::fabs(rec(k)[kError]);
  } else {
    // Even a single interval starts as two halves, both under the map of the whole [a, b].
    if (n == 1) {
      const double m = (b - a) * 0.5 + a;
      double* r0 = rec(0);
      double* r1 = rec(1);
      r0[kLower] = a, r0[kUpper] = m, r0[kLo] = a, r0[kHi] = b;
      r1[kLower] = m, r1[kUpper] = b, r1[kLo] = a, r1[kHi] = b;
      n = 2;
    } else {
      if (n == 0 || rec(0)[kLower] != a || rec(n)[kLower] != b) {
        *neval = 0;
        return 8;
      }
      // Each given subinterval gets a map of its own, so the integrand is not evaluated at the
      // inner breakpoints either.
      for (int32_t k = 0; k < n; ++k) {
        double* r = rec(k);
        r[kUpper] = rec(k + 1)[kLower];
        r[kLo] = r[kLower];
        r[kHi] = r[kUpper];
      }
    }
    res = err = lowest = highest = s = 0.0;
    evals = 0;
    for (int32_t k = 0; k < n; ++k) {
      double* r = rec(k);
      double rk, ek, rabs, rasc, lo, hi;
      zqk15(f, context, r[kLower], r[kUpper], r[kLo], r[kHi], &rk, &ek, &rabs, &rasc, &lo, &hi, scratch);
      evals += 15;
      r[kIntegral] = rk;
      r[kError] = ek;
      if (k == 0) {
        res = rk, err = ek, lowest = lo, highest = hi, s = rabs;
      } else {
        res += rk, err += ek;
        lowest = std::fmin(lowest, lo);
        highest = std::fmax(highest, hi);
      }
    }
    *firstResabs = s;
    // Unused slots must show no error, since the search below can cover a slot that was counted
    // but not filled.
    for (int32_t k = n; k < limit; ++k) rec(k)[kError] = 0.0;
  }
  auto finish = [&](int32_t status) {
    *result = res;
    *abserr = err;
    *count = n;
    *fmin = lowest;
    *fmax = highest;
    *neval = evals;
    return status;
  };
  int smallChanges = 0;
  for (;;) {
    // When the result nearly cancels against the first record's absolute integral, a relative test
    // is out of reach, so an error below eps itself is accepted.
    if (err < eps && std::fabs(res) <= 1.110223024625157e-14 * s) break;
    const double tol = tolerance(eps, res);
    if (err <= tol) break;
    // A slot is used up on each pass, even one that only settles a subinterval; this also bounds
    // the loop.
    ++n;
    if (n == limit) return finish(5);
    // Largest error among the records in use; record 0 when none is positive.
    int32_t j = 0;
    double largest = 0.0;
    for (int32_t k = 0; k < n; ++k)
      if (rec(k)[kError] > largest) largest = rec(k)[kError], j = k;
    double* r = rec(j);
    const double lower = r[kLower], upper = r[kUpper];
    const double m = (upper - lower) * 0.5 + lower;
    // True when both ends agree with the midpoint to about 1e-14 relative, so halving would no
    // longer separate the nodes.
    if (std::fmax(std::fabs(lower), std::fabs(upper)) <= (std::fabs(m) + kTolFloor) * 1.000000000000011) {
      if (r[kError] >= tol) return finish(6);
      r[kError] = 0.0;  // settled; its share stays in the totals
      continue;
    }
    double r1, e1, r2, e2, rabs, rasc, lo, hi;
    zqk15(f, context, lower, m, r[kLo], r[kHi], &r1, &e1, &rabs, &rasc, &lo, &hi, scratch);
    lowest = std::fmin(lowest, lo);
    highest = std::fmax(highest, hi);
    zqk15(f, context, m, upper, r[kLo], r[kHi], &r2, &e2, &rabs, &rasc, &lo, &hi, scratch);
    lowest = std::fmin(lowest, lo);
    highest = std::fmax(highest, hi);
    evals += 30;
    // A half whose error is below its share of tol, by length, is retired by a negative sign: with
    // tol = 1e-6 on [0, 1], a piece of length 0.25 retires below 2.5e-7. The search then passes
    // over it, and the totals use the magnitude.
    if (e1 < tol * (m - lower) / (b - a)) e1 = -e1;
    if (e2 < tol * (upper - m) / (b - a)) e2 = -e2;
    const double oldE = r[kError], oldR = r[kIntegral];
    r[kUpper] = m, r[kError] = e1, r[kIntegral] = r1;
    double* nr = rec(n);
    nr[kLower] = m, nr[kUpper] = upper, nr[kError] = e2, nr[kIntegral] = r2;
    nr[kLo] = r[kLo], nr[kHi] = r[kHi];
    const double delta = (std::fabs(e1) - std::fabs(oldE)) + std::fabs(e2);
    err = err + delta;
    // The small change is formed first, so less of it is lost when added to the total.
    res = ((r1 - oldR) + r2) + res;
    // Counts halvings that moved the error by less than 0.1 percent, consecutive or not; the
    // eleventh stops the run.
    if (std::fabs(delta) < 0.001 * std::fabs(oldE) && ++smallChanges > 10) return finish(4);
  }
  // Status 1 means only the absolute bound eps holds, 2 only the relative one, 3 neither. With eps
  // = 1e-6, res = 100 and err = 5e-5, rr is 1e-4 and the status 2. Status 3 can arise because
  // tolerance has floors: eps = 0 with a tiny positive err.
  const double rr = eps * std::fabs(res);
  int32_t status = 0;
  if (err > eps && err > rr)
    status = 3;
  else if (err < rr && err > eps)
    status = 2;
  else if (err > rr && err < eps)
    status = 1;
  return finish(status);
}
