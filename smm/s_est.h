// S estimation: the fit of one BY group (zsest, declared with the other
// estimators in frame/fit/fit.h) and the pieces the S start of MM and the
// goodness of fit reuse: the block's work arrays and data rows, the subset
// search, the profile factoid, the refinement and the chi records
// (mest/loss_family.h, smm/s_chi.h).
#pragma once
#include <cstdint>

#include "mest/m_fit.h"  // MDesignRowFn
#include "mest/m_rows.h"  // zmdesignrow
#include "smm/s_chi.h"

struct ProcCtx;
struct SBlock;
struct HostPool;

// A zero-filled block of `bytes` (64-bit) from pool; a request beyond the
// pool's 32-bit sizes, or one the pool cannot meet, reports the shortage and

// Destroys the block's private pool, makes a new one and allocates from it
// the data rows (n rows of p + 1), the subset rows and draw indices (h), the
// best and candidate estimates (p), the two n-vectors work1 and work2 and
// the arrays of the block's subset fit.
void zsworkarrays(ProcCtx* ctx, SBlock* b, int32_t n, int32_t p, int32_t h);

// One pass over the kept observations into b->sData: per observation the
// values of the design columns whose parameter-map entry k is in 0..p-1
// (standardised, at position k), then the response less its offset: the
// search and the null fits work on y - o, as every residual of the fit does.
void zsdatarows(ProcCtx* ctx, SBlock* b, int32_t p, MDesignRowFn row = zmdesignrow);

// The number of candidates of a count rule (0 NREP= value, 1 the default
// table, 2 NREP1) for p parameters.
int32_t zscandidates(int32_t rule, int32_t nrep, int32_t p);

// The breakdown point shown in the profiles: beta over the family's largest
// chi, at most 0.5.
double zsbreakdown(int32_t chiType, double c, double beta);

// The profile factoid of an S fit or start: n, p, h, the chi name, c, the
// breakdown point and, when showEfficiency, the efficiency.
struct SProfileRows {
  const char* templateName;
  const char* name;
  int32_t label;  // catalogue 724
  int32_t n, p, h;
  int32_t chiType;
  double c, breakdown, efficiency;
  bool showEfficiency;
};
void zsprofile(ProcCtx* ctx, SBlock* b, const SProfileRows& rows);

// The subset search over the block's data rows. The results: b->best and
// *scale, and the block's subsetsDrawn, singularSubsets and scaleCollapsed.
struct SSearchArgs {
  int32_t n, p, h;
  int32_t candidates;
  double beta;
  int32_t maxIter;    // scale iterations per candidate
  double tolerance;   // a best scale below it ends the search
  double singular;    // relative convergence of the scale iteration
  double failRatio;
  uint32_t seed;      // a private copy; the run's seed does not move
  double c;
  const LossSums* chi;
  int32_t tooManyMessage;  // 724/n issued when too many subsets are singular
  bool collapseRaises;     // a collapsed scale raises the return code
  bool exactWarns;         // an exact first candidate warns 724/78 and raises the return code
};
// 0, or -1 after the too-many-singular-subsets message.
int32_t zssearch(ProcCtx* ctx, SBlock* b, const SSearchArgs& args, double* scale);

// What the S fit's own search and MM's S start do differently around it.
struct SSearchRole {
  const char* profileTemplate;
  const char* profileName;
  int32_t profileLabel;
  bool profile;         // the profile is made (MM's start only when printing)
  bool showEfficiency;
  int32_t tooManyMessage;
  bool collapseRaises;
  bool exactWarns;
};
// The chi family of CHIF= (Tukey's when none) at k0, the profile, the
// subset size h held to n (724 warns), and the search; zssearch's result.
int32_t zssearchfit(ProcCtx* ctx, SBlock* b, int32_t n, int32_t p, int32_t h, int32_t candidates,
                    const SSearchRole& role, double* scale);

// Reweighting of the S estimates in ctx->parmEstimate from the scale
// ctx->scale: the residuals and weights into three new n-vectors of the
// context, the refined scale into the S block, the end message and
// FitStatus. The S block's collapse flag is set when the scale or the
// estimates collapse.
void zsrefine(ProcCtx* ctx);
// FitStatus := the first 12 characters of label 724/label.
void zsfitstatus(ProcCtx* ctx, int32_t label);
void zsrefinerows(ProcCtx* ctx, MDesignRowFn row);

// The covariance of the S estimates (data scale) by the block's ASYMPCOV=
// form into b->covB, the standard errors and the limits with quantile z.
void zscovariance(ProcCtx* ctx, double z, MDesignRowFn row = zmdesignrow);
// Standard errors and limits without a covariance: missing, or for a
// collapsed fit 0 and the estimate.
void zsnocovariance(ProcCtx* ctx, bool collapsed);

// zsest with the design rows from `row`.
int32_t zsestrows(ProcCtx* ctx, MDesignRowFn row);
