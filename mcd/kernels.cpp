// The MCD run's numeric kernels.
#include "mcd/kernels.h"

#include <cmath>
#include <cstring>

#include "frame/method_blocks.h"
#include "numeric/basic.h"
#include "numeric/bunch_kaufman.h"
#include "numeric/constants.h"
#include "numeric/eigen.h"
#include "numeric/elementary.h"
#include "numeric/packed_size.h"

namespace {

constexpr double kTinyRoot = 1.491668147e-154;
constexpr double kScaleFloor = 1.491668147e-153;
constexpr double kMinNormal = 2.2250738585072014e-307;
constexpr double kLog10Huge = 308.25471555991675;  // log10 of the largest double
constexpr double kLn10 = 2.302585092994046;


// The relative eigenvalue tolerance: the built-in one while the projection
// cutoff is 0, else PTOL=.
double relTol(const McdBlock* b) { return b->projCutoff == 0.0 ? 1e-8 : b->projTol; }

// The first p elements are left free for the scales that zsyminvdet keeps there.
double* eigenMatrix(McdBlock* b) { return b->eigenMatrixWork + b->p; }

void expand(int32_t p, const double* S, double* Z) {
  for (int32_t i = 0; i < p; ++i)
    for (int32_t j = 0; j <= i; ++j) Z[i * p + j] = Z[j * p + i] = S[zpacksize(i) + j];
}

// S itself is not changed, since the work is done on its dense copy in Z. eigenvalueWork must hold
// 2p doubles: the eigenvalues, then the off-diagonal work. Each call replaces the eigenvalues of
// the one before.
int32_t decompose(McdBlock* b, const double* S, double* Z) {
  const int32_t p = b->p;
  if (p < 1) return 0;
  expand(p, S, Z);
  double* d = b->eigenvalueWork;
  ztred2(p, Z, d, d + p);
  return ztql2(p, Z, d, d + p, 1) != 0 ? -3 : 0;
}

}  // namespace

void zsscpupd(int32_t p, const double* x, double* sums, double* sscp) {
  for (int32_t i = 0; i < p; ++i) {
    sums[i] += x[i];
    double* row = sscp + zpacksize(i);
    for (int32_t j = 0; j <= i; ++j) row[j] += x[i] * x[j];
  }
}

namespace {

// Two neighbouring elements at a time: the products and sums are the scalar
// ones, element by element.
using Pair = double __attribute__((vector_size(16)));

// memcpy lets a point at any element; a packed row often starts off a 16-byte boundary.
Pair load2(const double* a) {
  Pair v;
  std::memcpy(&v, a, sizeof v);
  return v;
}

void store2(double* a, Pair v) { std::memcpy(a, &v, sizeof v); }

// R rows x[0..R-1] added in turn: every element is loaded and stored once
// for the R of them, and each element receives its R terms in row order.
template <int R>
void addRows(int32_t p, const double* const* x, double* sums, double* sscp) {
  int32_t j = 0;
  for (; j + 1 < p; j += 2) {
    Pair a = load2(sums + j);
#pragma GCC unroll 8
    for (int r = 0; r < R; ++r) a += load2(x[r] + j);
    store2(sums + j, a);
  }
  if (j < p) {
    double a = sums[j];
#pragma GCC unroll 8
    for (int r = 0; r < R; ++r) a += x[r][j];
    sums[j] = a;
  }
  for (int32_t i = 0; i < p; ++i) {
    double* row = sscp + zpacksize(i);
    Pair xi[R];
#pragma GCC unroll 8
    for (int r = 0; r < R; ++r) xi[r] = Pair{x[r][i], x[r][i]};
    j = 0;
    // Row i has i + 1 elements, so an even i leaves the diagonal over: row 2 takes elements 0 and
    // 1 as a pair and element 2 alone below.
    for (; j + 1 <= i; j += 2) {
      Pair a = load2(row + j);
#pragma GCC unroll 8
      for (int r = 0; r < R; ++r) a += xi[r] * load2(x[r] + j);
      store2(row + j, a);
    }
    if (j <= i) {
      double a = row[j];
#pragma GCC unroll 8
      for (int r = 0; r < R; ++r) a += x[r][i] * x[r][j];
      row[j] = a;
    }
  }
}

constexpr int kRowBlock = 4;
// A multiple of kRowBlock, so a full chunk leaves no single rows; only the last flush can.
constexpr int kRowChunk = 16 * kRowBlock;

// Rows handed over one at a time, gathered into chunks and added a block at
// a time.
struct RowChunks {
  int32_t p;
  double* sums;
  double* sscp;
  // Pointers, not copies: the rows must stay unchanged until flush.
  const double* rows[kRowChunk] = {};
  int count = 0;

  // x joins when take is set: without a branch, since marks fall at random.
  void add(const double* x, bool take = true) {
    // The slot is always written, but a row not taken leaves count as it was and the next row
    // overwrites it. The flush at kRowChunk keeps count inside the array.
    rows[count] = x;
    count += take ? 1 : 0;
    if (count == kRowChunk) flush();
  }
  // The caller must flush once after its last row, or up to 63 rows are lost. Seven waiting rows
  // go in as one block of four and three singles.
  void flush() {
    int r = 0;
    for (; r + kRowBlock <= count; r += kRowBlock) addRows<kRowBlock>(p, rows + r, sums, sscp);
    for (; r < count; ++r) addRows<1>(p, rows + r, sums, sscp);
    count = 0;
  }
};

}  // namespace

void zsscplist(int32_t p, const double* X, const int32_t* rows, int32_t count, double* sums, double* sscp) {
  RowChunks blocks{p, sums, sscp};
  for (int32_t k = 0; k < count; ++k) blocks.add(X + static_cast<int64_t>(rows[k]) * p);
  blocks.flush();
}

int32_t zsscpmarked(int32_t p, const double* X, int32_t n, const uint8_t* marks, double* sums, double* sscp) {
  RowChunks blocks{p, sums, sscp};
  if (!marks) {
    for (int32_t i = 0; i < n; ++i) blocks.add(X + static_cast<int64_t>(i) * p);
    blocks.flush();
    return n;
  }
  int32_t count = 0;
  for (int32_t i = 0; i < n; ++i) {
    const bool take = marks[i] != 0;
    blocks.add(X + static_cast<int64_t>(i) * p, take);
    count += take ? 1 : 0;
  }
  blocks.flush();
  return count;
}

void zsscpcov(double* sscp, double* sums, double* sd, int32_t n, int32_t p) {
  // One row gives its own values as means and g = 0, hence zero covariances; no rows give zeros
  // throughout.
  double f = 0.0, g = 0.0;
  if (n >= 2) {
    f = 1.0 / n;
    g = 1.0 / (n - 1);
  } else if (n == 1) {
    f = 1.0;
  }
  const double floor = n >= 2 ? (n < 1000 ? n : 1000) * kRoundoff : kRoundoff;
  for (int32_t i = 0; i < p; ++i) {
    // t keeps the raw sum while sums[i] becomes the mean; the inner loop needs both, and sums[j]
    // is a mean already for every j <= i. For 1, 2, 3 the sum is 6 and the cross-product 14, so
    // the variance is (14 - 2 * 6) / 2 = 1.
    const double t = sums[i];
    sums[i] = t * f;
    double* row = sscp + zpacksize(i);
    for (int32_t j = 0; j <= i; ++j) row[j] = (row[j] - sums[j] * t) * g;
    if (row[i] < floor) {
      row[i] = 0.0;
      sd[i] = 0.0;
    } else {
      sd[i] = std::sqrt(row[i]);
    }
  }
  for (int32_t i = 1; i < p; ++i)
    for (int32_t j = 0; j < i; ++j)
      if (sscp[zpacksize(i) + i] == 0.0 || sscp[zpacksize(j) + j] == 0.0) sscp[zpacksize(i) + j] = 0.0;
}

double zmahalpk(int32_t p, const double* x, const double* center, const double* A) {
  if (p < 1) return 0.0;
  double d = 0.0;
  for (int32_t i = 0; i < p; ++i) {
    const double ui = x[i] - center[i];
    const double* row = A + zpacksize(i);
    double off = 0.0;
    // Only the lower triangle is stored, so each product off the diagonal counts twice in d.
    for (int32_t j = 0; j < i; ++j) off += (x[j] - center[j]) * row[j];
    d += ui * ui * row[i] + 2.0 * ui * off;
  }
  return d < 0.0 ? 0.0 : d;
}

// Besides A, this overwrites pivotWork, eigenvalueWork and the first p elements of
// eigenMatrixWork, so eigenvalues still needed must be copied before the call.
int32_t zsyminvdet(McdBlock* b, double* A, double* det) {
  const int32_t p = b->p;
  if (p < 1) return 0;
  if (p == 1) {
    if (std::fabs(A[0]) >= kTinyRoot) {
      *det = A[0];
      A[0] = 1.0 / A[0];
      return 0;
    }
    *det = 0.0;
    return -1;
  }
  *det = 0.0;
  double* s = b->eigenMatrixWork;
  double smallest = kLargest, logSum = 0.0;
  for (int32_t i = 0; i < p; ++i) {
    s[i] = std::sqrt(std::fabs(A[zpacksize(i) + i]));
    if (s[i] < smallest) smallest = s[i];
    if (s[i] > kMinNormal) logSum += 2.0 * std::log10(s[i]);
  }
  // Scaling brings the diagonal to magnitude 1, and is skipped altogether if one root is too small
  // to divide by. For diagonal 4 and 9 with 3 between them, the scales are 2 and 3, the
  // off-diagonal becomes 0.5 and the determinant 0.75; logSum = log10(36) restores 27.
  const bool scaled = smallest > kScaleFloor;
  if (scaled)
    for (int32_t i = 0; i < p; ++i)
      for (int32_t j = 0; j <= i; ++j) A[zpacksize(i) + j] /= s[i] * s[j];
  double* tol = b->eigenvalueWork;
  for (int32_t i = 0; i < p; ++i) tol[i] = b->singular;
  double d[5] = {};
  if (zbkfadet(p, tol, d, A, b->pivotWork) != 0) return -1;
  if (scaled) d[1] += logSum;
  zbkinv(p, A, b->pivotWork, tol);
  // The inverse of the scaled matrix needs the same division again, not a multiplication, to
  // become the inverse of A.
  if (scaled)
    for (int32_t i = 0; i < p; ++i)
      for (int32_t j = 0; j <= i; ++j) A[zpacksize(i) + j] /= s[i] * s[j];
  // The exponent alone would let a mantissa push the value past the largest
  // double.
  const double mag = std::fabs(d[0]);
  if (mag > 0.0 && d[1] + std::log10(mag) > kLog10Huge) *det = kLargest;
  else *det = zexp(d[1] * kLn10) * d[0];
  return scaled ? 1 : 0;
}

int32_t zmcddet(McdBlock* b, const double* S, double* det, double* dropped) {
  const int32_t p = b->p;
  if (p < 1) {
    *det = 1.0;
    *dropped = 0.0;
    return 0;
  }
  if (decompose(b, S, eigenMatrix(b)) != 0) return -3;
  const double* lambda = b->eigenvalueWork;
  // Relative to lambda[0], which is taken as the largest. Eigenvalues 4, 1, 0 with the built-in
  // tolerance give the bound 4e-8, det 4 and one dropped; if all are 0, all are dropped and det is
  // 1.
  const double bound = relTol(b) * lambda[0];
  double prod = 1.0;
  int32_t n = 0;
  for (int32_t i = 0; i < p; ++i) {
    if (lambda[i] <= bound) ++n;
    else prod *= lambda[i];
  }
  *det = prod;
  *dropped = n;
  return 0;
}

int32_t zmcdeigen(McdBlock* b, const double* S, double* Z) { return decompose(b, S, Z); }

// Reads the eigenvalues left by the last decomposition, so it must run before anything else writes
// eigenvalueWork. The count stops at the first value not above the bound, which relies on
// descending order.
int32_t zmcdkept(const McdBlock* b) {
  const int32_t p = b->p;
  if (p < 1) return 0;
  const double* lambda = b->eigenvalueWork;
  const double bound = relTol(b) * lambda[0];
  int32_t k = 0;
  while (k < p && lambda[k] > bound) ++k;
  return k;
}

// Writes only the elements begin .. end-1 of the two distance arrays and reads the rest of the
// block, so separate ranges do not touch each other's results.
void zmcdeigdistrows(const McdBlock* b, int32_t k, int32_t begin, int32_t end, const double* X) {
  const int32_t p = b->p;
  double* inside = b->mcdDistances + b->n;
  double* orth = b->orthD2;
  if (p < 1) {
    for (int32_t r = begin; r < end; ++r) inside[r] = orth[r] = 0.0;
    return;
  }
  const double* lambda = b->eigenvalueWork;
  const double* Z = b->eigenMatrixWork + p;
  const double c = b->projCutoff;
  const double* t = b->center;
  for (int32_t r = begin; r < end; ++r) {
    const double* x = X + static_cast<int64_t>(r) * p;
    double din = 0.0, dout = 0.0;
    for (int32_t i = 0; i < p; ++i) {
      double z = 0.0;
      for (int32_t j = 0; j < p; ++j) z += (x[j] - t[j]) * Z[i * p + j];
      const double z2 = z * z;
      if (i < k) {
        din += z2 / lambda[i];
      } else {
        // A dropped component counts only if its square exceeds this bound, so rounding noise
        // leaves orth at exactly 0. With a cutoff of 0 the bound is kRoundoff.
        const double bi = c == 0.0 ? kRoundoff : std::fmax(c * lambda[i], kRoundoff);
        if (z2 > bi) dout += z2;
      }
    }
    inside[r] = din;
    orth[r] = dout;
  }
}

void zhypdist(int32_t n, int32_t p, const double* X, const double* Z, const double* center, double* out) {
  for (int32_t r = 0; r < n; ++r) {
    if (p < 1) {
      out[r] = 0.0;
      continue;
    }
    const double* x = X + static_cast<int64_t>(r) * p;
    // The last row belongs to the smallest eigenvalue. It must have length 1 for the projection to
    // be a distance.
    const double* v = Z + static_cast<int64_t>(p - 1) * p;
    double s = 0.0;
    for (int32_t j = 0; j < p; ++j) s += (x[j] - center[j]) * v[j];
    out[r] = std::fabs(s);
  }
}

void zcov2corr(int32_t p, const double* C, double* R, double* sd) {
  for (int32_t i = 0; i < p; ++i) {
    const double cii = C[zpacksize(i) + i];
    sd[i] = cii > 0.0 ? std::sqrt(cii) : 0.0;
    double* row = R + zpacksize(i);
    if (sd[i] > kMinNormal) {
      // sd[j] is already set, as j < i. Dividing by the two deviations in turn avoids their
      // product, which could underflow or overflow.
      for (int32_t j = 0; j < i; ++j) row[j] = sd[j] <= kMinNormal ? 0.0 : C[zpacksize(i) + j] * (1.0 / sd[i]) / sd[j];
      row[i] = 1.0;
    } else {
      for (int32_t j = 0; j <= i; ++j) row[j] = 0.0;
    }
  }
}

void zdscal(int32_t n, double a, double* x) {
  for (int32_t i = 0; i < n; ++i) x[i] = a * x[i];
}

void zdset(double v, double* x, int32_t n) {
  for (int32_t i = 0; i < n; ++i) x[i] = v;
}

// k must not exceed n, or the search for an unused index never ends.
void zranidxm(int32_t k, int32_t n, uint32_t* seed, int32_t* out) {
  for (int32_t i = 0; i < k; ++i) {
    int32_t r;
    bool again;
    do {
      const double u = zuniform(seed);
      const double t = std::trunc(u * n);
      // u = 0.37 with n = 10 gives 3; the cap keeps a u that rounds up to n inside the range.
      r = t >= n - 1 ? n - 1 : static_cast<int32_t>(t);
      again = false;
      // A repeated index is drawn afresh, so each rejection uses up another number from the seed's
      // sequence.
      for (int32_t j = 0; j < i; ++j)
        if (out[j] == r) again = true;
    } while (again);
    out[i] = r;
  }
}
