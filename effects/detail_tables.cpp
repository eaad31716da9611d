// The detail tables of multimember, collection, polynomial and lag effects:
// the level texts, the polynomial's terms and scaling, and the lag factoid
// (the lag design by subject and period is in lag_design.cpp).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "effects/detail_tables.h"
#include "effects/detail_util.h"
#include "frame/msg_send.h"

namespace {

using namespace cedetail;

// Writes the tables of one effect from figures already stored in its record and the model. A
// listing of labelled values is built by calling factoid, then entry for its lines, then finish,
// which releases it. zpolydetails follows its listing with zpolyscaling, and zlaginfo follows its
// own with one of the two lag designs. The writers of column tables bind local cells by address,
// so these must live until the table is closed.
constexpr int32_t kValuesRoom = 253;

// The new object comes back in the akNewObject attribute, read as create[2], so the order of the
// array matters.
void* factoid(void* manager, const char* name, const char* templ, HostString* label, HostString* second) {
  MsgAttr create[] = {attrText(akClassFamily, "elv", 3),      attrText(akClassName, "factoid", 7),
                      attrObject(akNewObject, nullptr),       attrString(akTemplate, literal(templ)),
                      attrInt(akKey094, -1),                  attrString(akName, literal(name)),
                      attrString(akKey10B, label),            attrString(akLabel, label),
                      attrString(akKey136, second)};
  zchecked(zsendv(manager, omCreate, create));
  return create[2].v.p;
}
void entry(void* f, int32_t label, MsgAttr value) {
  MsgAttr rec[] = {attrString(akLabel, hostStrMsg(kCat, label)), value};
  zchecked(zsendv(f, omAddEntry, rec));
}
void finish(void* f) {
  zchecked(zmsgsend(f, nullptr, omFinish, 0, nullptr));
  zchecked(omRelease(f));
}

// The level texts joined by the delimiter, cut with "..." when they do not
// fit; length 0 when the first text alone is too long.
int32_t valuesText(const ConstructedEffect* r, char* out) {
  // A multimember effect without levels has a null length array, so the column count must be
  // tested first.
  if (r->colCount == 0 || r->levelLabelLength[0] > kValuesRoom) return 0;
  int32_t L = r->levelLabelLength[0];
  if (L > 0) std::memcpy(out, r->levelLabels[0], static_cast<size_t>(L));
  int32_t room = kValuesRoom - L;
  // L + room stays 253 at the top of the loop. A further text is added just when it leaves at
  // least one byte of room: after a first text of 250 bytes room is 3, so a 1-byte text fits and a
  // 2-byte one is cut.
  for (int32_t j = 1; j < r->colCount; ++j) {
    const int32_t lj = r->levelLabelLength[j];
    out[L++] = r->delimiter;
    if (lj >= room - 1) {
      std::memcpy(out + L, "...", 3);
      return L + 3;
    }
    if (lj > 0) std::memcpy(out + L, r->levelLabels[j], static_cast<size_t>(lj));
    L += lj;
    room -= lj + 1;
  }
  return L;
}

}  // namespace

void zcelevelinfo(void* manager, const ConstructedEffect* r) {
  // The four extra bytes are needed when a first text of exactly 253 bytes is followed by the
  // delimiter and three dots.
  auto* text = static_cast<char*>(pooled(kValuesRoom + 4));
  const int32_t L = valuesText(r, text);
  const bool mm = r->type == kCeMultimember;
  HostString* label = hostStrMsgArgs(kCat, mm ? 906 : 908, {effectArg(r)});
  DataTable t = ztablecreateon(manager, mm ? "MMLevelInfo" : "CollectionLevelInfo", label, hostStrMsg(kCat, 907));
  int32_t levels = r->colCount;
  addColumn(t, vtInt, "Levels", &levels);
  // The column is as long as the text, so an empty text gets no Values column.
  if (L > 0) {
    MsgAttr c[] = {attrInt(akDataType, vtFixedChars), attrString(akName, literal("Values")), attrInt(akLength, L),
                   attrBinding(text)};
    zchecked(zsendv(t.table, omAddColumn, c));
  }
  MsgAttr wd[] = {attrString(akDynName, literal("WD")), attrInt(akValue, std::min(L, 50))};
  zchecked(zsendv(t.table, omSetDynamic, wd));
  ztableopenon(manager, t, label, "Vorn.PICKMODEL.LevelInfo");
  ztablerow(t);
  ztablecloseon(manager, t);
  unpooled(text);
}

void zpolydetails(void* manager, ModelDesc* m, const ConstructedEffect* r) {
  const PolyDetails* d = r->poly;
  HostString* label = hostStrMsgArgs(kCat, 950, {effectArg(r)});
  void* f = factoid(manager, "PolynomialDetails", "Vorn.PICKMODEL.PolynomialDetails", label, hostStrMsg(kCat, 963));
  entry(f, 951, attrInt(akValue, d->nVars));
  entry(f, 952, attrInt(akValue, d->degreeCount));
  if (d->maxDegree != d->degreeCount) entry(f, 953, attrInt(akValue, d->maxDegree));
  entry(f, 954, attrInt(akValue, d->monomialCount));
  if (d->standardize != 0) {
    // The message number is the label's number plus the code: stdMethod 2 gives 957, and
    // standardize 1 gives 960 on the next line. A code of 0 would repeat the label.
    entry(f, 955, attrString(akValue, hostStrMsg(kCat, 955 + d->stdMethod)));
    entry(f, 959, attrString(akValue, hostStrMsg(kCat, 959 + d->standardize)));
  }
  finish(f);
  zpolyscaling(manager, m, r);
}

void zpolyscaling(void* manager, ModelDesc* m, const ConstructedEffect* r) {
  const PolyDetails* d = r->poly;
  if (d->standardize == 0) return;
  // Methods other than 1 and 2 use no moments, so the table then shows just the range and the
  // centre and scale.
  const EffectMoments* M = d->stdMethod == 2 ? m->moments2 : d->stdMethod == 1 ? m->moments1 : nullptr;
  int32_t N = 0;
  for (int32_t j = 0; j < r->nInputs; ++j) N = std::max<int32_t>(N, m->contVars[r->contIdx[j]].info->nameLength);
  auto* name = static_cast<char*>(pooled(N));
  double minimum = 0, maximum = 0, nObs = 0, sumFreqs = 0, sumWeights = 0, sum = 0, sumSq = 0, center = 0, scale = 0;
  HostString* label = hostStrMsgArgs(kCat, 940, {effectArg(r)});
  DataTable t = ztablecreateon(manager, "PolynomialScaling", label, hostStrMsg(kCat, 941));
  {
    MsgAttr c[] = {attrInt(akDataType, vtFixedChars), attrString(akName, literal("Variable")),
                   attrInt(akLength, N > 0 ? N : 1), attrBinding(name)};
    zchecked(zsendv(t.table, omAddColumn, c));
  }
  addColumn(t, vtDouble, "Minimum", &minimum);
  addColumn(t, vtDouble, "Maximum", &maximum);
  if (M != nullptr) {
    addColumn(t, vtDouble, "nObs", &nObs);
    addColumn(t, vtDouble, "SumFreqs", &sumFreqs);
    if (d->stdMethod == 2) addColumn(t, vtDouble, "SumWeights", &sumWeights);
    if (d->centers != nullptr) addColumn(t, vtDouble, "Sum", &sum);
    if (d->scales != nullptr) addColumn(t, vtDouble, "SumSq", &sumSq);
  }
  if (d->centers != nullptr) addColumn(t, vtDouble, "Center", &center);
  if (d->scales != nullptr) addColumn(t, vtDouble, "Scale", &scale);
  ztableopenon(manager, t, label, "Vorn.PICKMODEL.PolynomialScaling");
  for (int32_t j = 0; j < r->nInputs; ++j) {
    // Moments and ranges are indexed by the model's variable number k, but centres and scales by
    // the position j in the effect.
    const int32_t k = r->contIdx[j];
    const VarRec& v = m->contVars[k];
    std::memset(name, ' ', static_cast<size_t>(N));
    std::memcpy(name, v.info->name, static_cast<size_t>(v.info->nameLength));
    const double c = v.centre, h = v.halfRange;
    minimum = c - h;
    maximum = c + h;
    if (M != nullptr) {
      nObs = M->nObs;
      sumFreqs = M->sumFreqs;
      sumWeights = M->sumWeights;
      // The moments were summed about the centre c, so the raw totals are rebuilt from the weight
      // total W, the sum S and the sum of squares Q as W * c + S and c * (2 * S + c * W) + Q.
      // Values 4, 4, 6 with c = 5 and unit weights have W = 3, S = -1 and Q = 3, giving 14 and 68.
      sum = M->sumWeights * c + M->sum[k];
      sumSq = c * (2 * M->sum[k] + c * M->sumWeights) + M->sumSq[k];
    }
    if (d->centers != nullptr) center = d->centers[j];
    if (d->scales != nullptr) scale = d->scales[j];
    ztablerow(t);
  }
  ztablecloseon(manager, t);
  unpooled(name);
}

void zlaginfo(void* manager, ModelDesc* m, const ConstructedEffect* r) {
  const LagDetails* L = r->lag;
  HostString* label = hostStrMsgArgs(kCat, 980, {effectArg(r)});
  void* f = factoid(manager, "LagInfo", "Vorn.PICKMODEL.LagInfo", label, hostStrMsg(kCat, 981));
  entry(f, 982, attrInt(akValue, L->firstTime));
  entry(f, 983, attrString(akValue, varName(m->classVars[L->timeIdx].info)));
  entry(f, 984, attrString(akValue, varName(m->classVars[L->lagVar].info)));
  if (L->switchIdx != -1) entry(f, 985, attrString(akValue, varName(m->contVars[L->switchIdx].info)));
  // A single group variable gets a plain label; from two on, each label carries its number,
  // counted from 1.
  if (L->groupCount == 1) entry(f, 986, attrString(akValue, varName(m->classVars[L->groupIdx[0]].info)));
  for (int32_t j = 0; L->groupCount >= 2 && j < L->groupCount; ++j) {
    MsgAttr rec[] = {attrString(akLabel, hostStrMsgArgs(kCat, 987, {msgInt(j + 1)})),
                     attrString(akValue, varName(m->classVars[L->groupIdx[j]].info))};
    zchecked(zsendv(f, omAddEntry, rec));
  }
  finish(f);
  if (L->levelsDetails)
    zlagdesignlevels(manager, r, m);
  else
    zlagdesign(manager, r, m);
}
