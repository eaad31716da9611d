// The procedure context: the one record of a run, zero-filled at its start by
// the procedure main. Every phase, estimator and table builder receives it.
//
// Other names the estimator, statistics and output code uses for fields here:
//   estimates = parmEstimate       paramMap = parmMap       paramRank = parmRank
//   finalScale = scale             softFailure = scaleCollapsed
//   noUsableObs = noValidObs       pivotMarks = sweepStatus
//   sweepWork = sscp (the work block of the crossproducts pass starts there:
//     the packed matrix, then sweepTol, parmEstimate, parmMap, parmStdErr,
//     parmLowerCL, parmUpperCL and sweepPivotWork, p + 1 doubles each)
//   stdErrors/lowerCL/upperCL = parmStdErr/parmLowerCL/parmUpperCL
//   savedEstimates = fitEstimate   savedParamMap = depMap
//   colMeans/colScales = colLocation/colScale
//   fitResiduals = obsResidual     stdResiduals = obsWorkResidual
//   fitWeights = obsWorkWeight     outlierWeights = outlierWeight
//   diagTable = diagOn             diagOn (of the tables) = diagSummaryOn
//   idVars (records) = idInfos     idVarNums = idVars
//   idCount/idNumCount/idCharCount = nIdVars/nNumericIds/nCharIds
//   hasIdVars = idOn               hasOffset = offsetOn
//   showCovB/showCorrB = covbOn/corrbOn   covOut = covoutOn   fwls = fwlsOn
//   plotHistogram = plotHist       plotFitLimits = plotLimits
//   plotDistances = plotNeedsRD    rdLabelAll..rdLabelNone = rdLabel[0..3]
//   ddLabelAll..ddLabelNone = ddLabel[0..3]
//   testNumber = testIndex         testCount = nTestStmts
//   testLabelLength = testLabelLen printReduced = reducedParms
//   inputData = dataSet            outestData = outestSet
//   outputDefs = outputSets        outputValues = outputRow
//   convEpsWeight/Coef/Resid = convWeight/convCoef/convResid
//   finalCheckEps = fitLowerBound  ltsSubgroupCheck = oncePerRun
//   nUsed = nObsUsed               designCols = nDesignCols
//   weightCount/freqCount = nWeightVars/nFreqVars
//   rowEntries = slotCount         storeBlockRows = rowsPerBlock
//   weightEntry/freqEntry/recordEntry/offsetEntry = weightSlot/freqSlot/idSlot/offsetSlot
//   rowBuffer/numBuffer/classBuffer = keptRows/keptNumeric/keptClass
//   levelLayout = labelLayout      paramNames = colNameStrings
//   nameWidth = effectNameWidth    fitMethodName = fittedMethodName
//   outestColCount = nParms        outestColNames/Labels = parmNameTexts/parmLabelTexts
//   respVar = respInfo             OutManager = outManager
//   fitLambda, huberBeta: the MBlock's lambda and scaleConst (frame/method_blocks.h)
#pragma once
#include <cstdint>

#include "data/parallel/par_team.h"
#include "frame/method_blocks.h"
#include "host/pool.h"

struct StmtNode;
struct StmtBuffer;
struct HostDataSet;
struct HostDsRow;
struct HostStore;
struct HostPool;
struct HostVarInfo;
struct HostVarMap;
struct HostString;
struct DesignCtx;
struct DesignMatrix;

// Thread and timing options of the run (system options and the performance
// statement).
struct PerfOptions {
  StmtNode* statement;   // the performance statement used (the last), or null
  int32_t cpuCount;      // CPUs to use
  int32_t hostCpuCount;  // the host's CPU count
  uint8_t threadsOn;     // run loops on worker threads
  uint8_t details;       // DETAILS
  uint8_t allDetails;    // ALLDETAILS$
  uint8_t timing;        // details and not NOTIMING
  uint8_t status;        // STATUS
  uint8_t force;         // FORCE$: use the thread teams below the minimum work
};

// One of the seven variable-list records the statement reading starts from.
struct VarListRec {
  int32_t count;
  int32_t capacity;
  int32_t* items;
};

// The INEST= record: the data set, its variable count, and the variable map
// the preparation builds over it.
struct InestRec {
  HostDataSet* dataSet;
  int32_t varCount;
  uint8_t typePresent;  // the data set has _TYPE_
  char type[8];         // _TYPE_ of the row read
  double* values;       // one per parameter
  HostVarMap* map;
};

// A 16-bit length and up to 256 characters.
struct CountedText256 {
  int16_t length;
  char text[256];
};

struct ProcCtx {
  // Host objects and the current table.
  void* rootObject;      // the step's root output object
  void* outManager;      // the output manager; receives the run's object messages
  void* curTable;        // data object of the table being built
  void* curHandle;       // output handle of the table being built
  void* strContext;      // host string context
  void* labelLayout;     // ParmLabelLayout of the BY group

  // Blocks and design objects.
  MBlock* mBlock;
  SBlock* sBlock;
  MmBlock* mmBlock;
  LtsBlock* ltsBlock;
  LmsBlock* lmsBlock;    // no option selects LMS; stays null
  McdBlock* mcdBlock;
  TestBlock* testBlock;
  MveBlock* mveBlock;    // no option selects MVE; stays null
  DesignCtx* designCtx;
  void* keptRows;        // row-stream array or block buffer of the kept observations
  DesignMatrix* designMatrix;  // the fit's dense standardised rows, or null

  // Graphics switch and statement buffer.
  int32_t graphicsOn;
  int32_t stmtBufSize;
  int32_t stmtBufWord3;
  int32_t stmtBufFailed;
  VarListRec varLists[7];
  StmtBuffer* stmtBuffer;

  // Settings and fit scalars.
  double failRatio;       // FAILRATIO=, 0.99
  double* designRow;      // p doubles
  int32_t oncePerRun;     // 1 from the preparation
  double alpha;           // ALPHA=, 0.05
  double chiBeta;         // E[chi(Z)] of the active chi
  double sEfficiency;     // Gaussian efficiency of the S chi
  double fillValue;       // value with which OUTEST rows are preset
  double iterObjective;   // objective of the current IterHistory row
  double convWeight;      // WEIGHT criterion, 1e-8
  double convCoef;        // COEF criterion, 1e-8
  double convResid;       // RESID criterion, 1e-8
  double fitLowerBound;   // MODEL slot 15, 1e-4
  double singular;        // SINGULAR=, 1e-12
  double cutoff;          // CUTOFF=, -1 for the method's default
  double fixedIntercept;  // INTERCEPT=
  double savedScale;      // scale around the goodness-of-fit tables
  double scale;           // scale of the current fit
  double looser;          // MODEL LOOSER$= (slot 10), 2.0; read by the test refits

  // Data-pass results and fit vectors.
  void* keptNumeric;
  double sumWeights;
  double* sweepTol;       // X'Wy in the crossproducts pass, then the pivot tolerances
  double* sscp;           // packed SSCP; the whole sweep work block starts here
  double* depRows;        // packed dependence rows of aliased regressors
  double* parmEstimate;   // one per design column
  double* fitEstimate;    // copy of parmEstimate at the end of each fit
  double* colLocation;
  double* colScale;
  double* colMean;        // 2p: means, then standard deviations
  double* inestSlopes;
  double* outputRow;      // nDataVars + 14 doubles; slots 0..12 the OUTPUT statistics
  double* outestRow;
  double* parmStdErr;
  double* parmLowerCL;
  double* parmUpperCL;
  double* sweepPivotWork;   // the work vector of hostSweepPivot, seventh of the sweep block
  double* obsResidual;      // per kept observation: residual of the current fit
  double* obsWorkResidual;  // per kept observation: working residuals of the fits
  double* obsWorkWeight;    // per kept observation: working weights of the fits
  double* iterVec;          // work vector of the M fit read by the M tests
  double* iterCoef;         // data-scale coefficients of the current IterHistory row
  double* outlierWeight;    // per kept observation 0 (outlier) or 1
  double respWMean;
  double respWStdDev;
  double respMean;
  double respStdDev;
  double scaleDF;

  // Statements, variable information and seed.
  StmtNode* procNode;
  StmtNode* modelNode;
  void* parmNames;               // P + 1 entries: i16 length, text address
  const HostVarInfo* weightInfo;
  const HostVarInfo** idInfos;
  const HostVarInfo* respInfo;
  const HostVarInfo* offsetInfo;
  void* xdataEntries;
  int32_t seed;

  // Data sets, stores and pools.
  HostDataSet* dataSet;
  HostDataSet* xdataSet;
  HostStore* rowStore;
  HostStore* quantStore;
  HostStore* numStore;
  HostStore* classStore;
  HostPool* fitPool;
  HostVarMap** dataMapSlot;  // receives the run's empty variable map of DATA=
  HostDsRow** outputSets;    // one per OUTPUT statement after the MODEL statement in use: its data set's row object, or null
  HostDataSet* outestSet;
  HostDataSet* inestSet;
  void* outestWriter;

  // Counts, indexes and widths.
  int32_t ltsH;
  int32_t nParms;
  int32_t returnCode;
  int32_t maxIter;
  int32_t iterRows;
  int32_t nDataVars;
  int32_t nByVars;
  int32_t nWeightVars;
  int32_t nFreqVars;
  int32_t nOffsetVars;
  int32_t nIdVars;
  int32_t nNumericIds;
  int32_t nCharIds;
  int32_t inestCount;
  int32_t nModelStmts;
  int32_t outputIndex;
  int32_t testIndex;
  int32_t nTestStmts;
  void* keptClass;
  int32_t orderCode;
  int32_t rowsPerBlock;
  int32_t nDesignCols;
  int32_t parmRank;
  int32_t slotCount;
  int32_t weightSlot;
  int32_t freqSlot;
  int32_t idSlot;
  int32_t offsetSlot;
  int32_t nClassRefs;
  int32_t maxClassVarsPerEffect;
  int32_t effectNameMax;
  int32_t effectNameWidth;
  int32_t levelTextWidth;
  int32_t* parmMap;
  int32_t* depMap;
  int32_t outputCount;   // OUTPUT statements of the step
  int32_t reducedRank;   // non-aliased parameters of the reduced model of the current test
  int32_t* byVars;       // BY variable numbers (PROC slot 0)

  // Texts, lists and observation counts.
  char testLabel[256];
  char modelLabel[256];
  int32_t testLabelLen;
  int32_t testWork;
  char outestType[8];
  char fittedMethodName[kMethodNameLen];
  char outestName[32];
  HostString** colNameStrings;
  CountedText256 dataName;
  CountedText256 dataLabel;
  int32_t* classVars;
  int32_t nClassVars;
  int32_t* idVars;
  int32_t truncateLength;
  int32_t inestGiven;
  InestRec* inestRec;
  int32_t* weightVars;
  int32_t nObsUsed;
  int32_t nObsRead;
  int32_t nObsRejected;
  int32_t testLabelWidth;
  char* sweepStatus;
  char fitStatus[12];
  char** parmNameTexts;
  char** parmLabelTexts;

  // Switches.
  char useStores;   // '0' or '1' until the PROC options, then the number 0 or 1
  uint8_t scaleCollapsed;
  uint8_t outlierFailed;  // the group's outlier classification failed (reported)
  uint8_t methodM;
  uint8_t methodS;
  uint8_t methodMM;
  uint8_t sStartFlag;
  uint8_t methodLTS;
  uint8_t leverageOn;
  uint8_t fwlsOn;
  uint8_t printOn;
  uint8_t noValidObs;
  uint8_t noInt;
  uint8_t idOn;
  uint8_t offsetOn;
  uint8_t ylog;
  uint8_t corrbOn;
  uint8_t covoutOn;
  uint8_t covbOn;
  uint8_t itprintOn;
  uint8_t diagOn;
  uint8_t diagAll;
  uint8_t rowsInMemory;
  uint8_t termDone;
  uint8_t goodFitOn;
  uint8_t summaryOn;
  uint8_t modelInfoOn;
  uint8_t diagSummaryOn;
  uint8_t plotDD;
  uint8_t plotRD;
  uint8_t plotHist;
  uint8_t plotQQ;
  uint8_t plotFit;
  uint8_t plotLimits;
  uint8_t plotNeedsRD;
  uint8_t plotsOnly;
  uint8_t plotsNone;
  uint8_t rdLabel[4];  // LABEL= ALL, OUTLIER, LEVERAGE, NONE
  uint8_t ddLabel[4];
  uint8_t rdInset;
  uint8_t ddInset;
  uint8_t xdataOn;
  uint8_t reducedParms;
  uint8_t offPlaneCoef;
  uint8_t locationOnly;      // set only while the MM goodness of fit runs its null-model start
  uint8_t asymptoticLambda;  // the Rho test takes lambda from the normal-theory expectations

  // Thread teams and timing.
  ParTeam winTeam;      // sliding-window sums
  ParTeam xprodTeam;    // cross-product accumulation
  ParTeam taskTeam;     // independent tasks (candidates of a subset search)
  PerfOptions perfOptions;
  double groupStart;    // wall-clock seconds at the start of the BY group
  double xprodSeconds;  // seconds of the cross-product team in the BY group
  double winSeconds;    // seconds of the window-sum team in the BY group
  int32_t winMinWork;   // minimum work of the window-sum team
  int32_t xprodMinWork; // minimum work of the cross-product team
};

// Raises the run's return code to at least `code` (signed comparison).
inline void zrcmerge(ProcCtx* ctx, int32_t code) {
  if (code > ctx->returnCode) ctx->returnCode = code;
}
