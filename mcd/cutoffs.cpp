// The coverage and cutoffs of an MCD run, settled in three moments: at entry
// (coverage, leverage cutoff), after the classical analysis (projection
// cutoff) and once the raw scatter's dropped count is known (reduced
// dimension, MCD cutoff, comparison notes).
#include <cmath>

#include "frame/method_blocks.h"
#include "frame/proc_ctx.h"
#include "frame/warn.h"
#include "host/kernel.h"
#include "mcd/mcd_run.h"
#include "numeric/distributions.h"

namespace {

double chi2(double q, double df) {
  double v = 0.0;
  zchisqquant(q, df, &v);
  return v;
}

// The bounds keep 1 - a strictly between 0 and 1, where the quantile is positive and finite. A NaN
// fails the comparisons and so counts as out of range.
bool alphaInRange(double a) { return a >= 0.00001 && a <= 0.99999; }

}  // namespace

void zmcdwarn(McdRun* run, int32_t number, std::initializer_list<HostMsgArg> args) {
  zwarn(run->ctx, number, args);
}

void zmcdcoverage(McdRun* run) {
  McdBlock* b = run->b;
  const int32_t n = run->n, p = run->p;
  const int32_t hmin = n / 2 + 1;
  // With n = 20 and p = 3 the coverage may run from hmin = 11 to hmax = (60 + 3 + 1) / 4 = 16.
  const int32_t hmax = (3 * n + p + 1) / 4;
  int32_t h = b->h;
  // An h of 0 asks for the default and takes hmax without a warning; one outside the range gets
  // the same value with a warning.
  if (h == 0) {
    h = hmax;
  } else if (h < hmin || h > hmax) {
    zmcdwarn(run, msg724::kCoverageHOutOfRange, {msgInt(hmin), msgInt(hmax)});
    h = hmax;
  }
  run->h = h;
  // This overwrites the option in the block. zmcd saved it in hOption beforehand and restores it
  // on leaving, so the next group starts from the user's value.
  b->h = h;
  b->trimFraction = 1.0 - static_cast<double>(h) / n;

  run->q995 = chi2(0.995, p);
  if (b->cutoffGiven) {
    const double v = b->cutoffValue;
    b->leverageCutoff = v;
    // c2 is on the squared distance scale, leverageCutoff on the distance scale; each branch must
    // keep the pair in step.
    run->c2 = v * v;
    if (v < 0.0001) {
      zmcdwarn(run, msg724::kCutoffTooSmall);
      run->c2 = chi2(0.975, p);
      b->leverageCutoff = std::sqrt(run->c2);
    }
  } else {
    if (b->cutoffAlphaGiven) {
      const double a = b->cutoffAlpha;
      if (alphaInRange(a)) {
        run->c2 = chi2(1.0 - a, p);
      } else {
        zmcdwarn(run, msg724::kCutoffAlphaOutOfRange);
        run->c2 = chi2(0.975, p);
      }
    } else {
      run->c2 = chi2(0.975, p);
    }
    b->leverageCutoff = std::sqrt(run->c2);
  }
  // The two cutoffs stay equal unless zmcdfinalcutoffs finds dropped dimensions and recomputes
  // this one.
  b->projLeverageCutoff = b->leverageCutoff;
}

void zmcdprojcutoff(McdRun* run) {
  McdBlock* b = run->b;
  // One option field serves two meanings: a tail level when palphaGiven is set, otherwise the
  // cutoff itself.
  const double v = run->projCutoffOption;
  const double fallback = chi2(0.999, 1.0);
  if (b->palphaGiven) {
    // A level whose quantile does not exist (0 or below) takes the fallback
    // too: a cutoff left at 0 would switch the kernels to their built-in
    // tolerances.
    double q = 0.0;
    if (v > 0.999 || zchisqquant(1.0 - v, 1.0, &q) != 0) {
      zmcdwarn(run, msg724::kPalphaOutOfRange);
      q = fallback;
    }
    b->projCutoff = q;
  } else if (b->pcutoffGiven && v < 0.01) {
    zmcdwarn(run, msg724::kPcutoffTooSmall);
    b->projCutoff = fallback;
  } else {
    b->projCutoff = v;
  }
}

int32_t zmcdfinalcutoffs(McdRun* run, double dropped) {
  McdBlock* b = run->b;
  const double k = run->p - dropped;
  // Written as a negation so that a NaN is refused as well. The -3 comes before any cutoff has
  // been changed.
  if (!(k > 0.0)) return -3;
  double inForce = b->leverageCutoff;
  if (dropped > 0.0) {
    run->q995 = chi2(0.995, k);
    // A cutoff given as a value does not depend on the dimension, so it is only squared again; the
    // quantile forms are retaken with k degrees of freedom.
    if (b->cutoffGiven) run->c2 = b->leverageCutoff * b->leverageCutoff;
    else if (b->cutoffAlphaGiven && alphaInRange(b->cutoffAlpha)) run->c2 = chi2(1.0 - b->cutoffAlpha, k);
    else run->c2 = chi2(0.975, k);
    b->projLeverageCutoff = std::sqrt(run->c2);
    inForce = b->projLeverageCutoff;
  }

  const double w = run->mcdCutoffOption;
  const bool byCutoff = b->mcdCutoffGiven, byAlpha = b->mcdAlphaGiven;
  // The default is set first, so the branches below that only warn leave it in force.
  double mm = chi2(0.975, k);
  if (byCutoff) {
    // When both options are given the cutoff wins and w is read as a distance, not as a level.
    if (byAlpha) zmcdwarn(run, msg724::kMcdCutoffAndAlpha);
    if (w < 0.0001) zmcdwarn(run, msg724::kMcdCutoffTooSmall);
    else mm = w * w;
  } else if (byAlpha) {
    if (alphaInRange(w)) mm = chi2(1.0 - w, k);
    else zmcdwarn(run, msg724::kMcdAlphaOutOfRange);
  }
  const double M = std::sqrt(mm);
  b->mcdCutoff = M;

  // With no option given for either cutoff, both are the 0.975 quantile on k and no note arises; a
  // note needs a leverage option that moved inForce away from M.
  if (!byCutoff && !byAlpha && std::fabs(M - inForce) > 0.00001) {
    if (b->cutoffAlphaGiven) {
      double cdf = 0.0, sf = 0.0;
      // Turns the cutoff in force back into its upper tail probability on k degrees of freedom; a
      // valid cutoffAlpha of 0.05 comes back as about 0.05.
      znchisqcdf(inForce * inForce, k, 0.0, &cdf, &sf);
      zmcdwarn(run, msg724::kCutoffTailsDiffer, {msgDouble(sf)});
    } else if (b->cutoffGiven) {
      zmcdwarn(run, msg724::kCutoffsDiffer, {msgDouble(M), msgDouble(inForce)});
    }
  }
  return 0;
}
