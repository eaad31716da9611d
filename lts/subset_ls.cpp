// Least squares on a set of rows, in a method block's own arrays: one body,
// handed the block's fields by each of the two block forms.
#include <cmath>
#include <cstring>

#include "data/parallel/par_team.h"
#include "frame/method_blocks.h"
#include "lts/toolkit.h"
#include "numeric/bunch_kaufman.h"
#include "numeric/packed_size.h"

namespace {

// Both block forms carry the same arrays but name the work array differently, so areaOf maps each
// onto this view and subsetFit is written once. Only pointers are copied: what the fit writes
// lands in the block itself.
struct SubsetLsArea {
  double pivotTol;
  int32_t* pivots;  // p
  double* coef;     // p: X'y, then the estimates
  double* xprod;    // (p+1)(p+2)/2, packed X'X in the first p(p+1)/2
  double* work;     // nsub·p design rows, nsub responses, p column scales
};

SubsetLsArea areaOf(LtsBlock* b) { return {b->pivotTol, b->pivots, b->coef, b->xprod, b->rowWork}; }
SubsetLsArea areaOf(SBlock* b) { return {b->pivotTol, b->pivots, b->coef, b->xprod, b->workMatrix}; }

// The rows are rows[index[r]] when there is an index, else rows[r].
int32_t subsetFit(const SubsetLsArea& a, const double* rows, const int32_t* index, int32_t nsub, int32_t p,
                  ParTeam* team) {
  const int64_t np = static_cast<int64_t>(nsub) * p;
  double* X = a.work;
  double* y = a.work + np;
  // The three parts of work lie end to end. With nsub = 10 and p = 3 the design rows take 0..29, y
  // starts at 30, s at 40, and 43 doubles are needed in all.
  double* s = y + nsub;
  for (int64_t r = 0; r < nsub; ++r) {
    // A source row has p + 1 doubles with the response last. The stride is 64-bit so that a large
    // row number times it cannot overflow.
    const double* src = rows + (index ? index[r] : r) * static_cast<int64_t>(p + 1);
    std::memcpy(X + r * p, src, sizeof(double) * static_cast<size_t>(p));
    y[r] = src[p];
  }
  double* xy = a.coef;
  double* xx = a.xprod;
  std::memset(xy, 0, sizeof(double) * static_cast<size_t>(p));
  std::memset(xx, 0, sizeof(double) * (static_cast<size_t>(p) + 1) * (static_cast<size_t>(p) + 2) / 2);

  if (team != nullptr) {
    zsscprun(team, nsub, p, xy, X, y, xx);
    const SscpSlot* slots = static_cast<const SscpSlot*>(team->slots);
    const int64_t nxx = zpacksize(p);
    // xy and xx went into zsscprun as arguments, so only the sums of slots 1 and up are added
    // here; adding slot 0 is not part of the reduction.
    for (int32_t k = 1; k < team->threadCount; ++k) {
      for (int32_t i = 0; i < p; ++i) xy[i] += slots[k].xy[i];
      for (int64_t m = 0; m < nxx; ++m) xx[m] += slots[k].xx[m];
    }
  } else {
    for (int64_t r = 0; r < nsub; ++r) {
      const double* x = X + r * p;
      for (int32_t i = 0; i < p; ++i) {
        xy[i] += y[r] * x[i];
        // Row i of the packed lower triangle starts at i(i+1)/2: row 2 holds entries 3, 4 and 5,
        // with its diagonal at 5.
        double* xxi = xx + zpacksize(i);
        for (int32_t j = 0; j <= i; ++j) xxi[j] += x[j] * x[i];
      }
    }
  }

  for (int32_t i = 0; i < p; ++i) {
    const double d = std::fabs(xx[zpacksize(i) + i]);
    // Leaves before the division by s below; coef then still holds X'y, not estimates. The caller
    // cannot tell this 1 from a single zero pivot.
    if (d == 0) return 1;
    s[i] = std::sqrt(d);
  }
  // Unit diagonal makes the pivot tolerance relative to the columns' sizes.
  for (int32_t i = 0; i < p; ++i) {
    const double inv = 1.0 / s[i];
    xy[i] = xy[i] * inv;
    double* xxi = xx + zpacksize(i);
    // Divides by both columns' scales. For diagonals 4 and 9 and a cross product of 3, s is 2 and
    // 3, so the entry becomes 3 / (2·3) = 0.5 and the diagonals 1.
    for (int32_t j = 0; j <= i; ++j) xxi[j] = (xxi[j] * inv) / s[j];
  }
  const int32_t zeroPivots = zbkfa(p, a.pivotTol, nullptr, xx, a.pivots);
  if (zeroPivots != 0) return zeroPivots;
  zbksl(p, 1, 1, xx, xy, a.pivots);
  // The solution belongs to columns divided by s, so one more division brings it back to the units
  // of the original columns.
  for (int32_t i = 0; i < p; ++i) xy[i] = xy[i] / s[i];
  return 0;
}

template <class Block>
int32_t subsetFitOn(Block* block, const double* rows, const int32_t* index, int32_t nsub, int32_t p, ParTeam* team) {
  // Multiplied as doubles, since nsub·p² can exceed the 32-bit range.
  const double work = static_cast<double>(nsub) * static_cast<double>(p) * static_cast<double>(p);
  return subsetFit(areaOf(block), rows, index, nsub, p, team != nullptr && zteamuse(team, work) ? team : nullptr);
}

}  // namespace

int32_t zsubsetls(LtsBlock* block, const double* rows, int32_t nsub, int32_t p, ParTeam* team) {
  return subsetFitOn(block, rows, nullptr, nsub, p, team);
}
int32_t zsubsetls(LtsBlock* block, const double* X, const int32_t* index, int32_t nsub, int32_t p, ParTeam* team) {
  return subsetFitOn(block, X, index, nsub, p, team);
}
int32_t zsubsetls(SBlock* block, const double* rows, int32_t nsub, int32_t p, ParTeam* team) {
  return subsetFitOn(block, rows, nullptr, nsub, p, team);
}
int32_t zsubsetlsserial(LtsBlock* block, const double* rows, int32_t nsub, int32_t p) {
  return subsetFit(areaOf(block), rows, nullptr, nsub, p, nullptr);
}
int32_t zsubsetlsserial(SBlock* block, const double* rows, int32_t nsub, int32_t p) {
  return subsetFit(areaOf(block), rows, nullptr, nsub, p, nullptr);
}
