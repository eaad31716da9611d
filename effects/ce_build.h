// Building the constructed-effect records of EFFECT statements: the statement
// fields, the spline options, the polynomial terms and the piece records.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "host/grammar.h"
#include "host/msgarg.h"
#include "model/model_desc.h"

struct HostDataSet;

// Slots and flags of the EFFECT statement node.
namespace ceslot {
inline constexpr int kName = 1, kType = 2, kVars = 3, kWeights = 4, kDegree = 5, kKnotMin = 6, kKnotMax = 7,
                     kKnotCount = 8, kKnotList = 9, kBasis = 10, kStartScale = 11, kEndScale = 12,
                     kKnotMethod = 13, kDelimiter = 14, kPolyDegree = 15, kStdKind = 16, kPrefix = 17,
                     kExponent = 18, kProduct = 19, kStdMethod = 20, kMaxDegree = 21, kNlag = 22, kWithin = 23,
                     kPeriod = 24, kDesignRole = 25;
}
namespace ceflag {
inline constexpr int kNatural = 1, kLevels = 1, kSeparate = 2, kSplit = 3, kDetails = 4, kNoInt = 5,
                     kNoPowers = 6, kDataBoundary = 7, kNoEffect = 8, kStdize = 9, kNoSeparate = 20,
                     kStandardize = 21, kPrefixNone = 22, kExponent = 23, kExpand = 24, kIncludeName = 25,
                     kProductNone = 26;
}

struct CeText {
  const char* text;
  int32_t length;
};

// Slot values of a statement: a number (or the default), a list and its count.
double zceslotnum(const StmtNode* s, int k, double dflt);
bool zceslotgiven(const StmtNode* s, int k);
int32_t zceslotcount(const StmtNode* s, int k);
void* zceslotitems(const StmtNode* s, int k);

void zceerror(ModelDesc* m, int32_t number, int32_t severity, std::initializer_list<HostMsgArg> args);

int32_t zsplineopts(ModelDesc* m, SplineDetails* s, int32_t n, StmtNode* stmt, CeText name);
// The same resolution without messages or severity, on `list`, a copy of the
// statement's value list (the counting pass).
void zsplineresolve(ModelDesc* m, SplineDetails* s, int32_t n, const StmtNode* stmt, CeText name, double* list,
                    bool issue);
// Columns of one group at scale s, and the scales of a resolved spline.
int32_t zsplinegroupcols(const SplineDetails* s, int32_t scale);
int32_t zsplinefirstscale(const SplineDetails* s);
int32_t zsplinelastscale(const SplineDetails* s);
// Pieces per variable of a separated spline.
int64_t zsplinepieces(const SplineDetails* s);

// Terms of a polynomial in n variables up to degree D, each variable at most
// M times: their number (2147483647 when it cannot be held), and the tables.
int64_t zpolytermtotal(int32_t n, int32_t D, int32_t M);
void zpolyterms(PolyDetails* d, const int32_t* contVars);

// The piece records of a separated spline from its first record; returns
// their number.
int32_t zsplinepiecerecs(ModelDesc* m, ConstructedEffect* first, CeText name);
