// zceinfo: the details of constructed effects whose EFFECT statement asks
// for them, in an information group with one group per effect; and the
// spline tables: the placed knots and the columns of each basis.
#include <cmath>
#include <cstring>

#include "effects/detail_tables.h"
#include "effects/detail_util.h"
#include "frame/host_services.h"
#include "frame/msg_send.h"
#include "frame/tables/data_table.h"
#include "host/datasets.h"
#include "host/kernel.h"
#include "host/msg.h"
#include "host/msg_attr.h"
#include "host/session.h"
#include "host/strings.h"
#include "model/model_desc.h"
#include "numeric/basic.h"
#include "host/pool.h"
#include "numeric/constants.h"

// Writes the details of constructed effects as nested groups and tables. zceinfo walks the model's
// effect records, opens a group for each primary record that asks for details and hands it to the
// writer for its type. Spline records go through splineTables, which writes the knots and then, in
// a BasisDetails group, a table per variable with a row per basis column. The spline writers bind
// local variables to columns by address, open the table, and set the locals before each ztablerow.
// They index onward from the primary record, so a spline's pieces must lie right after it.
void zceinfo(void* manager, ModelDesc* m);
void zsplineknots(void* manager, ModelDesc* m, const ConstructedEffect* first);
void zbsplinedetails(void* manager, ModelDesc* m, const ConstructedEffect* first);

namespace {

using namespace cedetail;

// The new group's handle is read back from the akNewObject attribute by position, so that
// attribute must stay first in both arrays.
void* openGroup(void* manager, HostString* name, HostString* label, bool mark, const char* kind) {
  if (label != nullptr) {
    MsgAttr g[] = {attrObject(akNewObject, nullptr), attrString(akName, name), attrBool(akKey11E, mark),
                   attrString(akLabel, label)};
    zchecked(zsendv(manager, omOpenGroup, g));
    return g[0].v.p;
  }
  MsgAttr g[] = {attrObject(akNewObject, nullptr), attrString(akName, name), attrBool(akKey11E, mark),
                 attrString(akKey120, literal(kind))};
  zchecked(zsendv(manager, omOpenGroup, g));
  return g[0].v.p;
}

void release(void* group) {
  if (group != nullptr) zchecked(omRelease(group));
}

// Layout of a spline statement's records: q records per variable, the run
// of scale s at offset o(s) of every block.
struct Layout {
  const ConstructedEffect* first;
  int32_t q;
  // When false, one record holds the knots of all variables, indexed by variable; when true, each
  // record holds one knot vector at index 0.
  bool pieces;
  // Adds up the records of the scales before s: a split scale k has degree + 1 + 2^k of them, an
  // unsplit one has 1. With degree 3, startScale 0 and split, the offsets of scales 0, 1 and 2 are
  // 0, 5 and 11.
  int32_t offset(int32_t s) const {
    const SplineDetails* d = first->spline;
    int32_t o = 0;
    for (int32_t k = d->startScale; k < s; ++k) o += d->split ? d->degree + 1 + (1 << k) : 1;
    return o;
  }
  const SplineDetails* at(int32_t k) const { return first[k].spline; }
  // Knots and count of variable v at scale s.
  const double* knots(int32_t v, int32_t s, int32_t* n) const {
    if (!pieces) {
      *n = first->spline->knotCounts[v];
      return first->spline->knots[v];
    }
    const SplineDetails* d = at(v * q + offset(s));
    *n = d->knotCounts[0];
    return d->knots[0];
  }
};

Layout layoutOf(const ConstructedEffect* first) {
  const bool pieces = first->pieceCount >= 2;
  return {first, pieces && first->nInputs > 0 ? first->pieceCount / first->nInputs : 1, pieces};
}

const HostVarInfo* varOf(const ModelDesc* m, const ConstructedEffect* first, int32_t v) {
  return m->contVars[first->contIdx[v]].info;
}

HostString* basisLabel(const ConstructedEffect* first, const HostVarInfo* var) {
  if (first->nInputs < 2) return hostStrMsgArgs(kCat, 901, {effectArg(first)});
  return hostStrMsgArgs(kCat, 902, {msgText(var->name, var->nameLength), effectArg(first)});
}

void addVariableColumn(DataTable& t, const HostVarInfo* info, const char* name, void* binding) {
  if (name == nullptr) {
    MsgAttr c[] = {attrPtr(akFromVariable, vtPointer, info), attrString(akTemplate, literal("Variable")),
                   attrBinding(binding)};
    zchecked(zsendv(t.table, omAddColumn, c));
    return;
  }
  MsgAttr c[] = {attrInt(akDataType, vtDouble), attrPtr(akFromVariable, vtPointer, info),
                 attrString(akName, literal(name)), attrBinding(binding)};
  zchecked(zsendv(t.table, omAddColumn, c));
}

// Rows run in column order: the constant if powers is 2, then the powers of the variable if powers
// is at least 1, then one truncated power per knot. With degree 3, powers 2 and two distinct
// knots, columns 1 to 4 have powers 0 to 3, and columns 5 and 6 have power 3.
void tpfDetails(void* manager, ModelDesc* m, const ConstructedEffect* first) {
  const SplineDetails* d = first->spline;
  const Layout L = layoutOf(first);
  for (int32_t v = 0; v < first->nInputs; ++v) {
    const HostVarInfo* info = varOf(m, first, v);
    HostString* name = varName(info);
    HostString* label = basisLabel(first, info);
    DataTable t = ztablecreateon(manager, "TPFSplineDetails", label, name);
    HostString* variable = name;
    int32_t col = 0, power = 0;
    double knot;
    // The polynomial rows have no knot, so the cell starts as a special missing value and keeps it
    // until the knot loop.
    std::memcpy(&knot, &kMissingDashBits, 8);
    addColumn(t, vtString, "Variable", &variable);
    addColumn(t, vtInt, "Column", &col);
    addColumn(t, vtInt, "Power", &power);
    addVariableColumn(t, info, "BreakKnot", &knot);
    ztableopenon(manager, t, label, "Vorn.PICKMODEL.TPFSplineDetails");
    int32_t count = 0;
    const double* knots = L.pieces ? first[v * L.q].spline->knots[0] : d->knots[v];
    count = first->spline->knotCounts[0] - (d->naturalCubic ? 2 : 0);
    if (d->powers == 2) {
      col = 1;
      ztablerow(t);
    }
    if (d->powers >= 1) {
      // A natural cubic spline is linear beyond its end knots, so its polynomial part stops at the
      // linear term and count is two short of the knots.
      const int32_t powers = d->naturalCubic ? 1 : d->degree;
      for (int32_t k = 0; k < powers; ++k) {
        ++col;
        ++power;
        ztablerow(t);
      }
    }
    power = d->degree;
    double previous = kLargest;
    for (int32_t k = 0; k < count; ++k) {
      // Each repeat of a knot lowers the power by one, down to 0: knots 2, 2, 5 with degree 3 give
      // powers 3, 2, 3. Only neighbours are compared, so equal knots must lie side by side.
      power = knots[k] == previous ? (power > 0 ? power - 1 : 0) : d->degree;
      ++col;
      knot = knots[k];
      ztablerow(t);
      previous = knots[k];
    }
    ztablecloseon(manager, t);
  }
}

void splineTables(void* manager, ModelDesc* m, const ConstructedEffect* first) {
  zsplineknots(manager, m, first);
  void* group = openGroup(manager, literal("BasisDetails"), hostStrMsg(kCat, 904), false, nullptr);
  if (first->spline->basis == kBasisBspline)
    zbsplinedetails(manager, m, first);
  else
    tpfDetails(manager, m, first);
  release(group);
}

}  // namespace

// Each row shows one knot position for all variables side by side. KnotNumber runs on across
// scales, while ScaleKnotNumber starts again at 1.
void zsplineknots(void* manager, ModelDesc* m, const ConstructedEffect* first) {
  const SplineDetails* d = first->spline;
  const Layout L = layoutOf(first);
  const bool multiscale = d->knotMethod == kKnotMultiscale;
  HostString* label = hostStrMsgArgs(kCat, 900, {effectArg(first)});
  DataTable t = ztablecreateon(manager, "SplineKnots", label, hostStrMsg(kCat, 903));
  int32_t number = 0, scale = 0, scaleKnot = 0, boundary = 0;
  char control = ' ';
  // The cells are bound to columns below, so they must outlive the table and are freed after it is
  // closed.
  auto* cells = first->nInputs > 0 ? static_cast<double*>(pooled(8 * static_cast<int64_t>(first->nInputs))) : nullptr;
  addColumn(t, vtInt, "KnotNumber", &number);
  if (multiscale) {
    addColumn(t, vtInt, "Scale", &scale);
    addColumn(t, vtInt, "ScaleKnotNumber", &scaleKnot);
  }
  if (d->basis == kBasisBspline) addColumn(t, vtInt, "Boundary", &boundary);
  for (int32_t v = 0; v < first->nInputs; ++v) addVariableColumn(t, varOf(m, first, v), nullptr, &cells[v]);
  addColumn(t, vtChar, "Control", &control);
  ztableopenon(manager, t, label, "Vorn.PICKMODEL.SplineKnots");
  for (int32_t s = d->startScale; s <= d->endScale; ++s) {
    int32_t nk = 0;
    L.knots(0, s, &nk);
    for (int32_t k = 0; k < nk; ++k) {
      scaleKnot = k + 1;
      scale = s;
      for (int32_t v = 0; v < first->nInputs; ++v) {
        int32_t n = 0;
        const double* t2 = L.knots(v, s, &n);
        cells[v] = t2 != nullptr && k < n ? t2[k] : zmissing();
      }
      // The first and last degree knots are boundary knots: with degree 3 and 10 knots, numbers 1
      // to 3 and 8 to 10. With degree 0 just the last knot is one.
      boundary = k < d->degree || k >= nk - d->degree || (d->degree == 0 && k == nk - 1);
      ++number;
      ztablerow(t);
      control = ' ';
    }
    // The mark reaches the first row of the next scale and is cleared once that row is written;
    // after the last scale it has no row left to mark.
    control = '-';
  }
  ztablecloseon(manager, t);
  if (cells != nullptr) zpoolfree(gHostCtx->pools[0], cells);
}

void zbsplinedetails(void* manager, ModelDesc* m, const ConstructedEffect* first) {
  const SplineDetails* d = first->spline;
  const Layout L = layoutOf(first);
  const int32_t D = d->degree > 1 ? d->degree : 1;
  int32_t last = 0;
  L.knots(0, d->endScale, &last);
  const int32_t columns = last - D + 1;
  // Room for two knot numbers and a hyphen: with degree 3 and 12 columns the last text is 11-14,
  // and 2 * log10(12.5) + 3 = 5.19 is cut to 5. Adding 0.5 keeps the logarithm finite when there
  // are no columns.
  const auto W = static_cast<int32_t>(2 * std::log10(columns + 0.5) + 3);
  auto* field = static_cast<char*>(pooled(W > 0 ? W : 1));
  const bool multiscale = d->knotMethod == kKnotMultiscale;
  for (int32_t v = 0; v < first->nInputs; ++v) {
    const HostVarInfo* info = varOf(m, first, v);
    const VarRec& var = m->contVars[first->contIdx[v]];
    HostString* name = varName(info);
    HostString* label = basisLabel(first, info);
    DataTable t = ztablecreateon(manager, "BSplineDetails", label, name);
    HostString* variable = name;
    int32_t col = 0, scale = 0, scaleCol = 0, startKnot = 0, endKnot = 0;
    double left = 0, right = 0;
    char control = ' ';
    addColumn(t, vtString, "Variable", &variable);
    addColumn(t, vtInt, "Column", &col);
    if (multiscale) {
      addColumn(t, vtInt, "Scale", &scale);
      addColumn(t, vtInt, "ScaleColumn", &scaleCol);
    }
    addVariableColumn(t, info, "Left", &left);
    addVariableColumn(t, info, "Right", &right);
    {
      MsgAttr c[] = {attrInt(akDataType, vtFixedChars), attrString(akName, literal("SupportingKnots")),
                     attrInt(akLength, W), attrBinding(field)};
      zchecked(zsendv(t.table, omAddColumn, c));
    }
    addColumn(t, vtInt, "StartKnot", &startKnot);
    addColumn(t, vtInt, "endKnot", &endKnot);
    addColumn(t, vtChar, "Control", &control);
    ztableopenon(manager, t, label, "Vorn.PICKMODEL.BSplineDetails");
    for (int32_t s = d->startScale; s <= d->endScale; ++s) {
      int32_t nk = 0;
      const double* knots = L.knots(v, s, &nk);
      const int32_t ncol = nk - D + 1;
      for (int32_t i = 0; i < ncol; ++i) {
        std::memset(field, ' ', static_cast<size_t>(W));
        if (d->degree == 0) {
          startKnot = i;
          endKnot = i + 1;
          // The first piecewise constant column reaches from the variable's minimum, centre minus
          // halfRange, up to the first knot. It has no left knot, so startKnot is 0 and the text
          // leaves that side blank.
          left = i == 0 ? var.centre - var.halfRange : knots[i - 1];
          right = knots[i];
          if (i == 0)
            hostFormatText(field, W, " -%d", {msgInt(1)});
          else
            hostFormatText(field, W, "%d-%d", {msgInt(i), msgInt(i + 1)});
        } else {
          // Inner columns span degree + 2 knots, the first and last ones degree + 1. With degree 3
          // and 10 knots, the 8 columns cover knots 1-4, 1-5, 2-6 and so on to 6-10 and 7-10.
          startKnot = i == 0 ? 1 : i;
          endKnot = i == ncol - 1 ? d->degree + i : d->degree + i + 1;
          left = knots[startKnot - 1];
          right = knots[endKnot - 1];
          hostFormatText(field, W, "%d-%d", {msgInt(startKnot), msgInt(endKnot)});
        }
        scale = s;
        scaleCol = i + 1;
        ++col;
        ztablerow(t);
        control = ' ';
      }
      control = '-';
    }
    ztablecloseon(manager, t);
  }
  zpoolfree(gHostCtx->pools[0], field);
}

void zceinfo(void* manager, ModelDesc* m) {
  bool any = false;
  for (int32_t x = 0; x < m->ceCount; ++x) any = any || m->ces[x].showDetails;
  if (!any) return;
  void* info = openGroup(manager, literal("ConstructedEffectInfo"), hostStrMsg(kCat, 905), false, nullptr);
  for (int32_t x = 0; x < m->ceCount; ++x) {
    const ConstructedEffect* r = &m->ces[x];
    // The other pieces of a spline are reached through its primary record, so they get no group of
    // their own.
    if (!r->isPrimary || !r->showDetails) continue;
    HostString* name = hostStrFormat("%*s", 3, {msgInt(r->effectNameLen), msgText(r->effectName, r->effectNameLen)});
    void* group = openGroup(manager, name, nullptr, true, "ConstructedEffect");
    switch (r->type) {
      case kCeMultimember:
      case kCeCollection: zcelevelinfo(manager, r); break;
      case kCeSpline: splineTables(manager, m, r); break;
      case kCePolynomial: zpolydetails(manager, m, r); break;
      case kCeLag: zlaginfo(manager, m, r); break;
      default: break;
    }
    release(group);
  }
  release(info);
}
