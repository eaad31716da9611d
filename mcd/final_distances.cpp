// From the reweighted estimates: robust and orthogonal distances, leverage
// flags, the robust principal directions in the units of the data, and the
// classical distances of the projections onto the retained subspace.
#include <cmath>

#include "frame/method_blocks.h"
#include "frame/proc_ctx.h"
#include "host/msg_ids.h"
#include "lts/toolkit.h"
#include "mcd/kernels.h"
#include "mcd/mcd_run.h"
#include "mcd/row_passes.h"
#include "mcd/search.h"
#include "numeric/basic.h"
#include "numeric/packed_products.h"
#include "numeric/packed_size.h"

namespace {

// Needs the distances of zmcdeigdistteam in place. The test of orthD2 against exactly 0 works
// because zmcdeigdistrows leaves out components within its tolerance.
void flags(McdRun* run) {
  McdBlock* b = run->b;
  const int32_t n = run->n;
  const double* e = b->mcdDistances + n;
  double* weight = b->mcdDistances + 2 * n;
  int32_t flagged = 0;
  for (int32_t i = 0; i < n; ++i) {
    const bool ordinary = e[i] <= run->c2 && b->orthD2[i] == 0.0;  // false for a NaN
    weight[i] = ordinary ? 1.0 : 0.0;
    if (!ordinary) ++flagged;
    if (e[i] > run->q995) run->bound = 1;
  }
  b->leverageCount = flagged;
}

void directions(McdRun* run, const double* U, const double* mu, double* C) {
  ProcCtx* ctx = run->ctx;
  McdBlock* b = run->b;
  const int32_t p = run->p;
  // components is both input and output: its rows are first divided by the old eigenvalues and the
  // column scales, then replaced by the scaled product.
  double* W = b->components;
  for (int32_t j = 0; j < p; ++j)
    for (int32_t i = 0; i < p; ++i) W[j * p + i] /= b->eigenvalues[j] * ctx->colScale[b->columns[i]];
  zmatmul(U, W, C, p, p, p);
  zmcdunitrows(C, p);
  zdcopy(p * p, C, 1, b->components, 1);
  // The eigenvalues may be replaced only now, since the division above still needed the previous
  // ones.
  zdcopy(p, mu, 1, b->eigenvalues, 1);
}

void projected(McdRun* run, const double* U, double* sigma, double* P, double* work) {
  McdBlock* b = run->b;
  const int32_t n = run->n, p = run->p, q = static_cast<int32_t>(zpacksize(p));
  double* mean = run->sums;
  zdset(0.0, mean, p);
  zdset(0.0, sigma, q);
  // Null marks take in all n rows. The kernel adds to what is there, so the mean and sigma are
  // cleared first.
  zsscpmarked(p, b->data, n, nullptr, mean, sigma);
  zsscpcov(sigma, mean, run->sd, n, p);
  double det = 0.0;
  if (zsyminvdet(b, sigma, &det) < 0) return;  // the projected distances stay missing
  zdset(0.0, P, q);
  // P is the projector onto the kept rows of U, packed. With p = 2 and one kept row (0.6, 0.8) it
  // is 0.36, 0.48, 0.64.
  for (int32_t j = 0; j < b->keptComponents; ++j)
    for (int32_t a = 0; a < p; ++a)
      for (int32_t c = 0; c <= a; ++c) P[zpacksize(a) + c] += U[j * p + a] * U[j * p + c];
  zpksandwich2(P, sigma, p, work);
  zmcdmahalrows(zmcdrowteam(run, n), n, p, b->data, mean, sigma, b->subspaceD2);
}

}  // namespace

// Each row scaled so that its largest element is +1; the last element whose
// magnitude is at least the largest so far gives the sign. A zero row stays.
void zmcdunitrows(double* C, int32_t p) {
  for (int32_t k = 0; k < p; ++k) {
    double* row = C + static_cast<int64_t>(k) * p;
    double largest = 0.0, sign = 1.0;
    // Because of >=, the later of two equal magnitudes decides: (3, -6, 6) becomes (0.5, -1, 1),
    // while (2, -4) becomes (-0.5, 1).
    for (int32_t i = 0; i < p; ++i) {
      const double a = std::fabs(row[i]);
      if (a >= largest) {
        largest = a;
        sign = row[i] > 0.0 ? 1.0 : -1.0;
      }
    }
    if (largest == 0.0) continue;
    for (int32_t i = 0; i < p; ++i) row[i] = row[i] * sign / largest;
  }
}

int32_t zmcdfinal(McdRun* run, const McdReweighted& rw) {
  McdBlock* b = run->b;
  const int32_t n = run->n, p = run->p, q = static_cast<int32_t>(zpacksize(p));
  // Three p x p matrices, one vector and three packed triangles: p = 3 takes 27 + 3 + 18 = 48
  // doubles.
  auto* work = static_cast<double*>(zmcdalloc(run, b->pool, 8.0 * (3.0 * p * p + p + 3.0 * q)));
  double* U = work;
  double* C = U + p * p;
  double* scratch = C + p * p;  // p x p
  double* mu = scratch + p * p;
  double* copy = mu + p;
  double* P = copy + q;
  double* sigma = P + q;

  zdcopy(q, b->robustScatter, 1, copy, 1);
  // A failure here does not stop the run: the eigenvalues become missing, the rest is still
  // computed and -3 is returned at the end. The values must be copied out before zmcddet, which
  // writes to the same eigenvalueWork.
  const bool eigenFailed = zmcdeigen(b, copy, scratch) != 0;
  if (eigenFailed) zdset(zmissing(), b->robustEstimate + p, p);
  else zdcopy(p, b->eigenvalueWork, 1, b->robustEstimate + p, 1);

  double det = 0.0, dropped = 0.0;
  if (zmcddet(b, rw.Sw, &det, &dropped) != 0) return -3;
  b->determinant = det;
  b->droppedCount = dropped;
  if (dropped != 0.0) zmcdwarn(run, msg724::kMcdScatterSingular);
  zdcopy(p, b->eigenvalueWork, 1, mu, 1);
  zdcopy(p * p, b->eigenMatrixWork + p, 1, U, 1);

  // Must come before projected, whose zsyminvdet overwrites the eigenvalueWork that these
  // distances read.
  zmcdeigdistteam(zmcdrowteam(run, n), b, n, b->data);
  flags(run);
  directions(run, U, mu, C);
  projected(run, U, sigma, P, scratch);
  zdcopy(q, b->robustScatter, 1, b->robustEstimate + 2 * p, 1);
  return eigenFailed ? -3 : 0;
}

// The raw estimate of the search feeds the reweighting, whose scatter Sw gives zmcdfinal its
// determinant and eigen basis. A failure in any stage comes back as -3.
int32_t zmcdmultivariate(McdRun* run) {
  McdBlock* b = run->b;
  const double q = static_cast<double>(zpacksize(run->p));
  McdRaw raw{};
  raw.t = static_cast<double*>(zmcdalloc(run, b->pool, 8.0 * run->p));
  raw.S = static_cast<double*>(zmcdalloc(run, b->pool, 8.0 * q));
  if (zmcdsearch(run, &raw) != 0) return -3;
  McdReweighted rw{};
  rw.Sw = static_cast<double*>(zmcdalloc(run, b->pool, 8.0 * q));
  if (zmcdreweight(run, raw, &rw) != 0) return -3;
  return zmcdfinal(run, rw);
}
