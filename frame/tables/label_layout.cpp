// The parameter label layout of a BY group.
#include "frame/tables/label_layout.h"

#include <cstring>

#include "frame/fit/fit.h"
#include "frame/proc_ctx.h"
#include "frame/text/text.h"
#include "model/model_desc.h"

namespace {

// Works out which CLASS variables and constructed effects get a label column, in what order and
// how wide. The entries used by the effects are marked, the marks become positions, and the
// longest text is measured for each position. A last pass over the effects finds the widest part
// at each place within an effect. Constructed effects come first, so class positions are shifted
// by nCeUsed in widths. Marks and maxima are never preset, so the code depends on zfitalloc
// returning zeroed blocks.
int32_t* intArray(ProcCtx* ctx, int32_t n) {
  if (n <= 0) return nullptr;
  return static_cast<int32_t*>(zfitalloc(ctx, 4 * static_cast<int64_t>(n)));
}

// Marks, then numbers in model order: a marked entry gets the next
// position, an unmarked one -1.
int32_t number(int32_t* map, int32_t n, const ModelDesc* m, bool constructed) {
  int32_t used = 0;
  for (int32_t i = 0; i < n; ++i) {
    const bool marked = map[i] != 0 && (!constructed || m->ces[i].colCount > 1);
    // CLASS marks 1, 0, 3 become 0, -1, 1 and the function returns 2.
    map[i] = marked ? used++ : -1;
  }
  return used;
}

int32_t longestLevel(const VarRec& v) {
  int32_t w = 0;
  for (int32_t l = 0; l < v.levelCount; ++l) {
    const int32_t n = zleveltextlength(v.levelTexts ? v.levelTexts[l] : nullptr, v.fmtWidth);
    if (n > w) w = n;
  }
  return w;
}

// Calls fn(position, widths entry) for each label part of effect e in order.
template <class Fn>
void forParts(const ParmLabelLayout* L, const EffectRec& e, Fn fn) {
  int32_t j = 0;
  for (int32_t k = 0; k < e.ceCount; ++k) {
    // A constructed effect without a position yields no part and does not advance j, so the parts
    // after it close up.
    const int32_t pos = L->ceMap ? L->ceMap[e.ceIdx[k]] : -1;
    if (pos >= 0) fn(j++, L->widths[pos]);
  }
  // The class position is not tested for -1, because zlabellayout has marked each class variable
  // of each effect before the first call.
  for (int32_t k = 0; k < e.classCount; ++k) fn(j++, L->widths[L->nCeUsed + L->classMap[e.classIdx[k]]]);
}

}  // namespace

// A null text counts as length 0, so callers can pass the entry of a variable that has no level
// texts.
int32_t zleveltextlength(const char* text, int32_t width) {
  if (!text || width <= 0) return 0;
  int32_t length = 0, start = 0;
  // Measuring mode reads the field and moves nothing.
  zjustify(const_cast<char*>(text), width, 'n', &length, &start);
  return length;
}

ParmLabelLayout* zlabellayout(ProcCtx* ctx, const ModelDesc* m) {
  auto* L = static_cast<ParmLabelLayout*>(zfitalloc(ctx, sizeof(ParmLabelLayout)));
  for (int32_t e = 0; e < m->effectCount; ++e) {
    const char* name = m->effects[e].name;
    const int32_t n = name ? static_cast<int32_t>(std::strlen(name)) : 0;
    if (n > L->longestEffectName) L->longestEffectName = n;
  }
  // Only longestEffectName is set here; the maps stay null and maxPartWidth 0, at which
  // zfilllabels returns at once.
  if (m->classCount == 0 && m->ceCount == 0) return L;

  L->classMap = intArray(ctx, m->classCount);
  L->ceMap = intArray(ctx, m->ceCount);
  for (int32_t e = 0; e < m->effectCount; ++e) {
    const EffectRec& r = m->effects[e];
    // The mark is the index plus one, so that entry 0 also gets a nonzero mark.
    for (int32_t k = 0; k < r.ceCount; ++k) L->ceMap[r.ceIdx[k]] = r.ceIdx[k] + 1;
    for (int32_t k = 0; k < r.classCount; ++k) L->classMap[r.classIdx[k]] = r.classIdx[k] + 1;
  }
  L->nCeUsed = L->ceMap ? number(L->ceMap, m->ceCount, m, true) : 0;
  L->nClassUsed = L->classMap ? number(L->classMap, m->classCount, m, false) : 0;
  L->nLabelParts = L->nCeUsed + L->nClassUsed;

  L->widths = intArray(ctx, L->nLabelParts);
  for (int32_t x = 0; x < m->ceCount; ++x)
    if (L->ceMap[x] >= 0) L->widths[L->ceMap[x]] = m->ces[x].longestLevelLabel;
  for (int32_t i = 0; i < m->classCount; ++i)
    if (L->classMap[i] >= 0) L->widths[L->nCeUsed + L->classMap[i]] = longestLevel(m->classVars[i]);

  for (int32_t e = 0; e < m->effectCount; ++e) {
    int32_t parts = 0;
    // Counts first, because partWidths cannot be allocated before maxParts is known.
    forParts(L, m->effects[e], [&](int32_t, int32_t) { ++parts; });
    if (parts > L->maxParts) L->maxParts = parts;
  }
  L->partWidths = intArray(ctx, L->maxParts);
  for (int32_t e = 0; e < m->effectCount; ++e)
    forParts(L, m->effects[e], [&](int32_t j, int32_t w) {
      // If the first parts of two effects are 4 and 9 bytes wide, partWidths[0] becomes 9.
      if (w > L->partWidths[j]) L->partWidths[j] = w;
    });
  // The overall maximum is the common field size by which zfilllabels steps through its buffer.
  for (int32_t j = 0; j < L->maxParts; ++j)
    if (L->partWidths[j] > L->maxPartWidth) L->maxPartWidth = L->partWidths[j];
  return L;
}
