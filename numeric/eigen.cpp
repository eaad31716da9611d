/*
 * Finds the eigenvalues, and on request the eigenvectors, of a symmetric matrix in two stages that
 * share Z, d and e. ztred2 removes off-diagonal elements from the last row up by Householder
 * reflections, keeps their vectors in Z, then multiplies the reflections together there from the
 * first row down. ztql2 must run next on those arrays: it drives the off-diagonal to zero by
 * shifted QL rotations, applies them to the rows of Z, and sorts.
 */
#include "numeric/eigen.h"

#include <cmath>
#include <utility>

#include "numeric/constants.h"
#include "numeric/vector_kernels.h"

namespace {
constexpr double kTolerance = kRoundoff;
constexpr int kMaxIterations = 50;
}  // namespace

void ztred2(int32_t n, double* Z, double* d, double* e) {
  auto z = [&](int32_t r, int32_t c) -> double& { return Z[static_cast<int64_t>(r) * n + c]; };
  for (int32_t i = n - 1; i >= 1; --i) {
    double h = 0.0;
    const double scale = i < 2 ? 0.0 : zdasum(&z(0, i), n, i);
    // Nothing to eliminate; d[i] = 0 tells the accumulation below to skip this row.
    if (scale == 0.0) {
      e[i] = z(i - 1, i);
      d[i] = 0.0;
      continue;
    }
    for (int32_t k = 0; k < i; ++k) {
      z(k, i) /= scale;
      h += z(k, i) * z(k, i);
    }
    double f = z(i - 1, i);
    // g takes the sign opposite to f so that f - g cannot cancel. For the column (3, 4), scale is
    // 7, f = 4/7, g = -5/7, h becomes 45/49 and e[i] = -5.
    const double g = f >= 0.0 ? -std::sqrt(h) : std::sqrt(h);
    h = h - g * f;
    e[i] = scale * g;
    z(i - 1, i) = f - g;
    // The Householder vector u goes into row i as well.
    for (int32_t k = 0; k < i; ++k) {
      z(i, k) = z(k, i);
      e[k] = 0.0;
    }
    // e = (leading block) u, the block read from its upper triangle.
    for (int32_t j = 0; j < i; ++j) {
      // Row j of the upper triangle serves twice: here as column j of the lower one, next as
      // itself.
      zdaxpy(e + j, &z(j, j), i - j, z(j, i));
      e[j] += zgddotu(&z(i, j + 1), &z(j, j + 1), i - 1 - j);
    }
    f = 0.0;
    for (int32_t j = 0; j < i; ++j) {
      e[j] /= h;
      f += e[j] * z(i, j);
    }
    const double hh = f / (h + h);
    for (int32_t j = 0; j < i; ++j) e[j] -= z(i, j) * hh;
    for (int32_t j = 0; j < i; ++j)
      for (int32_t k = j; k < i; ++k) z(j, k) = z(j, k) - z(i, k) * e[j] - e[k] * z(i, j);
    d[i] = h;
  }

  e[0] = 0.0;
  d[0] = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    if (i > 0 && d[i] > 0.0) {
      const double rh = 1.0 / d[i];
      for (int32_t j = 0; j < i; ++j) {
        const double g = zgddotu(&z(i, 0), &z(j, 0), i);
        const double r = g * rh;
        for (int32_t k = 0; k < i; ++k) z(j, k) = (0.0 - r) * z(i, k) + z(j, k);
      }
    }
    for (int32_t k = 0; k < i; ++k) {
      z(i, k) = 0.0;
      z(k, i) = 0.0;
    }
    // The diagonal of T has to be read before the 1 of the unit row replaces it.
    d[i] = z(i, i);
    z(i, i) = 1.0;
  }
}

int32_t ztql2(int32_t n, double* Z, double* d, double* e, int32_t vectors) {
  auto row = [&](int32_t r) { return Z + static_cast<int64_t>(r) * n; };
  for (int32_t i = 1; i < n; ++i) e[i - 1] = e[i];
  e[n - 1] = 0.0;

  double f = 0.0, b = 0.0;
  for (int32_t l = 0; l < n; ++l) {
    b = std::fmax(b, kTolerance * (std::fabs(e[l]) + std::fabs(d[l])));
    int32_t m = l;
    while (std::fabs(e[m]) > b) ++m;  // e[n-1] = 0 ends the search
    if (m > l) {
      int iterations = 0;
      do {
        if (iterations == kMaxIterations) return -1 - l;
        ++iterations;
        double g = d[l];
        // The shift h is the eigenvalue of the leading 2x2 block nearer d[l]: diagonal 2, 5 with
        // e[l] = 2 gives p = 0.75, q = 2, d[l] = 1 and h = 1, the block's eigenvalues being 1 and
        // 6.
        double p = (d[l + 1] - g) / (e[l] * 2.0);
        double q;
        if (std::fabs(p) > 1.0) {
          q = p + std::sqrt((1.0 / p) * (1.0 / p) + 1.0) * p;
        } else {
          const double r = std::sqrt(p * p + 1.0);
          q = p >= 0.0 ? p + r : p - r;
        }
        d[l] = e[l] / q;
        double h = g - d[l];
        for (int32_t i = l + 1; i < n; ++i) d[i] -= h;
        f += h;

        p = d[m];
        double c = 1.0, s = 0.0;
        for (int32_t i = m - 1; i >= l; --i) {
          g = c * e[i];
          h = c * p;
          if (std::fabs(e[i]) <= std::fabs(p)) {
            const double t = e[i] / p;
            const double r = std::sqrt(t * t + 1.0);
            e[i + 1] = p * s * r;
            s = t / r;
            c = 1.0 / r;
          } else {
            const double t = p / e[i];
            const double r = std::sqrt(t * t + 1.0);
            e[i + 1] = s * e[i] * r;
            s = 1.0 / r;
            c = t / r;
          }
          p = c * d[i] - s * g;
          d[i + 1] = h + (g * c + d[i] * s) * s;
          if (vectors) zplanerot(row(i + 1), 1, row(i), 1, n, c, s);
        }
        e[l] = s * p;
        d[l] = c * p;
      } while (std::fabs(e[l]) > b);
    }
    // Gives back the shifts subtracted from d so far.
    d[l] += f;
  }

  for (int32_t i = 0; i + 1 < n; ++i) {
    int32_t k = i;
    for (int32_t j = i + 1; j < n; ++j)
      if (d[j] > d[k]) k = j;
    if (k != i) {
      std::swap(d[i], d[k]);
      if (vectors)
        for (int32_t c = 0; c < n; ++c) std::swap(row(i)[c], row(k)[c]);
    }
  }
  return 0;
}
