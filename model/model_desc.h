// The model description and the design context: the records through which
// the data passes read observations, levelize CLASS variables and build
// design rows. Field order is ours except where a field is said to be first
// or to sit at a byte offset; new fields go at the end of their record.
//
// Other names in use for fields here:
//   ModelDesc: nDesignCols = colCount, nClassVars = classCount, nContVars = contCount,
//     nConstructed = ceCount, constructed = ces, nEffects = effectCount,
//     nParsedEffects = parsedEffectCount, classWidthOption = classWidthOpt,
//     maxClassWidth = maxFmtWidth, totalClassWidth = totalFmtWidth,
//     centerMoments/scaleMoments = freqMoments/weightMoments = moments1/moments2,
//     lagReady = lagTablesReady = lagFlag, nSubjectLags/subjectLags = lagTableCount/lagTables,
//     constructedCount = ceCount, stmtSpans = ceStatementRecs, modelSeverity = severity
//   VarRec: varInfo = info, nclasses = levelCount, width = fmtWidth, textOffset = fmtOffset,
//     order = orderCode, noJustify = keepLeadingBlanks, param = paramCode, reflev = refText,
//     ref = refCode
//   EffectRec: nCols = colCount, nBlockCols = classComboCount, nCont/contVarList = contCount/contIdx,
//     nCrossed/crossedVars = crossedCount/crossedIdx, nNested/nestedVars = nestedCount/nestedIdx,
//     nConstructedParts/constructedParts = ceCount/ceIdx, nClass/classVarList = classCount/classIdx,
//     nLevelCombos = comboCount, nLabelVars/labelVars = labelCount/labelIdx
//   EffectObsEntry: value = product, column = row
//   ConstructedEffect: nContVars/contVars = contCount/contIdx, nClassVars/classVars = classCount/classIdx,
//     nLevels = colCount, nColumns = valueCount, labelLens = levelLabelLength,
//     maxLabelLen = longestLevelLabel, nPieces = pieceCount, groupHead = primary,
//     valuesDone = evaluated, stdize = weighted, noEffect = emptyAllowed, details = showDetails;
//     a polynomial term record's nContVars/contVars are also monoDegree/monoVars
//   PolyDetails: expand = labelStyle, includeName = namePrefix, nTerms = monomialCount,
//     polyDegree = degreeCount, termsOfDegree = degreeMonomials, termVars = monomials,
//     exponentSymbol/exponentLen = power/powerLength, productSymbol/productLen = separator/separatorLength,
//     prefixLen = prefixLength
//   LagDetails: nLag = firstTime, nWithin/withinVars = groupCount/groupIdx, periodVar = timeIdx,
//     nPeriodLevels = stride, designRoleVar = switchIdx, lagLevel = curLag, subjectKey = keyNode,
//     subjects/designRoleTree = builtin/alternative (SubjectTable = LagTable)
//   SubjectTable: lagCells = levels, subjectTree = groupTree
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/callable.h"
#include "host/datasets.h"
#include "host/pool.h"
#include "host/records.h"
#include "host/sort.h"

struct LevPool;         // levelize pool
struct DesignData;
struct EffectSpec;      // a parsed effect (model/grammar/model_grammar.h)
struct ModelDesc;

// Raw value of a CLASS level or of a CLASS variable of the current record:
// a double (numeric) or a pointer to bytes with their length (character).
struct RawEntry {
  union {
    double num;
    char* bytes;
  };
  int32_t length;
};
static_assert(sizeof(RawEntry) == 16);

// A variable of the model: CLASS, continuous, response, weight or frequency.
struct VarRec {
  const HostVarInfo* info;  // first: null when the variable is not in the data
  int32_t levelCount;       // CLASS: number of levels; continuous: range status (0 no data, 1 zero range, 2 ready)
  int32_t ruleWidth;        // CLASS: the width rule's formatted width, before zclassfit; the width warning's
  char** levelTexts;        // CLASS: one blank-padded text of the formatted width per level, in level order
  double centre;            // continuous
  double halfRange;         // continuous
  double curValue;          // current value (single-variable roles of the design context)
  char** lookupTexts;       // level texts sorted bytewise
  int32_t* lookupIdx;       // level index of each lookup text
  RawEntry* rawLevels;      // raw value of each level, in level order
  int32_t fmtWidth;         // formatted width
  int32_t fmtOffset;        // running sum of the formatted widths before this variable
  int32_t labelWidth;
  int32_t rawWidth;
  uint8_t keepLeadingBlanks;
  uint8_t warned;           // the format-width warning was issued
  int32_t warnCatalog;      // the variable's own message for that warning, or 0
  int32_t warnNumber;
  int32_t orderCode;        // 'M', 'F', 'D', 'I', 'X', 'Y', 'Z' ('U' until set)
  int32_t descending;
  int32_t paramCode;
  int32_t missOpt1;
  int32_t missOpt2;
  const char* refText;      // NUL-terminated, for REF code -3
  int32_t refCode;          // -1 FIRST, -2 LAST, -3 by text, else a level index
  int32_t savedRefCode;
  int32_t keepRefInPlace;
  double* codingMatrix;     // n x (n-1) row-major, or null
  int32_t cprefix;          // characters of the name put before level names; -1 automatic
  int32_t lprefix;          // characters of the label put before level labels; -1 automatic
  int32_t inMultimember;    // 1 for a member of a multimember effect
};

// Per model effect, for the current observation.
struct EffectObsEntry {
  double product;  // product of the effect's continuous values; missing when a factor is
  int32_t row;     // row of the level combination among the effect's combinations
};
static_assert(sizeof(EffectObsEntry) == 16);

struct EffectRec {
  char* name;              // NUL-terminated, may be null
  int32_t firstCol;
  int32_t colCount;
  int32_t contCount;
  int32_t* contIdx;        // into the continuous VarRecs
  int32_t crossedCount;
  int32_t* crossedIdx;
  int32_t nestedCount;
  int32_t* nestedIdx;
  int32_t classCount;      // crossed + nested
  int32_t* classIdx;       // crossed first, then nested
  int32_t ceCount;
  int32_t* ceIdx;          // constructed-effect indexes of the constructed parts
  int32_t comboCount;      // level combinations
  int32_t* tupleTable;     // one row of CLASS level indexes per design column
  int32_t* observedTable;  // rows of crossed then nested indexes, sorted nested first
  int32_t* fullRankTable;
  int32_t tupleWidth;
  int32_t allMissing;
  char* givenName;         // NUL-terminated name as parsed; null for the Intercept
  int32_t classComboCount; // columns of the CLASS-and-continuous block (1 without CLASS variables)
  int32_t* classWork;      // per CLASS variable: second half of the block holding classIdx
  int32_t labelCount;      // labelling CLASS variables
  int32_t* labelIdx;       // constructed parts' own CLASS variables, then classIdx (or classIdx itself)
  ModelDesc* constructedSet;  // the description whose constructed effects ceIdx indexes; null without parts
  ModelDesc* model;
  uint8_t isCopy;          // second or later record made from one parsed effect
  const EffectSpec* spec;  // the parsed effect; null for the Intercept
};

// For design column `col`: its effect and the effect's level-index row of that
// column (constructed parts first, then crossed, then nested CLASS parts;
// `width` entries). Null, with *effect -1, outside the design columns or when
// the levels are not set up.
const int32_t* zcollevels(const ModelDesc* m, int32_t col, int32_t* effect, int32_t* width);

// One lag table of a lag effect: its subjects and their lagged levels by period.
struct LagTable {
  int32_t* levels;         // lag levels stored plus one; row stride in the details
  SortTreeNode* groupTree; // group keys; nodes carry the group index at byte 24
  int32_t nSubjects;
};

// Node of a lag table's group tree: the group index at byte 24, the key (one
// i32 per group variable) from byte 32.
struct LagGroupNode {
  SortTreeNode link;
  int32_t group;
  int32_t reserved;
  int32_t key[1];
};
static_assert(offsetof(LagGroupNode, group) == 24);
static_assert(offsetof(LagGroupNode, key) == 32);
inline constexpr int32_t kLagKeyOffset = 32;

struct LagDetails {
  int32_t firstTime;
  int32_t groupCount;
  int32_t* groupIdx;       // CLASS indexes of the group variables
  int32_t timeIdx;         // CLASS index of the time variable
  int32_t stride;          // row stride of the lag tables
  int32_t switchIdx;       // continuous index of the switch variable
  int32_t curLag;          // written by the observation fetch
  uint8_t noLag;
  LagGroupNode* keyNode;   // the current observation's group key
  LagTable* builtin;
  LagTable* alternative;
  LagTable* overriding;
  int32_t lagVar;          // CLASS index of the lagged variable
  uint8_t levelsDetails;   // DETAILS(LEVELS)
};

// Details of a polynomial effect: its terms, standardisation and labels.
struct PolyDetails {
  uint8_t labelStyle;       // 0 exponent form (x^2), 1 repeated product (x*x)
  uint8_t namePrefix;       // piece names begin with the effect name and "_"
  int32_t monomialCount;
  int32_t degreeCount;
  int32_t* degreeMonomials; // [g - 1]: monomials of degree g
  int32_t* monomials;       // positions in the continuous VarRecs, by degree, degree 1 first
  const char* prefix;       // before each variable name
  int32_t prefixLength;
  const char* power;
  int32_t powerLength;
  const char* separator;
  int32_t separatorLength;
  uint8_t noSeparate;
  uint8_t standardize;      // 0 none, 1 CENTER, 2 SCALE, 3 CENTERSCALE
  uint8_t stdMethod;        // 1 MOMENTS, 2 WMOMENTS, 3 RANGE; 0 without standardising
  int32_t nVars;
  int32_t maxDegree;        // MDEGREE
  int32_t* termStart;       // [k]: terms of degree at most k
  int32_t* termParent;      // rows for degrees 1 .. D-1 of nVars entries
  double* centers;
  double* scales;
  double* stdValues;        // the current observation's standardised values
};

// Spline options and knots; every piece record has its own copy.
struct SplineDetails {
  uint8_t naturalCubic;
  uint8_t separate;        // one record per variable (SEPARATE, SPLIT, MULTISCALE)
  uint8_t knotMethod;      // 1 EQUAL, 2 MULTISCALE, 3 LIST, 4 RANGEFRACTIONS, 5 PERCENTILES, 6 LISTWITHBOUNDARY
  uint8_t basis;           // 1 B-spline, 2 TPF
  uint8_t powers;          // TPF: 2 intercept and powers, 1 powers (NOINT), 0 none (NOPOWERS)
  uint8_t dataBoundary;
  uint8_t split;
  int32_t startScale;
  int32_t endScale;
  int32_t nKnots;          // requested, or listed knots kept after thinning
  int32_t totalKnots;
  int32_t* knotCounts;     // per variable, or one entry when separated
  int32_t* scaleOfPiece;   // MULTISCALE piece: its scale
  int32_t degree;
  int32_t nBasis;          // basis columns per variable
  double* basisWork;       // degree + 1 values, then the evaluation's work area
  double knotMin;          // missing when not given
  double knotMax;
  double* knotList;        // listed values, sorted and thinned in place
  double* knotWork;
  double** knots;          // per variable (entries as knotCounts)
};

enum SplineKnotMethod : uint8_t {
  kKnotEqual = 1,
  kKnotMultiscale = 2,
  kKnotList = 3,
  kKnotRangeFractions = 4,
  kKnotPercentiles = 5,
  kKnotListWithBoundary = 6,
};
enum SplineBasis : uint8_t { kBasisBspline = 1, kBasisTpf = 2 };

// Weighted sums of the constructed effects' continuous variables, about each
// variable's centre; `sum` and `sumSq` first (the model data setup clears them).
struct EffectMoments {
  double* sum;             // one per continuous VarRec
  double* sumSq;
  double sumFreqs;
  double nObs;
  double sumWeights;
  int32_t nMomentVars;
  int32_t* momentVars;
};

// Details of a constructed effect other than a lag.
struct CeDetails {
  int32_t classCount;
  int32_t* classIdx;
  int32_t extraClassIdx;
};

enum CeType : int32_t {
  kCeMultimember = 1,
  kCeCollection = 2,
  kCeSpline = 3,
  kCePolynomial = 4,
  kCeLag = 5,
};

struct ConstructedEffect {
  char* name;
  int32_t nameLength;
  int32_t type;            // CeType
  int32_t contCount;       // for a multimember effect: its weight variables
  int32_t* contIdx;
  int32_t classCount;
  int32_t* classIdx;
  int32_t colCount;
  int32_t* levelLabelLength;
  char** levelLabels;
  int32_t longestLevelLabel;
  uint8_t weighted;
  uint8_t emptyAllowed;
  LagDetails* lag;         // type 5
  CeDetails* details;      // the other types, or null
  uint8_t isPiece;         // one piece of a split statement
  int32_t pieceCount;      // pieces of its statement (0 in an unsplit record)
  int32_t primary;         // record whose value vector the piece is a slice of
  uint8_t evaluated;       // primary records: values computed for this design row
  uint8_t labelsInDesignPool;  // levelLabels came from the design pool (released with the level tables)
  double* values;
  int32_t valueCount;
  PolyDetails* poly;       // type 4
  int32_t monoDegree;      // polynomial piece: its monomial
  int32_t* monoVars;
  char* effectName;        // on a statement's first record
  int32_t effectNameLen;
  int32_t nInputs;         // input variables of a spline (first record) or polynomial statement
  int32_t** memberLevelMaps;  // multimember: per member, its level -> the effect's level
  int32_t nRecords;        // on a statement's first record
  uint8_t isContinuation;  // not the first record of its group
  uint8_t isPrimary;       // first record of its statement
  uint8_t showDetails;     // DETAILS
  char delimiter;          // joins member levels in labels
  double weightSum;        // multimember: the current observation's member weights
  SplineDetails* spline;   // type 3
};

// Restriction of the model to the parts some effects use.
struct SelectMask {
  char active;             // '1' restricts, '0' not
  char* effects;
  char* constructed;
  char* continuous;
  char* classes;
};

enum ModelFlags4 : uint8_t {
  kMdCountsOnly = 0x01,
  kMdBuffered = 0x02,      // read through the host's buffered record service
  kMdNoChecks = 0x08,      // no response, weight or frequency checks while collecting combinations
  kMdFullRank = 0x10,
  kMdRawContinuous = 0x20, // keep continuous values unstandardised
  kMdNoIntercept = 0x40,
};
enum ModelFlags5 : uint8_t {
  kMdZeroWeightOk = 0x10,
  kMdPerEffectMissing = 0x40,
  kMdNamesChanged = 0x80,
};

struct ModelDesc {
  int32_t colCount;        // first: design columns
  uint8_t flags4;          // byte 4: ModelFlags4
  uint8_t flags5;          // byte 5: ModelFlags5
  uint8_t reserved[2];
  int32_t classCount;
  VarRec* classVars;
  int32_t contCount;
  VarRec* contVars;
  VarRec* freqVar;         // frequency link, or null
  double curFreq;          // current frequency value, filled by the fetch
  int32_t ceCount;
  ConstructedEffect* ces;
  int32_t effectCount;
  EffectRec* effects;      // the first is the intercept
  EffectObsEntry* obsEntries;
  int32_t defaultOrder;    // 'D', 'M', 'F' or 'I'
  int32_t classWidthOpt;   // TRUNCATE=
  int32_t maxFmtWidth;
  int32_t totalFmtWidth;
  char** colNames;
  char** colLabels;
  int32_t longestColName;
  int32_t longestColLabel;
  EffectMoments* moments1; // METHOD=MOMENTS: weighted by the frequency
  EffectMoments* moments2; // METHOD=WMOMENTS: by frequency times weight
  int32_t perEffectNaming;
  int32_t prefixNaming;
  SelectMask* selectMask;
  void* auxArg;
  int32_t lagFlag;         // lag data ready for the fetch; cleared at the start of levelization
  int32_t severity;        // 4, 1012 or 3000, never lowered
  uint8_t constructedBuilt;
  int32_t parsedEffectCount;
  int32_t* effectCopies;   // per parsed effect: EffectRecs made from it
  int32_t (*ceStatementRecs)[2];  // per EFFECT statement: first record, record count
  int32_t defaultParam;    // given to each CLASS variable by the builder: 0
  int32_t defaultRef;      // -2, last level
  int32_t defaultDescending;
  int32_t nameWidth;       // longest effect name, NAMELEN=
  int32_t lagTableCount;
  LagDetails** lagTables;  // lag effects of the constructed-effect data pass
};

// Recording a severity only ever raises it.
inline void zmodelseverity(ModelDesc* m, int32_t s) {
  if (s > m->severity) m->severity = s;
}
static_assert(offsetof(ModelDesc, colCount) == 0);
static_assert(offsetof(ModelDesc, flags4) == 4);
static_assert(offsetof(ModelDesc, flags5) == 5);

// The four entries of a record source.
struct RecordSource {
  HostEntry rewind;
  HostEntry next;
  HostEntry fetch;
  HostEntry aux;
};

// State of the crossproducts service that the model data setup fills.
struct XpxBlock {
  double* respBuf;
  int32_t respCount;
  HostEntry usable;
  HostEntry usableW;
  HostEntry service[6];
  // Crossproducts service state (data/xprod).
  struct XpxCache* cache;  // cached kinds, null when empty
  int32_t* colMap;         // per design column its matrix position (negative: left out), or null
  int32_t colCount;        // p': columns of the matrix
  void* predArgs[2];       // handed to the usable predicates
  uint8_t options;         // 0x01 sweep the raw crossproducts in place; 0x02 tolerance floor
  double tolFloor;
  double weightThreshold;  // a weight at or below it counts as 0
  int32_t rowsUsed;        // observations added by the last build
};

struct DesignCtx {
  DesignData* data;
  int32_t respCount;
  VarRec* responses;
  VarRec* weights;
  VarRec* freqVar;
  VarRec* extraResp1;      // always null in this system
  VarRec* extraExpl;       // always null in this system
  VarRec* extraResp2;      // always null in this system
  int32_t weightCount;
  ModelDesc* model;
  LevPool* levPool;
  int32_t levelTableWord;
  int32_t maxLevels;
  int32_t* curLevels;      // per CLASS variable, -1 when absent
  void* codingTables;
  int32_t** respLinks;     // per response: the curLevels slot of the same CLASS variable, or null
  double* curValues;       // per continuous variable
  double* codingRow;
  XpxBlock xpx;
  char** classBufs;        // per CLASS variable: its formatted value
  void* bufferWord;
  int32_t threadsWord;
  uint8_t classLayout;     // fetch with the with-CLASS layout
  RecordSource src;
  HostEntry hooks[2];      // empty in this system
};

struct DesignData {
  HostDataView* view;
  HostVarMap* mapWithClass;
  HostVarMap* mapNumeric;
  uint8_t* recWithClass;
  uint8_t* recNumeric;
  HostPool* pool;
};

// Entry signatures of a design context's record source.
using RecRewindFn = int32_t(DesignCtx* c);
using RecNextFn = int32_t(DesignCtx* c);
using RecFetchFn = int32_t(DesignCtx* c, const char* format, ...);
using RecAuxFn = void(int32_t* mask, void* auxArg, DesignCtx* c);
