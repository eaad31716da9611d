// The candidate lists and subgroups of the LTS search, the candidate stages
// it shares with the LTS start of MM, and the subgroup analysis tables shown
// at fixed points of it (with SUBANALYSIS only).
#pragma once
#include <cstdint>

struct ProcCtx;
struct LtsWork;

// Ten slots of an objective and p coefficients (missing: an empty slot).
struct LtsCandidates {
  double* obj;
  double* coef;
};

// The rows and rules of one stage of a search.
struct LtsStage {
  const double* X;     // nw rows of p + 1, response last
  int32_t nw, hw;      // rows and coverage
  int32_t limit;       // C-steps of a candidate
  bool final;          // the best fit goes to the block's bestCoef (and bestSubset when it has one) and w->bestObj
  bool subgroupFirst;  // the first stage within a subgroup: a singular refit from the third candidate on draws again
  bool local;          // handed to the intercept adjustment
};

// What the two searches treat differently; the stages themselves are one.
struct LtsRules {
  // Every C-step refit counts: the search fails when the singular ones are
  // too large a share of all refits (else only a singular refit that leads
  // to a redraw counts, as a share of the subsets drawn).
  bool everyRefit;
  // A redraw starts its C-steps afresh (else the objectives of the two
  // C-steps before survive it).
  bool freshRedraw;
  // An offer to a list is a duplicate when some slot of its objective holds
  // its coefficients (else only when every such slot does).
  bool anyEqualDuplicate;
  // The one-parameter start: an x within 1e-10 of 0 is singular (a NaN x is
  // not) and such a start goes on from the block's last least-squares
  // coefficient, which a regular start also sets (else a NaN x is singular
  // too and the candidate keeps its own coefficient).
  bool startFromLastFit;
  // The intercept adjustment of a candidate's residuals r of the stage's rows
  // (it may move b[0]); null for none.
  void (*adjust)(ProcCtx* ctx, LtsWork* w, const LtsStage& st, double* b, double* r);
  // Whether the adjustment acts before the final stage (null: never); the
  // candidates then run one at a time (its window sums use a team).
  bool (*adjustsEarly)(const ProcCtx* ctx, const LtsWork* w);
};

// The lanes of a search and room for a batch of candidates (lts_search.cpp);
// no lanes when the search runs one candidate at a time.
struct LtsLane;
struct LtsStarted;
struct LtsBatch {
  ProcCtx* ctx;
  const LtsStage* st;
  LtsLane* lanes;
  LtsStarted* cands;
  int32_t count, laneCount, size;
};
// Lanes for stages of up to rows rows when threads serve the search: more
// than one thread, enough work, p >= 2 and no early adjustment; else none.
LtsBatch zltsbatch(ProcCtx* ctx, LtsWork* w, int32_t rows);
// A first stage of count candidates into l: p-subsets drawn at random from
// *seed, or the next ones after w->combo, each started by its least-squares
// fit, refined by st.limit C-steps and offered to l. With threads the C-steps
// run on the lanes in batches whose starts are drawn in order and whose
// offers follow in candidate order, giving the numbers of a run without
// threads. 0, or kLtsSearchSingular when too many fits were singular.
int32_t zltsfirststage(ProcCtx* ctx, LtsWork* w, const LtsStage& st, int32_t count, bool random, uint32_t* seed,
                       LtsCandidates* l, LtsBatch* a);
// The candidates of l up to count and its first empty slot refined on the
// stage's rows and offered to into (null: the final stage); the same result
// codes.
int32_t zltsrefine(ProcCtx* ctx, LtsWork* w, const LtsStage& st, const LtsCandidates* l, int32_t count,
                   LtsCandidates* into, LtsBatch* a);
// Offers (q, b) to the sorted list l: ahead of the first slot that is not
// below q, unless it is a duplicate by the rule (anyEqual: LtsRules).
void zltsoffer(LtsCandidates* l, double q, const double* b, int32_t p, bool anyEqual);

struct LtsSubgroups {
  int32_t k;        // groups drawn
  int32_t total;    // observations drawn
  int32_t hg;       // coverage of each group
  int32_t hMerged;  // coverage of the merged stage
  int32_t nrep;     // subsets asked for, before the split over the groups
  int32_t* sizes;   // k
  int32_t* counts;  // k: subsets of each group
  int32_t* members; // 2·total: drawn observations in increasing order, then their groups
};

// The number of groups: min(NSUBGROUPS, trunc(n/S)).
int32_t zltssubgroupcount(int32_t n, int32_t nsubgroups, int32_t size);
// Sizes by n (halves, thirds, quarters, or S each), subset counts, coverages
// and the total of the sg->k groups into the caller's arrays.
void zltssubgroupsizes(LtsSubgroups* sg, int32_t n, int32_t h, int32_t p, int32_t size, int32_t nrep);

// The Groups table and the CStep factoid after the set-up (sg null without
// subgroups; firstCount the first stage's subset count then; finalLimit the
// C-step limit of the final stage).
void zltssetup(ProcCtx* ctx, LtsWork* w, const LtsSubgroups* sg, int32_t firstCount, int32_t finalLimit);
// BestSubEstimates from the k group lists after the first stage within
// subgroups (lists non-null), else BestEstimates from the single list,
// titled for a search within subgroups when merged is 1.
void zltsbest(ProcCtx* ctx, LtsWork* w, const LtsCandidates* lists, const LtsCandidates* single, int32_t k);
// The best h observations of the final stage: the BestHalf matrix, or a note
// for large n.
void zltsbesthalf(ProcCtx* ctx, LtsWork* w);
