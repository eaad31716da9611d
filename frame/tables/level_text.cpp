// Level texts into the label fields of the parameter tables.
#include "frame/tables/level_text.h"

#include <cstring>

#include "frame/tables/label_layout.h"
#include "frame/text/text.h"
#include "model/model_desc.h"

// Puts trimmed level texts into fixed-width, blank-padded label fields. zfilllabels blanks the
// buffer, fetches the level tuple of a design column and writes each part at its slot times
// maxPartWidth, cutting what is longer. The tuple holds the levels of the constructed effects
// first and those of the CLASS variables after them, and both loops stop at its end.
int32_t zlevelcopy(char* dest, int32_t room, const char* field, int32_t width) {
  if (!field || width <= 0 || room <= 0) return 0;
  int32_t length = 0, start = 0;
  zjustify(const_cast<char*>(field), width, 'n', &length, &start);
  const int32_t n = length < room ? length : room;
  if (n > 0) std::memcpy(dest, field + start, static_cast<size_t>(n));
  return n;
}

void zfilllabels(const ModelDesc* m, const ParmLabelLayout* L, const EffectRec& e, int32_t col, char* buffer,
                 int32_t fields, bool byPosition) {
  const int32_t w = L->maxPartWidth;
  if (w <= 0 || fields <= 0) return;
  std::memset(buffer, ' ', static_cast<size_t>(w) * fields);
  int32_t effect = -1, tupleWidth = 0;
  const int32_t* levels = zcollevels(m, col, &effect, &tupleWidth);
  // A column without a level tuple keeps its fields blank.
  if (!levels) return;
  int32_t position = 0;
  for (int32_t k = 0; k < e.ceCount && k < tupleWidth; ++k) {
    const int32_t x = e.ceIdx[k];
    const int32_t field = L->ceMap ? L->ceMap[x] : -1;
    // Skipped before a position is taken, so consecutive fields show no gap for it, as in
    // forParts.
    if (field < 0) continue;
    const ConstructedEffect& ce = m->ces[x];
    const int32_t level = levels[k];
    // The position advances before the checks below, so a part that fails them leaves a blank
    // field and does not shift the later ones.
    const int32_t slot = byPosition ? position++ : field;
    if (slot >= fields || level < 0 || level >= ce.colCount || !ce.levelLabels) continue;
    const int32_t n = ce.levelLabelLength[level] < w ? ce.levelLabelLength[level] : w;
    if (n > 0) std::memcpy(buffer + static_cast<size_t>(slot) * w, ce.levelLabels[level], static_cast<size_t>(n));
  }
  for (int32_t k = 0; k < e.classCount && e.ceCount + k < tupleWidth; ++k) {
    const int32_t ci = e.classIdx[k];
    // With nCeUsed 1 and a class position of 2 the part goes to slot 3.
    const int32_t slot = byPosition ? position++ : L->nCeUsed + L->classMap[ci];
    const VarRec& v = m->classVars[ci];
    const int32_t level = levels[e.ceCount + k];
    if (slot < 0 || slot >= fields || level < 0 || level >= v.levelCount || !v.levelTexts) continue;
    zlevelcopy(buffer + static_cast<size_t>(slot) * w, w, v.levelTexts[level], v.fmtWidth);
  }
}
