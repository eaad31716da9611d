// The method blocks of a run and the work record of the TEST statements.
// The option decoding fills the option fields once per run; the estimators
// write the result fields (marked "fit") at every fit. Every block is
// zero-filled when made.
//
// Names used elsewhere for fields of these blocks:
//   MBlock    fitScale = scale, tuningC = c, scaleD = d, fitLambda = lambda,
//             huberBeta = scaleConst, critValue = finalCrit
//   MmBlock   initS = sStart, fitScale = scale, fitLambda = lambda
//   SBlock    fitScale = scale, "K0-in-effect" = k0Tuning,
//             "candidate-count rule" = nrepRule
//   LtsBlock  ltsCoverage = h, ltsParamCount = p, ltsObsCount = n,
//             ltsFactor = factor, ltsRawScale = rawScale,
//             ltsWeights = weights, ltsStdResiduals = stdResiduals,
//             ltsDataRows = dataRows
#pragma once
#include <cstdint>

struct HostPool;
struct ModelDesc;
struct EffectSpec;

inline constexpr int kMethodNameLen = 14;

// Weight functions of M estimation (WEIGHTFUNCTION=).
enum MWeightFunction : int32_t {
  kWfAndrews = 1,
  kWfBisquare = 2,
  kWfCauchy = 3,
  kWfFair = 4,
  kWfHampel = 5,
  kWfHuber = 6,
  kWfLogistic = 7,
  kWfMedian = 8,
  kWfTalworth = 9,
  kWfWelsch = 10,
};

// Scale methods of M estimation (SCALE=).
enum MScaleMethod : int32_t {
  kScaleLar = 1,
  kScaleLts = 2,
  kScaleTukey = 3,
  kScaleMed = 4,
  kScaleHuber = 5,
};

// Chi functions of S and MM estimation (CHIF=).
enum ChiFunction : int32_t {
  kChiTukey = 1,
  kChiYohai = 2,
};

struct MBlock {
  uint8_t covValid;        // fit: covB holds the covariance of the estimates
  uint8_t scaleCollapsed;  // fit
  uint8_t fixedScale;      // SCALE=LAR, SCALE=LTS or SCALE=value
  uint8_t critResid;       // CONVERGENCE=RESID
  uint8_t critCoef;        // CONVERGENCE=COEF
  uint8_t critWeight;      // CONVERGENCE=WEIGHT
  uint8_t asympH1;         // ASYMPCOV=H1, also when neither H2 nor H3
  uint8_t asympH2;
  uint8_t asympH3;
  uint8_t stdErrValid;     // fit: the standard errors and limits belong to the current estimates
  char methodName[kMethodNameLen];
  int32_t weightFunction;  // MWeightFunction
  int32_t scaleMethod;     // MScaleMethod
  double scale;            // SCALE= value when given; fit: the scale
  double finalCrit;        // fit: criterion of the final convergence check
  double a, b, c;          // weight-function constants
  double d;                // TUKEY or HUBER scale constant; 0 for the other scale methods
  double prevResidSq, residChangeSq, prevWeightSq, weightChangeSq;  // fit: sums of the last convergence test
  double rhoNull, rhoFull;  // fit: objective sums of the null and the full model
  double lambda;            // fit
  double scaleConst;        // fit: the Huber scale constant
  double rSquare, deviance, aicr, bicr;  // fit statistics
  double nullScale;         // fit: scale of the null model
  double* reducedCovB;      // packed covariance of the last test refit (in fitPool)
  double* covB;             // PackedCovB: P(P+1)/2 doubles
};

struct SBlock {
  HostPool* pool;           // fit: private pool
  char methodName[kMethodNameLen];  // only when the method is S
  uint8_t refinedTaken;     // fit: the refinement's scale was taken
  uint8_t covValid;         // fit
  uint8_t asympH1, asympH2, asympH3, asympH4;  // H4 when none of H1 to H3 (method S)
  uint8_t refine;           // not NOREFINE
  uint8_t nrepRule;         // 0 NREP=n given, 2 NREP1, else 1
  uint8_t k0Tuning;         // the tuning constant comes from K0
  uint8_t scaleCollapsed;   // fit
  uint8_t randomSubsets;    // fit
  uint8_t quietRefine;      // zsrefine issues no end message (the null refit of the goodness of fit)
  int32_t chiFunction[3];   // ChiFunction, three equal copies
  int32_t nrep;             // NREP=, -1 when absent
  int32_t subsetSize;       // SUBSETSIZE=, -1 when absent (kept as given)
  int32_t fitSubsetSize;    // fit: the subset size of this fit, p when SUBSETSIZE= is absent or below p
  int32_t maxIter;          // MAXITER=, 1000
  int32_t subsetsDrawn;     // fit
  int32_t singularSubsets;  // fit
  double k0;                // K0=; fit: the tuning constant c (from EFF= when given)
  double eff;               // EFF=, -1 when absent; fit: the efficiency computed for K0
  double scale;             // fit: S scale
  double tolerance;         // TOLERANCE=, 0.001
  double* covB;             // fit: PackedCovB
  double refinedScale;      // fit
  double finalCrit;         // fit
  double pivotTol;          // fit: pivot tolerance of the subset fits
  double* candidate;        // fit: candidate estimates, p doubles (the subset fit's coef)
  double* best;             // fit: estimates of the best candidate, p doubles
  double* sData;            // fit: data rows of paramRank + 1 doubles, response last
  double* subsetRows;       // fit: the rows of one subset, h rows of p + 1 doubles
  int32_t* drawIdx;         // fit: the indices of one draw, h
  double* work1;            // fit: at least n doubles (the search's residuals)
  double* work2;            // fit: at least n doubles (their absolute values)
  int32_t* pivots;          // fit: subset-fit pivot vector, p
  double* coef;             // fit: subset-fit coefficients, p
  double* xprod;            // fit: packed cross-products, (p+1)(p+2)/2
  double* workMatrix;       // fit: work matrix of the subset fit
  void* outManager;         // fit: copy of the output manager
  void* factoid;            // fit: the profile factoid being built
};

struct MmBlock {
  uint8_t covValid;         // fit
  uint8_t sStart;           // INITEST=S
  uint8_t ltsStart;         // INITEST=LTS
  uint8_t biasTest;         // BIASTEST
  uint8_t state;            // fit: the estimator's state byte
  uint8_t critResid, critCoef, critWeight;     // CONVERGENCE=
  uint8_t asympH1, asympH2, asympH3, asympH4;  // H4 when none of H1 to H3
  uint8_t stdErrValid;      // fit
  uint8_t scaleCollapsed;   // fit
  char methodName[kMethodNameLen];
  int32_t chiFunction[3];   // ChiFunction, three equal copies
  double scale;             // fit: sigma
  double c0;                // constant of the starting scale and of the bias test
  double c1;                // tuning constant of the MM fit
  double eff;               // EFF=, 0.85
  double biasLevel;         // BIASTEST(ALPHA=), 0.99
  int32_t ltsNrep;          // LTS start: NREP=, 0 when absent
  int32_t ltsCstep;         // 2
  int32_t ltsNsubgroups;    // 5
  int32_t ltsSubgroupSize;  // 300
  int32_t ltsNbest;         // 10
  double ltsStartLocation;  // fit: intercept estimate of the last LTS start
  double finalCrit;         // fit
  double prevResidSq, residChangeSq, prevWeightSq, weightChangeSq;  // fit
  double rhoNull, rhoFull;  // fit
  double lambda;            // fit
  double rSquare, deviance, aicr, bicr;  // fit statistics
  double* reducedCovB;      // packed covariance of the last test refit (in fitPool)
  double* covB;             // fit: PackedCovB
  void* outManager;         // fit: copy of the output manager
  void* factoid;            // fit: MMProfile factoid
};

struct LtsBlock {
  HostPool* pool;           // fit: private pool
  char methodName[kMethodNameLen];  // only when the method is LTS
  uint8_t iadjustAll;       // IADJUST=ALL unless IADJUST=NONE
  uint8_t iadjustNone;      // IADJUST=NONE
  uint8_t subAnalysis;      // SUBANALYSIS
  uint8_t scaleCollapsed;   // fit: a set flag makes the fit end as a collapsed fit
  // EXACT, kept apart from the collapse flag: the fit driver clears that flag
  // after each collapsed fit, and the LTS fit presets it from this byte.
  uint8_t exact;
  int32_t h;                // fit: coverage
  int32_t nrep;             // NREP=, 0 when absent
  int32_t cstep;            // CSTEP=, 2
  int32_t nsubgroups;       // NSUBGROUPS=, 5
  int32_t subgroupSize;     // SUBGROUPSIZE=, 300
  int32_t nbest;            // NBEST=, 10, at most 10
  int32_t randomSubsets;    // fit: 1 random p-subsets, 0 all p-subsets
  int32_t p;                // fit
  int32_t n;                // fit
  int32_t subsetsDrawn;     // fit
  int32_t singularSubsets;  // fit
  double sLts;              // fit: raw scale times the consistency factor
  double wScale;            // fit: weighted scale
  double pivotTol;          // fit
  double factor;            // fit: consistency factor
  double rawScale;          // fit
  double cutoff;            // fit
  double rSquareScale, rSquare;  // fit statistics
  double* bestCoef;         // fit: p doubles
  double* dataRows;         // fit: n rows of p + 1 doubles, response last
  double* weights;          // fit: n doubles, 1 non-outlier, 0 outlier
  double* stdResiduals;     // fit: n doubles
  double* coef;             // fit: subset-fit coefficients, p
  double* rowWork;          // fit
  double* xprod;            // fit: packed cross-products, (p+1)(p+2)/2
  int32_t* pivots;          // fit: p
  double* winWork;          // fit: window sums, at least 2n - h + 1
  int32_t* bestSubset;      // fit: the h observations (0-based) of the best fit, as the search left them
  int32_t lastCsteps;       // fit: C-steps of the candidate processed last
  int32_t nDigits;          // fit: decimal digits of n
  double* rsqWork;          // fit: 2n doubles of scratch for the LTS R-square
  double* rsqSquares;       // fit: n doubles of scratch for the LTS R-square
  void* outManager;         // fit: copy of the output manager
  void* factoid;            // fit
};

struct McdBlock {
  uint8_t cutoffGiven;       // LEVERAGE(CUTOFF=)
  uint8_t cutoffAlphaGiven;  // LEVERAGE(CUTOFFALPHA=)
  uint8_t mcdCutoffGiven;    // MCDCUTOFF=
  uint8_t mcdAlphaGiven;     // MCDALPHA=
  uint8_t ptolGiven;         // PROJECTIONTOLERANCE=
  uint8_t pcutoffGiven;      // PROJECTIONCUTOFF=
  uint8_t palphaGiven;       // PROJECTIONALPHA=
  uint8_t mcdInfo;           // MCDINFO
  char methodName[kMethodNameLen];
  int32_t h;                 // QUANTILE= or H=, 0 when absent
  double cutoffValue;        // leverage cutoff value, -1.0
  double cutoffAlpha;        // leverage cutoff level, -1.0
  double mcdCutoff;          // MCD cutoff or level, 0.975
  double projTol;            // 1000 x singular unless given
  double projCutoff;         // projection cutoff or level, 10.82757
  double singular;           // pivot tolerance: a copy of the context's
  // fit
  HostPool* pool;
  int32_t p, n;
  int32_t randomSubsets;
  int32_t leverageCount;
  int32_t keptComponents;
  int32_t centerMode;
  int32_t depMismatch;
  double trimFraction;
  double leverageCutoff;      // on the robust-distance scale
  double projLeverageCutoff;  // with the dropped components left out of the DF
  double determinant;
  double droppedCount;
  void* factoid;
  int32_t* columns;           // p
  double* data;               // n x p
  double* data2;              // n x p
  double* classicalMeans;     // p
  double* eigenvalues;        // p
  double* components;         // p x p, one direction per row
  double* center;             // p
  double* mcdDistances;       // 3n: classical and robust squared distances, non-leverage weights
  double* orthD2;             // n
  double* subspaceD2;         // n
  double* robustEstimate;     // robust center, eigenvalues, packed scatter
  double* robustScatter;      // packed, on the data scale
  // kernel work of a run, in its private pool
  double* eigenMatrixWork;    // p scale factors, then a p x p eigenvector matrix
  double* eigenvalueWork;     // 2p: eigenvalues (descending), then off-diagonal work
  int32_t* pivotWork;         // p pivot indices
};

// No statement option selects the LMS or MVE methods; their blocks are never
// made and the context's pointers stay null.
struct LmsBlock {
  char methodName[kMethodNameLen];
};
struct MveBlock {
  char methodName[kMethodNameLen];
};

struct TestBlock {
  ModelDesc* testModel;      // the model description of the fit
  int32_t testEffectCount;   // effects of the TEST statement
  int32_t rhoDf;             // parmRank - reducedRank
  int32_t rn2Df;             // tested parameters not aliased in the fit
  int16_t* testedFlags;      // per design column 1 for a tested column
  uint8_t wantRho;
  uint8_t wantRn2;
  double rhoFull;            // objective sum of the full fit
  double rhoReduced;         // the same for the reduced-model refit
  double rn2;                // the Rn2 quadratic form
  double lambda;             // lambda of the Rho test
  EffectSpec** testEffects;  // the TEST statement's effect list
};

// The sums of one iteration's convergence test: the previous residuals
// and weights squared and their squared changes.
struct CritSums {
  double prevResid, residChange, prevWeight, weightChange;
  CritSums& operator+=(const CritSums& o) {
    prevResid += o.prevResid;
    residChange += o.residChange;
    prevWeight += o.prevWeight;
    weightChange += o.weightChange;
    return *this;
  }
};

// The convergence sums of the last test, kept in an M or MM block for the
// criterion in use (RESID: previous residuals and their change; WEIGHT:
// previous weights and their change).
template <class Block>
void zkeepcritsums(Block* b, double prevResid, double residChange, double prevWeight, double weightChange) {
  if (b->critResid) {
    b->prevResidSq = prevResid;
    b->residChangeSq = residChange;
  }
  if (b->critWeight) {
    b->prevWeightSq = prevWeight;
    b->weightChangeSq = weightChange;
  }
}
