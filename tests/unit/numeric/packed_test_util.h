// Small helpers of the numeric tests: random matrices, packed <-> dense, and
// naive long-double reference products.
#pragma once
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace numtest {

using Vec = std::vector<double>;

inline int32_t pk(int32_t i, int32_t j) { return i >= j ? i * (i + 1) / 2 + j : j * (j + 1) / 2 + i; }

inline Vec randomVec(std::mt19937_64& g, size_t n, double lo = -1.0, double hi = 1.0) {
  std::uniform_real_distribution<double> u(lo, hi);
  Vec v(n);
  for (double& x : v) x = u(g);
  return v;
}

// Dense row-major n x n of a packed symmetric matrix, and back.
inline Vec unpack(const Vec& p, int32_t n) {
  Vec d(static_cast<size_t>(n) * n);
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < n; ++j) d[i * n + j] = p[pk(i, j)];
  return d;
}
inline Vec pack(const Vec& d, int32_t n) {
  Vec p(static_cast<size_t>(n) * (n + 1) / 2);
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j <= i; ++j) p[pk(i, j)] = d[i * n + j];
  return p;
}

// C = A B for dense row-major A (m x k) and B (k x n), in long double.
inline Vec matmulLong(const Vec& a, const Vec& b, int32_t m, int32_t k, int32_t n) {
  Vec c(static_cast<size_t>(m) * n);
  for (int32_t i = 0; i < m; ++i)
    for (int32_t j = 0; j < n; ++j) {
      long double s = 0;
      for (int32_t l = 0; l < k; ++l) s += static_cast<long double>(a[i * k + l]) * b[l * n + j];
      c[i * n + j] = static_cast<double>(s);
    }
  return c;
}

inline Vec transpose(const Vec& a, int32_t rows, int32_t cols) {
  Vec t(a.size());
  for (int32_t i = 0; i < rows; ++i)
    for (int32_t j = 0; j < cols; ++j) t[j * rows + i] = a[i * cols + j];
  return t;
}

inline double maxAbs(const Vec& v) {
  double m = 0;
  for (double x : v) m = std::fmax(m, std::fabs(x));
  return m;
}

}  // namespace numtest
