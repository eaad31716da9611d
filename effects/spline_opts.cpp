// zsplineopts: the options of a SPLINE effect resolved into its
// SplineDetails, with the warnings and refusals of unfitting combinations.
#include <algorithm>
#include <cstring>

#include "effects/ce_build.h"
#include "host/kernel.h"
#include "host/msg_ids.h"
#include "model/desc/model_desc_build.h"
#include "numeric/basic.h"

namespace {

// Turns the options of a statement into one consistent SplineDetails, then refuses knot lists that
// the basis cannot use. zsplineresolve settles the basis first, then the knot method and limits
// that depend on it, then the degree, and last the knots, whose thinning needs the final degree.
// zsplineopts runs it with warnings on, sizes the knot arrays and checks the thinned list. A
// warning lets the work go on; a refused list makes zsplineopts return 1.
constexpr int32_t kWarning = 4, kError = 1012;

// Keeps at most degree + 1 copies of each value of the sorted list; returns
// the count kept.
int32_t thin(double* list, int32_t n, int32_t degree) {
  // An empty list has no list[0] to start the first run from.
  if (n == 0) return 0;
  int32_t kept = 1, run = 1;
  double start = list[0];
  for (int32_t i = 1; i < n; ++i) {
    if (list[i] == start) {
      // With degree 1 the list 2, 2, 2, 5 becomes 2, 2, 5: the third 2 brings run to 3, above
      // degree + 1. Writing in place works because kept never passes i.
      if (++run > degree + 1) continue;
    } else {
      start = list[i];
      run = 1;
    }
    list[kept++] = list[i];
  }
  return kept;
}

}  // namespace

// The knot count comes from st, so list must hold at least that many values. With issue false the
// same choices are made without messages.
void zsplineresolve(ModelDesc* m, SplineDetails* s, int32_t n, const StmtNode* st, CeText name, double* list,
                    bool issue) {
  auto warn = [&](int32_t number, std::initializer_list<HostMsgArg> args) {
    if (issue) zceerror(m, number, kWarning, args);
  };
  const HostMsgArg effect = msgText(name.text, name.length);
  s->naturalCubic = stmtFlag(st, ceflag::kNatural);
  s->split = stmtFlag(st, ceflag::kSplit);
  s->separate = stmtFlag(st, ceflag::kSeparate) || s->split;
  s->degree = static_cast<int32_t>(zceslotnum(st, ceslot::kDegree, 3));
  // The fallback 3 also stands for no choice: the test for it below picks the basis from
  // naturalCubic, without a warning.
  const int32_t given = static_cast<int32_t>(zceslotnum(st, ceslot::kBasis, 3));
  s->knotMin = zceslotnum(st, ceslot::kKnotMin, zmissing());
  s->knotMax = zceslotnum(st, ceslot::kKnotMax, zmissing());
  s->knotMethod = static_cast<uint8_t>(zceslotnum(st, ceslot::kKnotMethod, kKnotEqual));
  if (given == kBasisBspline && s->naturalCubic) {
    warn(msg174::kNaturalBasis, {effect});
    s->basis = kBasisTpf;
  } else if (given == 3) {
    s->basis = s->naturalCubic ? kBasisTpf : kBasisBspline;
  } else {
    s->basis = static_cast<uint8_t>(given);
  }
  s->powers = 2;
  if (stmtFlag(st, ceflag::kNoInt)) s->powers = 1;
  // Tested last, so it wins when both flags are set and leaves 0, neither intercept nor powers.
  if (stmtFlag(st, ceflag::kNoPowers)) s->powers = 0;
  s->dataBoundary = stmtFlag(st, ceflag::kDataBoundary);
  const bool limits = !zismiss(s->knotMin) || !zismiss(s->knotMax);
  if (s->basis == kBasisTpf) {
    if (s->knotMethod == kKnotMultiscale) {
      warn(msg174::kMultiscaleTruncated, {});
      // The switch below then reads a knot count instead of scales, as for any equal-knot spline.
      s->knotMethod = kKnotEqual;
    }
    if (limits) warn(msg174::kKnotRangeTruncated, {});
    if (s->dataBoundary) warn(msg174::kDataBoundaryTruncated, {});
    if (s->knotMethod == kKnotListWithBoundary) {
      warn(msg174::kListWithBoundaryTruncated, {});
      s->knotMethod = kKnotList;
    }
  } else {
    if (s->dataBoundary && limits) {
      warn(msg174::kDataBoundaryKnotRange, {});
      // The data boundary wins over explicit limits, and both limits go back to missing, even if
      // just one was given.
      s->knotMin = s->knotMax = zmissing();
    } else if (s->knotMethod == kKnotListWithBoundary && limits) {
      warn(msg174::kListWithBoundaryKnotRange, {});
      s->knotMin = s->knotMax = zmissing();
    }
  }
  // This must come before the knot list is thinned, because the degree sets how many copies of a
  // knot survive.
  if (s->naturalCubic && s->degree != 3) {
    warn(msg174::kNaturalDegree, {effect});
    s->degree = 3;
  }
  (void)n;
  switch (s->knotMethod) {
    case kKnotMultiscale:
      s->startScale = static_cast<int32_t>(zceslotnum(st, ceslot::kStartScale, 0));
      s->endScale = static_cast<int32_t>(zceslotnum(st, ceslot::kEndScale, 7));
      s->separate = 1;
      break;
    case kKnotList:
    case kKnotRangeFractions:
    case kKnotListWithBoundary: {
      const int32_t count = zceslotcount(st, ceslot::kKnotList);
      s->knotList = list;
      // thin compares a value only with the current run, so equal knots have to be neighbours
      // first. The sort reorders the caller's array, which s->knotList keeps pointing to.
      std::sort(list, list + count);
      s->nKnots = thin(list, count, s->degree);
      if (s->nKnots < count) warn(msg174::kKnotRepeated, {effect, msgInt(s->degree + 1)});
      break;
    }
    default: s->nKnots = static_cast<int32_t>(zceslotnum(st, ceslot::kKnotCount, 3)); break;
  }
}

int32_t zsplineopts(ModelDesc* m, SplineDetails* s, int32_t n, StmtNode* st, CeText name) {
  auto* list = static_cast<double*>(zceslotitems(st, ceslot::kKnotList));
  zsplineresolve(m, s, n, st, name, list, true);
  // Per-variable knot arrays are sized before MULTISCALE separates the pieces.
  const int32_t entries = stmtFlag(st, ceflag::kSeparate) || stmtFlag(st, ceflag::kSplit) ? 1 : n;
  if (entries > 0) {
    s->knotCounts = static_cast<int32_t*>(zdescalloc(4 * static_cast<int64_t>(entries), true));
    s->knots = static_cast<double**>(zdescalloc(8 * static_cast<int64_t>(entries), true));
  }
  const bool listed = s->knotMethod == kKnotList || s->knotMethod == kKnotRangeFractions ||
                      s->knotMethod == kKnotListWithBoundary;
  // The count is taken after thinning, so surplus copies do not help. Degree 3 needs 6 knots,
  // which makes 6 - 3 + 1 = 4 columns in zsplinegroupcols.
  if (s->knotMethod == kKnotListWithBoundary && s->basis == kBasisBspline && s->nKnots < 2 * s->degree) {
    zceerror(m, msg174::kListWithBoundaryFewKnots, kError, {msgInt(s->degree), msgInt(2 * s->degree)});
    return 1;
  }
  // Thinning still allows four copies of a knot at degree 3, but a natural spline accepts no
  // repeats. The list is sorted, so comparing neighbours finds them all.
  if (s->naturalCubic && listed) {
    for (int32_t i = 1; i < s->nKnots; ++i) {
      if (s->knotList[i] == s->knotList[i - 1]) {
        zceerror(m, msg174::kNaturalRepeatedKnots, kError, {msgText(name.text, name.length)});
        return 1;
      }
    }
  }
  return 0;
}
