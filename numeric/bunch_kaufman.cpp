/*
 * Factors a symmetric, possibly indefinite matrix held as a packed lower triangle, taking 1x1 and
 * 2x2 pivots from the last row up, and then inverts it or solves with it. zbkfadet and zbkfa share
 * one factorisation and differ in whether the tolerance is a vector or a scalar. The factor
 * overwrites ap, with multipliers signed so that later steps add them, and kpvt records block
 * sizes and interchanges. zbkinv and zbksl need both arrays as the factorisation left them, and
 * nonzero pivots to divide by. zbkinv overwrites the factor, so solves must come before it.
 */
#include "numeric/bunch_kaufman.h"

#include <cmath>
#include <utility>

#include "numeric/constants.h"
#include "numeric/packed_size.h"

namespace {

constexpr double kAlpha = 0.6403882032022076;      // (1 + sqrt(17)) / 8

// Element (i, j), j <= i, of the packed lower triangle.
inline double& at(double* ap, int32_t i, int32_t j) { return ap[zpacksize(i) + j]; }
inline double at(const double* ap, int32_t i, int32_t j) { return ap[zpacksize(i) + j]; }

// Row tolerances: a vector that travels with the rows, or one scalar.
struct Tolerances {
  double* vec;
  double scalar;
  double of(int32_t k) const { return vec ? vec[k] : scalar; }
  // Permutes the caller's vector, so that tolerance k still belongs to the row now at k when
  // determinant reads it.
  void swap(int32_t a, int32_t b) const {
    if (vec) std::swap(vec[a], vec[b]);
  }
};

// Symmetric interchange of rows and columns r and p (p < r) within rows 0..r;
// `below` (r + 1 for a 2x2 pivot, else -1) names a further row whose columns r
// and p are exchanged too.
void interchange(double* ap, int32_t r, int32_t p, int32_t below) {
  for (int32_t j = 0; j <= p; ++j) std::swap(at(ap, p, j), at(ap, r, j));
  // The first loop has left the old (p, p) in (r, p). Step j = r moves it to (r, r) and parks the
  // old (r, r) in its place; step j = p puts that on (p, p) and brings the old (r, p) back. The
  // loop must therefore run downward.
  for (int32_t j = r; j >= p; --j) std::swap(at(ap, r, j), at(ap, j, p));
  if (below >= 0) std::swap(at(ap, below, r), at(ap, below, p));
}

void eliminate1(double* ap, int32_t k) {
  const double r = 1.0 / at(ap, k, k);
  for (int32_t j = k - 1; j >= 0; --j) {
    const double mult = (0.0 - r) * at(ap, k, j);
    for (int32_t i = 0; i <= j; ++i) at(ap, j, i) = mult * at(ap, k, i) + at(ap, j, i);
    at(ap, k, j) = mult;
  }
}

// Scales the block by its off-diagonal element. The pivot choice keeps |ak * akm1| below kAlpha
// squared, about 0.41, so the divisor in q stays away from zero. Both multipliers are stored after
// row j is updated, as in eliminate1.
void eliminate2(double* ap, int32_t k) {
  const double r = 1.0 / at(ap, k, k - 1);
  const double ak = at(ap, k, k) * r;
  const double akm1 = at(ap, k - 1, k - 1) * r;
  const double q = 1.0 / (1.0 - ak * akm1);
  for (int32_t j = k - 2; j >= 0; --j) {
    const double bk = r * at(ap, k, j);
    const double bkm1 = r * at(ap, k - 1, j);
    const double mk = q * (akm1 * bk - bkm1);
    const double mkm1 = q * (ak * bkm1 - bk);
    for (int32_t i = 0; i <= j; ++i) at(ap, j, i) = (mk * at(ap, k, i) + at(ap, j, i)) + mkm1 * at(ap, k - 1, i);
    at(ap, k, j) = mk;
    at(ap, k - 1, j) = mkm1;
  }
}

// The running determinant m * 10^e times d, renormalised to 1 <= |m| < 10;
// a product at or below kTinyNormal becomes 0 * 10^1.
void multiplyDeterminant(double& m, double& e, double d) {
  double p = m * d;
  if (std::fabs(p) <= kTinyNormal) {
    m = 0.0;
    e = 1.0;
    return;
  }
  // |m| < 10 times a finite d above DBL_MAX / 10 can overflow; taking one
  // decade out first keeps it finite, so the loops below end.
  if (std::isinf(p) && std::isfinite(d) && std::isfinite(m)) {
    p = (m / 10.0) * d;
    e += 1.0;
  }
  m = p;
  if (!std::isfinite(m)) return;
  // A product of 150 becomes 1.5 with e raised by 2. Zero and non-finite values have returned
  // already, so both loops end.
  while (std::fabs(m) < 1.0) {
    m = 10.0 * m;
    e -= 1.0;
  }
  while (std::fabs(m) >= 10.0) {
    m = m / 10.0;
    e += 1.0;
  }
}

// det[0] * 10^det[1] is the determinant; det[2], det[3] and det[4] count positive, negative and
// within-tolerance pivots. A nonzero zeros forces the determinant to 0 but still leaves the
// counts.
void determinant(int32_t n, const Tolerances& tol, int32_t zeros, const double* ap, const int32_t* kpvt,
                 double* det) {
  det[0] = 1.0;
  for (int i = 1; i < 5; ++i) det[i] = 0.0;
  double m = 1.0, e = 0.0, t = 0.0;
  bool secondOfBlock = false;
  for (int32_t i = 0; i < n; ++i) {
    double d = at(ap, i, i);
    if (kpvt[i] < 0) {
      // The two values of a 2x2 block multiply to its determinant.
      if (!secondOfBlock && i + 1 < n) {
        t = std::fabs(at(ap, i + 1, i));
        // The first row yields the block's determinant divided by t, the second row yields t. For
        // diagonal 1, 1 and off-diagonal 2 these are -1.5 and 2: their product is 1 - 4 = -3, and
        // the signs count one negative and one positive pivot.
        d = t > kTinyNormal ? (d / t) * at(ap, i + 1, i + 1) - t : 0.0;
        secondOfBlock = true;
      } else {
        d = t;
        t = 0.0;
        secondOfBlock = false;
      }
    }
    if (zeros == 0) {
      multiplyDeterminant(m, e, d);
      det[0] = m;
      det[1] = e;
    }
    if (tol.of(i) >= std::fabs(d)) {
      det[4] += 1.0;
    } else if (d > 0.0) {
      det[2] += 1.0;
    } else if (d < 0.0) {
      det[3] += 1.0;
    }
  }
  if (zeros != 0) {
    det[0] = 0.0;
    det[1] = 0.0;
  }
}

int32_t factor(int32_t n, const Tolerances& tol, double* det, double* ap, int32_t* kpvt) {
  int32_t zeros = 0;
  int32_t k = n - 1;
  while (k >= 0) {
    if (k == 0) {
      kpvt[0] = 0;
      if (tol.of(0) >= std::fabs(at(ap, 0, 0))) ++zeros;
      break;
    }
    const double absakk = std::fabs(at(ap, k, k));
    int32_t imax = 0;
    double colmax = std::fabs(at(ap, k, 0));
    for (int32_t j = 1; j < k; ++j) {
      const double v = std::fabs(at(ap, k, j));
      if (v > colmax) {
        colmax = v;
        imax = j;
      }
    }
    bool swap = false;
    bool twoByTwo = false;
    if (!(absakk >= kAlpha * colmax)) {
      double rowmax = 0.0;
      for (int32_t j = 0; j < imax; ++j) rowmax = std::fmax(rowmax, std::fabs(at(ap, imax, j)));
      // This range includes (k, imax), whose size is colmax, so for finite input rowmax is at
      // least colmax and the division below has a positive divisor.
      for (int32_t j = imax + 1; j <= k; ++j) rowmax = std::fmax(rowmax, std::fabs(at(ap, j, imax)));
      if (std::fabs(at(ap, imax, imax)) >= kAlpha * rowmax) {
        swap = true;
      } else if (absakk >= (kAlpha * colmax) * (colmax / rowmax)) {
        // 1x1 without interchange
      } else {
        twoByTwo = true;
        // The partner row of a 2x2 pivot must sit at k - 1; no exchange is needed when it is there
        // already.
        swap = imax != k - 1;
      }
    }

    // With the diagonal and the largest off-diagonal both within tolerance there is nothing to
    // eliminate: the row is counted and marked as a 1x1 pivot without interchange. A 2x2 choice
    // marks its second row the same way.
    if (tol.of(k) >= absakk && tol.of(k) >= colmax) {
      kpvt[k] = k;
      ++zeros;
      --k;
      if (twoByTwo) {
        kpvt[k] = k;
        ++zeros;
        --k;
      }
      continue;
    }

    if (!twoByTwo) {
      if (swap) {
        interchange(ap, k, imax, -1);
        tol.swap(k, imax);
      }
      eliminate1(ap, k);
      kpvt[k] = swap ? imax : k;
      k -= 1;
    } else {
      if (swap) {
        interchange(ap, k - 1, imax, k);
        tol.swap(k - 1, imax);
      }
      if (k >= 2) eliminate2(ap, k);
      // The offset of -1 keeps partner 0 negative and so distinct from a 1x1 pivot: partner 3 is
      // stored as -4 and read back as -1 - (-4) = 3. Both rows of the block carry the mark.
      kpvt[k] = kpvt[k - 1] = -1 - imax;
      k -= 2;
    }
  }
  if (det) determinant(n, tol, zeros, ap, kpvt, det);
  return zeros;
}

// The row step of the inverse for row r over the leading columns 0..k-1.
void rowStep(double* ap, int32_t r, int32_t k, double* work) {
  // Row r is overwritten with the leading inverse times its multipliers, so the originals are kept
  // in work for the products and the final diagonal sum.
  for (int32_t i = 0; i < k; ++i) work[i] = at(ap, r, i);
  for (int32_t j = 0; j < k; ++j) {
    double s = 0.0;
    for (int32_t i = 0; i <= j; ++i) s += at(ap, j, i) * work[i];
    at(ap, r, j) = s;
    // Stands in for the upper triangle, which is not stored: element (j, i) also contributes to
    // the earlier entry i.
    for (int32_t i = 0; i < j; ++i) at(ap, r, i) = work[j] * at(ap, j, i) + at(ap, r, i);
  }
  double s = 0.0;
  for (int32_t i = 0; i < k; ++i) s += work[i] * at(ap, r, i);
  at(ap, r, r) = at(ap, r, r) + s;
}

}  // namespace

int32_t zbkfadet(int32_t n, double* tolerances, double* det, double* ap, int32_t* kpvt) {
  return factor(n, Tolerances{tolerances, 0.0}, det, ap, kpvt);
}

int32_t zbkfa(int32_t n, double tolerance, double* det, double* ap, int32_t* kpvt) {
  return factor(n, Tolerances{nullptr, tolerance}, det, ap, kpvt);
}

// Runs upward from row 0, the reverse of the factorisation, so the leading k rows already hold a
// finished inverse when row k is added. work needs room for n - 1 doubles.
void zbkinv(int32_t n, double* ap, const int32_t* kpvt, double* work) {
  int32_t k = 0;
  while (k < n) {
    int32_t step = 1;
    if (kpvt[k] >= 0) {
      at(ap, k, k) = 1.0 / at(ap, k, k);
      if (k > 0) rowStep(ap, k, k, work);
    } else {
      step = 2;
      const double t = std::fabs(at(ap, k + 1, k));
      const double u = 1.0 / t;
      const double akk = at(ap, k, k), ak1 = at(ap, k + 1, k + 1), ak1k = at(ap, k + 1, k);
      // Dividing by |ak1k| before multiplying avoids forming the raw products; u * q is 1 over the
      // block's determinant. Diagonal 1, 1 and off-diagonal 2 give u * q = -1/3, so the inverse
      // has -1/3 on the diagonal and 2/3 off it.
      const double q = u / ((akk * u * ak1) * u - 1.0);
      at(ap, k, k) = ak1 * u * q;
      at(ap, k + 1, k + 1) = akk * u * q;
      at(ap, k + 1, k) = 0.0 - ak1k * u * q;
      if (k > 0) {
        rowStep(ap, k + 1, k, work);
        double s = 0.0;
        for (int32_t i = 0; i < k; ++i) s += at(ap, k, i) * at(ap, k + 1, i);
        // The off-diagonal sum needs the finished row k + 1 and the untouched multipliers of row
        // k, so it must stand between the two rowStep calls.
        at(ap, k + 1, k) = at(ap, k + 1, k) + s;
        rowStep(ap, k, k, work);
      }
    }
    const int32_t ks = kpvt[k] >= 0 ? kpvt[k] : -1 - kpvt[k];
    // Undoes the factorisation's interchange once the block is inverted; a 2x2 block also
    // exchanges the two columns in its second row.
    if (ks != k) interchange(ap, k, ks, step == 2 ? k + 1 : -1);
    k += step;
  }
}

// Solves in place, one right-hand side at a time; B is stored by rows, ldb doubles apart. The
// downward sweep applies interchanges, multipliers and pivot blocks, and the upward sweep applies
// the transposed multipliers and undoes the interchanges.
void zbksl(int32_t n, int32_t nrhs, int32_t ldb, const double* ap, double* B, const int32_t* kpvt) {
  for (int32_t c = 0; c < nrhs; ++c) {
    auto b = [&](int32_t i) -> double& { return B[static_cast<int64_t>(i) * ldb + c]; };
    int32_t k = n - 1;
    while (k >= 0) {
      if (kpvt[k] >= 0) {
        if (k > 0) {
          if (kpvt[k] != k) std::swap(b(k), b(kpvt[k]));
          for (int32_t j = 0; j < k; ++j) b(j) = b(j) + at(ap, k, j) * b(k);
        }
        b(k) = b(k) / at(ap, k, k);
        k -= 1;
      } else {
        // At k = 1 no rows remain to update and the partner can only be row 0, which is already in
        // place.
        if (k > 1) {
          const int32_t p = -1 - kpvt[k];
          if (p != k - 1) std::swap(b(k - 1), b(p));
          for (int32_t j = 0; j <= k - 2; ++j) b(j) = (at(ap, k, j) * b(k) + b(j)) + at(ap, k - 1, j) * b(k - 1);
        }
        const double r = 1.0 / at(ap, k, k - 1);
        const double ak = at(ap, k, k) * r;
        const double bk = b(k) * r;
        const double akm1 = at(ap, k - 1, k - 1) * r;
        const double bkm1 = r * b(k - 1);
        // Solves the 2x2 block by Cramer's rule after scaling by the off-diagonal, as in
        // eliminate2 but with the divisor's sign reversed.
        const double q = 1.0 / (ak * akm1 - 1.0);
        b(k) = (akm1 * bk - bkm1) * q;
        b(k - 1) = (ak * bkm1 - bk) * q;
        k -= 2;
      }
    }
    k = 0;
    while (k < n) {
      if (kpvt[k] >= 0) {
        if (k > 0) {
          for (int32_t j = 0; j < k; ++j) b(k) = b(k) + at(ap, k, j) * b(j);
          // The exchange follows the update here, the mirror image of the first sweep, where it
          // comes before.
          if (kpvt[k] != k) std::swap(b(k), b(kpvt[k]));
        }
        k += 1;
      } else {
        if (k > 0) {
          for (int32_t j = 0; j < k; ++j) {
            b(k) = b(k) + at(ap, k, j) * b(j);
            b(k + 1) = b(k + 1) + at(ap, k + 1, j) * b(j);
          }
          const int32_t p = -1 - kpvt[k];
          if (p != k) std::swap(b(k), b(p));
        }
        k += 2;
      }
    }
  }
}
