#include "numeric/svd.h"

#include <cmath>
#include <utility>

#include "numeric/constants.h"
#include "numeric/vector_kernels.h"

namespace {

// Magnitudes at most this are "tiny": never divided by.
inline bool tiny(double x) { return std::fabs(x) <= kTinyNormal; }

// Householder reflection of the stride-inc vector x (count k) in place:
// scales by the sum of magnitudes, forms g and h, and returns false when the
// scale is tiny. On true, *g and *h are set
// and x[0] becomes f - g.
bool householder(double* x, int32_t inc, int32_t k, double scale, double* g, double* h) {
  if (tiny(scale)) return false;
  double sum = 0.0;
  for (int32_t r = 0; r < k; ++r) {
    x[r * inc] /= scale;
    sum += x[r * inc] * x[r * inc];
  }
  const double f = x[0];
  *g = f >= 0 ? -std::sqrt(sum) : std::sqrt(sum);
  *h = f * *g - sum;
  x[0] = f - *g;
  return true;
}

void scaleStrided(double* x, int32_t inc, int32_t k, double a) {
  for (int32_t r = 0; r < k; ++r) x[r * inc] *= a;
}

// sqrt(a^2 + b^2) without overflow, 0 when both are tiny.
double hypotGuarded(double a, double b) {
  const double fa = std::fabs(a), fb = std::fabs(b);
  if (fa > fb) return fa * std::sqrt((b / a) * (b / a) + 1);
  if (!tiny(b)) return fb * std::sqrt((a / b) * (a / b) + 1);
  return 0.0;
}

// The rotation that takes (f, h) to (z, 0); the identity when z is tiny.
double givens(double f, double h, double* c, double* sg) {
  const double z = hypotGuarded(f, h);
  if (!tiny(z)) {
    *c = f / z;
    *sg = h / z;
  } else {
    *c = 1.0;
    *sg = 0.0;
  }
  return z;
}

}  // namespace

double zsvdbidiag(int32_t m, int32_t n, double* A, double* V, double* s, double* e) {
  auto a = [&](int32_t i, int32_t j) -> double& { return A[static_cast<int64_t>(i) * n + j]; };
  auto v = [&](int32_t i, int32_t j) -> double& { return V[static_cast<int64_t>(i) * n + j]; };
  double g = 0.0, scale = 0.0, anorm = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    e[i] = scale * g;
    // Column step: annihilate column i below the diagonal.
    const int32_t rows = m - i;
    scale = i < m ? zdasum(&a(i, i), n, rows) : 0.0;
    double h;
    if (i < m && householder(&a(i, i), n, rows, scale, &g, &h)) {
      if (!tiny(h)) {
        for (int32_t j = i + 1; j < n; ++j) {
          const double d = zddotxy(&a(i, i), n, &a(i, j), n, rows);
          zdaxpyxy(&a(i, j), n, &a(i, i), n, rows, d / h);
        }
      }
      scaleStrided(&a(i, i), n, rows, scale);
    } else {
      if (i < m) scaleStrided(&a(i, i), n, rows, 0.0);
      g = 0.0;
    }
    s[i] = scale * g;
    // Row step: annihilate row i right of the superdiagonal.
    const int32_t cols = n - i - 1;
    bool rowDone = false;
    if (i < m && i + 1 < n) {
      scale = zdasum(&a(i, i + 1), 1, cols);
      if (householder(&a(i, i + 1), 1, cols, scale, &g, &h)) {
        rowDone = true;
        if (!tiny(h)) {
          for (int32_t k = i + 1; k < n; ++k) e[k] = a(i, k) / h;
          for (int32_t j = i + 1; j < m; ++j) {
            const double d = zddot(&a(j, i + 1), &a(i, i + 1), cols);
            zdaxpy(&a(j, i + 1), &e[i + 1], cols, d);
          }
        }
        scaleStrided(&a(i, i + 1), 1, cols, scale);
      }
    }
    if (!rowDone) {
      scale = 0.0;
      g = 0.0;
    }
    anorm = std::fmax(anorm, std::fabs(s[i]) + std::fabs(e[i]));
  }
  // Right transformations into V, last to first.
  const int32_t mn = m < n ? m : n;
  for (int32_t i = n - 1; i >= 0; --i) {
    const int32_t l = i + 1;
    const double gi = i + 1 < n ? e[i + 1] : 0.0;
    if (i < mn && !tiny(gi)) {
      const double f = a(i, l);
      for (int32_t j = l; j < n; ++j) {
        if (!tiny(f))
          v(j, i) = (a(i, j) / f) / gi;
        else if (!tiny(gi * f))
          v(j, i) = a(i, j) / (gi * f);
        else
          v(j, i) = 0.0;
      }
      for (int32_t j = l; j < n; ++j) {
        const double d = zddotx(&v(l, j), n, &a(i, l), n - l);
        zdaxpyxy(&v(l, j), n, &v(l, i), n, n - l, d);
      }
    }
    // Also for i >= m, so that V never keeps what the caller left in it.
    for (int32_t j = l; j < n; ++j) v(i, j) = v(j, i) = 0.0;
    v(i, i) = 1.0;
  }
  // Left transformations into A, last to first.
  for (int32_t i = mn - 1; i >= 0; --i) {
    const int32_t l = i + 1;
    const double gi = s[i];
    for (int32_t j = l; j < n; ++j) a(i, j) = 0.0;
    if (tiny(gi)) {
      for (int32_t r = i; r < m; ++r) a(r, i) = 0.0;
    } else {
      for (int32_t j = l; j < mn; ++j) {
        const double d = zddotxy(&a(l, i), n, &a(l, j), n, m - l);
        double f;
        if (!tiny(a(i, i)))
          f = (d / a(i, i)) / gi;
        else if (!tiny(gi * a(i, i)))
          f = d / (gi * a(i, i));
        else
          f = 0.0;
        zdaxpyxy(&a(i, j), n, &a(i, i), n, m - i, f);
      }
      for (int32_t r = i; r < m; ++r) a(r, i) /= gi;
    }
    a(i, i) = a(i, i) + 1;
  }
  return anorm;
}

int32_t zsvdqr(int32_t m, int32_t n, double* A, double* V, double* s, double* e, double anorm) {
  auto col = [n](double* M, int32_t j) { return M + j; };  // column j, stride n
  const double tol = static_cast<double>(m > n ? m : n) * kRoundoff * anorm;
  for (int32_t k = n - 1; k >= 0; --k) {
    for (int32_t its = 0;; ++its) {
      // Split: find l with e(l) negligible, or s(l-1) negligible (then cancel
      // e(l)). l = 0 always splits, whatever the tolerance (a NaN included).
      int32_t l = k;
      bool cancel = false;
      for (; l > 0; --l) {
        if (std::fabs(e[l]) <= tol) break;
        if (std::fabs(s[l - 1]) <= tol) {
          cancel = true;
          break;
        }
      }
      if (cancel) {
        double c = 0.0, sg = 1.0;
        for (int32_t i = l; i <= k; ++i) {
          const double f = sg * e[i];
          e[i] = c * e[i];
          if (std::fabs(f) <= tol) break;
          const double g = s[i];
          double h;
          if (std::fabs(f) > std::fabs(g)) {
            h = std::fabs(f) * std::sqrt((g / f) * (g / f) + 1);
          } else {
            if (tiny(g)) return -1 - k;
            h = std::fabs(g) * std::sqrt((f / g) * (f / g) + 1);
          }
          if (h == 0) return -1 - k;
          s[i] = h;
          c = g / h;
          sg = -f / h;
          zplanerot(col(A, l - 1), n, col(A, i), n, m, c, sg);
        }
      }
      double z = s[k];
      if (l == k) {
        if (z < 0) {
          s[k] = -z;
          for (int32_t r = 0; r < n; ++r) V[static_cast<int64_t>(r) * n + k] = -V[static_cast<int64_t>(r) * n + k];
        }
        break;
      }
      if (its == 50) return -1 - k;
      // Shift from the trailing 2 by 2 minor.
      double x = s[l];
      double y = s[k - 1];
      double g = e[k - 1];
      double h = e[k];
      double f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2 * h * y);
      double fr;
      if (std::fabs(f) <= 1) {
        const double r = std::sqrt(f * f + 1);
        fr = f < 0 ? f - r : f + r;
      } else {
        fr = f + f * std::sqrt(1 / (f * f) + 1);
      }
      f = ((x - z) * (x + z) + h * (y / fr - h)) / x;
      // QR sweep.
      double c = 1.0, sg = 1.0;
      for (int32_t j = l; j < k; ++j) {
        const int32_t i = j + 1;
        g = e[i];
        y = s[i];
        h = sg * g;
        g = c * g;
        z = givens(f, h, &c, &sg);
        e[j] = z;
        f = x * c + g * sg;
        g = g * c - x * sg;
        h = y * sg;
        y = y * c;
        zplanerot(col(V, j), n, col(V, i), n, n, c, sg);
        z = givens(f, h, &c, &sg);
        s[j] = z;
        f = c * g + sg * y;
        x = c * y - sg * g;
        zplanerot(col(A, j), n, col(A, i), n, m, c, sg);
      }
      e[l] = 0.0;
      e[k] = f;
      s[k] = x;
    }
  }
  return zdamax(e, n) > std::sqrt(tol) ? 1 : 0;
}

void zsvdfinish(int32_t m, int32_t n, double* A, double* V, double* s) {
  const double clean = static_cast<double>(n) * 1.110223024625157e-14;
  constexpr double kSignTie = kSqrtRoundoff;
  auto a = [&](int32_t i, int32_t j) -> double& { return A[static_cast<int64_t>(i) * n + j]; };
  auto v = [&](int32_t i, int32_t j) -> double& { return V[static_cast<int64_t>(i) * n + j]; };
  for (int32_t k = 0; k < n; ++k) {
    double t = 0.0;
    for (int32_t r = 0; r < m; ++r) {
      if (std::fabs(a(r, k)) <= clean) a(r, k) = 0.0;
      t += a(r, k);
    }
    for (int32_t r = 0; r < n; ++r) {
      if (std::fabs(v(r, k)) <= clean) v(r, k) = 0.0;
      t += v(r, k);
    }
    if (std::fabs(t) < kSignTie) {
      // Near-cancelling sum: the entry of clearly largest magnitude decides.
      double pick = 0.0;
      for (int32_t r = 0; r < m; ++r)
        if (std::fabs(a(r, k)) > std::fabs(pick) + kSignTie) pick = a(r, k);
      for (int32_t r = 0; r < n; ++r)
        if (std::fabs(v(r, k)) > std::fabs(pick) + kSignTie) pick = v(r, k);
      t = pick;
    }
    if (t < 0) {
      for (int32_t r = 0; r < m; ++r) a(r, k) = -a(r, k);
      for (int32_t r = 0; r < n; ++r) v(r, k) = -v(r, k);
    }
  }
  // Selection sort, descending; the first of equal largest values is taken.
  for (int32_t i = 0; i + 1 < n; ++i) {
    int32_t best = -1;
    double top = s[i];
    for (int32_t j = i + 1; j < n; ++j)
      if (s[j] > top) top = s[j], best = j;
    if (best < 0) continue;
    std::swap(s[i], s[best]);
    for (int32_t r = 0; r < m; ++r) std::swap(a(r, i), a(r, best));
    for (int32_t r = 0; r < n; ++r) std::swap(v(r, i), v(r, best));
  }
}

int32_t zsvd(int32_t m, int32_t n, double* A, double* V, double* s, double* e) {
  const double anorm = zsvdbidiag(m, n, A, V, s, e);
  const int32_t status = zsvdqr(m, n, A, V, s, e, anorm);
  if (status != 0) return status;
  zsvdfinish(m, n, A, V, s);
  return 0;
}
