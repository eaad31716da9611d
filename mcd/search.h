// The multivariate MCD search (FAST-MCD with this system's constants) and
// what it hands to the reweighting.
#pragma once
#include <cstdint>

struct McdRun;

// One candidate MCD: centre, packed scatter, determinant over the retained
// eigenvalues and the count of dropped ones.
struct McdCandidate {
  double* t;
  double* S;
  double det;
  double dropped;
};

inline constexpr int kMcdListSlots = 10;

// The ten best candidates, by dropped descending, then det ascending.
struct McdBestList {
  McdCandidate slot[kMcdListSlots];
};

// The raw MCD: the best candidate of the final stage in sphered coordinates
// (det and dropped also in McdBlock) and its median distance.
struct McdRaw {
  double* t;
  double* S;
  double med;
};

// Subgroups of the search for n observations (none below 600).
struct McdStagePlan {
  int32_t groups;        // 0 without subgroups
  int32_t size[5];       // m_g
  int32_t subsets[5];    // s_g
  int32_t groupH;        // trunc(m_1 h / n)
  int32_t mergedH;       // trunc((m_1 + ... + m_k) h / n)
  int32_t finalCandidates;
  int32_t finalSteps;
};

McdStagePlan zmcdplan(int32_t n, int32_t p, int32_t h);
// Inserts e (copied) into the list unless it ranks below every slot or
// equals a slot of the same (det, dropped) from its place on.
void zmcdinsert(McdBestList* list, int32_t p, const McdCandidate& e);

// Spheres the data in place and searches; 0 with the raw MCD in *raw, -3
// for the failure path.
int32_t zmcdsearch(McdRun* run, McdRaw* raw);

// The reweighted estimates in sphered coordinates, which the final
// distances measure from.
struct McdReweighted {
  double* Sw;  // packed; the centre t_w is in McdBlock::center
};

// Consistency factor, final cutoffs, reweighting, the final centre and
// scatter in the units of the data and the dependencies of that scatter.
int32_t zmcdreweight(McdRun* run, const McdRaw& raw, McdReweighted* rw);
// Robust and orthogonal distances, leverage flags, principal directions
// and projected classical distances.
int32_t zmcdfinal(McdRun* run, const McdReweighted& rw);
// Scales each row of the p x p matrix C so that its largest element is +1:
// the last element whose magnitude is at least the largest before it gives
// the sign. A zero row stays 0.
void zmcdunitrows(double* C, int32_t p);
