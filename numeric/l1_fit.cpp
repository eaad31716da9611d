// The least absolute residuals fit by descent along the edges of the
// objective: the optimum is a vertex where p independent rows fit exactly,
// and the objective is convex and piecewise linear along every edge.
#include "numeric/l1_fit.h"

#include <algorithm>
#include <cmath>

namespace {

// A residual this small against the row's own magnitude counts as 0.
constexpr double kZeroRel = 1e-12;
// A descent rate above -kRateTol is no descent.
constexpr double kRateTol = 1e-10;
constexpr double kIndependent = 1e-9;

double dot(const double* a, const double* b, int32_t p) {
  double s = 0.0;
  for (int32_t j = 0; j < p; ++j) s += a[j] * b[j];
  return s;
}

// p independent rows by Gram-Schmidt in row order; false when there are
// fewer. q: p x p scratch.
bool firstBasis(int32_t n, int32_t p, const double* X, int32_t ldx, int32_t* basis, double* q, double* v) {
  int32_t found = 0;
  for (int32_t i = 0; i < n && found < p; ++i) {
    const double* x = X + static_cast<int64_t>(i) * ldx;
    for (int32_t j = 0; j < p; ++j) v[j] = x[j];
    for (int32_t k = 0; k < found; ++k) {
      const double c = dot(v, q + static_cast<int64_t>(k) * p, p);
      for (int32_t j = 0; j < p; ++j) v[j] -= c * q[static_cast<int64_t>(k) * p + j];
    }
    const double len = std::sqrt(dot(v, v, p)), size = std::sqrt(dot(x, x, p));
    if (!(len > kIndependent * size) || !(len > 0.0)) continue;
    for (int32_t j = 0; j < p; ++j) q[static_cast<int64_t>(found) * p + j] = v[j] / len;
    basis[found++] = i;
  }
  return found == p;
}

// inv = A^-1 by Gauss-Jordan elimination with partial pivoting; A (p x p,
// row-major) is overwritten. False for a singular A.
bool invert(int32_t p, double* a, double* inv) {
  for (int32_t i = 0; i < p; ++i)
    for (int32_t j = 0; j < p; ++j) inv[static_cast<int64_t>(i) * p + j] = i == j ? 1.0 : 0.0;
  for (int32_t c = 0; c < p; ++c) {
    int32_t piv = c;
    for (int32_t i = c + 1; i < p; ++i)
      if (std::fabs(a[static_cast<int64_t>(i) * p + c]) > std::fabs(a[static_cast<int64_t>(piv) * p + c])) piv = i;
    const double d = a[static_cast<int64_t>(piv) * p + c];
    if (!(std::fabs(d) > 0.0) || !std::isfinite(d)) return false;
    if (piv != c)
      for (int32_t j = 0; j < p; ++j) {
        std::swap(a[static_cast<int64_t>(piv) * p + j], a[static_cast<int64_t>(c) * p + j]);
        std::swap(inv[static_cast<int64_t>(piv) * p + j], inv[static_cast<int64_t>(c) * p + j]);
      }
    for (int32_t j = 0; j < p; ++j) {
      a[static_cast<int64_t>(c) * p + j] /= d;
      inv[static_cast<int64_t>(c) * p + j] /= d;
    }
    for (int32_t i = 0; i < p; ++i) {
      if (i == c) continue;
      const double f = a[static_cast<int64_t>(i) * p + c];
      if (f == 0.0) continue;
      for (int32_t j = 0; j < p; ++j) {
        a[static_cast<int64_t>(i) * p + j] -= f * a[static_cast<int64_t>(c) * p + j];
        inv[static_cast<int64_t>(i) * p + j] -= f * inv[static_cast<int64_t>(c) * p + j];
      }
    }
  }
  return true;
}

}  // namespace

int64_t zl1fitwork(int32_t n, int32_t p) { return 3 * static_cast<int64_t>(p) * p + 3 * static_cast<int64_t>(n) + 2 * p; }
int64_t zl1fitiwork(int32_t n, int32_t p) { return static_cast<int64_t>(p) + 2 * static_cast<int64_t>(n); }

int32_t zl1fit(int32_t n, int32_t p, const double* X, int32_t ldx, const double* y, double* b, double* r,
               double* work, int32_t* iwork) {
  const int64_t pp = static_cast<int64_t>(p) * p;
  double* xb = work;        // p x p: the basis rows, then scratch
  double* inv = xb + pp;    // p x p: their inverse; column k moves basis row k alone
  double* q = inv + pp;     // p x p: first basis scratch
  double* sgn = q + pp;     // p: sum of sign(r_i) x_i over the rows off the vertex
  double* v = sgn + p;      // p
  double* a = v + p;        // n: rate of each residual along the edge
  double* t = a + n;        // n: break points
  double* w = t + n;        // n: their weights
  int32_t* basis = iwork;   // p
  int32_t* order = basis + p;     // n
  int32_t* inBasis = order + n;   // n
  if (p <= 0 || n < p) return -1;
  if (!firstBasis(n, p, X, ldx, basis, q, v)) return -1;

  const int64_t maxIter = 50 * static_cast<int64_t>(n) + 100;
  for (int64_t iter = 0; iter < maxIter; ++iter) {
    std::fill(inBasis, inBasis + n, 0);
    for (int32_t k = 0; k < p; ++k) {
      inBasis[basis[k]] = 1;
      for (int32_t j = 0; j < p; ++j) xb[static_cast<int64_t>(k) * p + j] = X[static_cast<int64_t>(basis[k]) * ldx + j];
    }
    if (!invert(p, xb, inv)) return -1;
    for (int32_t j = 0; j < p; ++j) {
      double s = 0.0;
      for (int32_t k = 0; k < p; ++k) s += inv[static_cast<int64_t>(j) * p + k] * y[basis[k]];
      b[j] = s;
    }
    std::fill(sgn, sgn + p, 0.0);
    for (int32_t i = 0; i < n; ++i) {
      const double* x = X + static_cast<int64_t>(i) * ldx;
      double fit = 0.0, size = std::fabs(y[i]);
      for (int32_t j = 0; j < p; ++j) {
        fit += x[j] * b[j];
        size += std::fabs(x[j] * b[j]);
      }
      r[i] = y[i] - fit;
      if (inBasis[i] || std::fabs(r[i]) <= kZeroRel * size) {
        if (inBasis[i]) r[i] = 0.0;
        inBasis[i] = inBasis[i] ? 1 : 2;  // 2: off the vertex's rows but fitted exactly
        continue;
      }
      const double s = r[i] > 0 ? 1.0 : -1.0;
      for (int32_t j = 0; j < p; ++j) sgn[j] += s * x[j];
    }

    // The steepest edge: moving basis row k's fit by sigma per unit.
    int32_t best = -1;
    double bestRate = -kRateTol, bestSigma = 0.0;
    for (int32_t k = 0; k < p; ++k) {
      for (int32_t j = 0; j < p; ++j) v[j] = inv[static_cast<int64_t>(j) * p + k];
      const double g = dot(sgn, v, p);
      double exact = 0.0;
      for (int32_t i = 0; i < n; ++i)
        if (inBasis[i] == 2) exact += std::fabs(dot(X + static_cast<int64_t>(i) * ldx, v, p));
      for (const double sigma : {1.0, -1.0}) {
        // The objective's slope along the edge, relative to its terms.
        const double rate = (1.0 - sigma * g + exact) / (1.0 + std::fabs(g) + exact);
        if (rate < bestRate) {
          bestRate = rate;
          best = k;
          bestSigma = sigma;
        }
      }
    }
    if (best < 0) return 0;

    // The lowest point on the edge: the weighted median of the break points.
    for (int32_t j = 0; j < p; ++j) v[j] = bestSigma * inv[static_cast<int64_t>(j) * p + best];
    int32_t m = 0;
    double total = 0.0;
    for (int32_t i = 0; i < n; ++i) {
      a[i] = dot(X + static_cast<int64_t>(i) * ldx, v, p);
      if (inBasis[i] == 1 && i != basis[best]) continue;
      if (a[i] == 0.0) continue;
      t[i] = i == basis[best] ? 0.0 : r[i] / a[i];
      w[i] = std::fabs(a[i]);
      total += w[i];
      order[m++] = i;
    }
    std::sort(order, order + m, [&](int32_t x, int32_t z) { return t[x] < t[z] || (t[x] == t[z] && x < z); });
    double cum = 0.0;
    int32_t enter = -1;
    for (int32_t k = 0; k < m; ++k) {
      cum += w[order[k]];
      if (cum >= 0.5 * total) {
        enter = order[k];
        break;
      }
    }
    if (enter < 0 || enter == basis[best] || !(t[enter] > 0.0)) return 0;
    basis[best] = enter;
  }
  return -2;
}
