// The stages of an LTS fit and the working storage they share. Everything
// lives in the LTS block's pool, made afresh at every fit.
#pragma once
#include <cstdint>

#include "numeric/constants.h"

struct ProcCtx;
struct LtsBlock;
struct LtsRules;

inline constexpr double kLtsPivotTol = kRoundoff1000;
inline constexpr int32_t kListSlots = 10;

struct LtsWork {
  LtsBlock* block;
  const double* X;  // n rows of p + 1: design values in parameter order, response last
  int32_t n, p, h;
  double factor;
  double* resid;      // n
  double* sorted;     // n: sorted copy of the residuals
  double* absResid;   // n
  int32_t* order;     // n: selection permutation
  int32_t* front;     // n: the front of the selection, sorted
  int32_t* combo;     // p: the current p-subset
  double* subset;     // n rows of p + 1: gathered rows of a fit
  double* loc;        // n + 1: location output of zltsuniv
  double* b;          // p: coefficients of the current candidate
  double* listObj;    // kListSlots
  double* listCoef;   // kListSlots rows of p
  double* stageRows;  // n rows of p + 1: the working rows of a subgroup or of the merged stage
  // The local form of the intercept adjustment.
  double* absSorted;  // n
  int32_t* order2;    // n
  double* gathered;   // n
  double* window;     // n + 200
  double* tableRow;   // one double per design column: the row of the subgroup tables
  // What subset and block->rowWork hold in rows of p + 1, and resid,
  // absResid, order and front in entries (at least).
  int32_t scratchRows;
  double bestObj;
  const LtsRules* rules;   // how the search's candidates are treated (lts/lts_search.h)
  void* owner;             // the caller's own record, for the rules' hooks
  int64_t refits;          // C-step refits, counted when every refit counts
  int32_t singularRefits;  // singular C-step refits that led to a redraw, or every one when every refit counts
};

// The search for the best coefficients (into block->bestCoef, block->bestSubset
// and w->bestObj): 0, or one of the failures below (nothing reported).
inline constexpr int32_t kLtsSearchSingular = -1;   // too many singular subsets, or no regular refit
inline constexpr int32_t kLtsSearchDependent = -2;  // the regressors of a subgroup are dependent
int32_t zltssearch(ProcCtx* ctx, LtsWork* w);
// Residuals y - b·x of the first nw rows of X into r.
void zltsresid(const LtsWork* w, const double* X, int32_t nw, const double* b, double* r);
// Moves the intercept b[0] and the residuals r (nw) to the LTS location of the
// residuals with coverage hw, when the model and the options ask for it;
// local: the search may look only near the window of the residuals nearest 0
// (the merged and final stages of a search within subgroups).
void zltsiadjust(ProcCtx* ctx, LtsWork* w, double* b, double* r, int32_t nw, int32_t hw, bool local);
// Whether zltsiadjust moves anything.
bool zltsiadjusts(const ProcCtx* ctx, const LtsWork* w);
// A zero-filled array of count elements of size bytes from the block's pool;
// exhausted memory ends the step with 1016.
void* zltsalloc(ProcCtx* ctx, LtsWork* w, int64_t count, int64_t size);
// Scales, weights, estimates and the estimates table of the best fit: 0, or
// -1 when no refit of the final stage was regular (message issued).
int32_t zltsfinal(ProcCtx* ctx, LtsWork* w);
// The exact location-scale fit of an intercept-only model: 0, or -3 when the
// scale collapsed.
int32_t zltslocation(ProcCtx* ctx, LtsWork* w);
// Its computation alone: the scale, the location into *location, the
// responses into w->resid; nothing shown.
double zltslocationscale(ProcCtx* ctx, LtsWork* w, double* location);

// A factoid under the output manager: name, template and label message of
// catalogue 724; entries added with zltsentry*, finished with zltsfactoidend.
void* zltsfactoid(ProcCtx* ctx, const char* name, const char* templ, int32_t label);
void zltsentryint(void* factoid, int32_t label, int32_t value);
void zltsentrydouble(void* factoid, int32_t label, double value);
void zltsfactoidend(void* factoid);
// Copies the text of label message 724/label into FitStatus.
void zltsfitstatus(ProcCtx* ctx, int32_t label);
