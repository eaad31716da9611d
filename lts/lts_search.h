// The candidate lists and subgroups of the LTS search, and the subgroup
// analysis tables shown at fixed points of it (with SUBANALYSIS only).
#pragma once
#include <cstdint>

struct ProcCtx;
struct LtsWork;

// Ten slots of an objective and p coefficients (missing: an empty slot).
struct LtsCandidates {
  double* obj;
  double* coef;
};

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
