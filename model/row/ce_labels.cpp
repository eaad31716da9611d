// zcelevlabels: the level labels of a constructed effect, made in the design
// pool once its variables' levels are known.
#include <cstring>

#include "data/setup/setup_steps.h"
#include "frame/text/text.h"
#include "host/datasets.h"
#include "host/session.h"
#include "model/row/design_row.h"

namespace {

// Fills a constructed effect's level labels in column order, using a cursor that advances by one
// label per add. The order of the calls must therefore match the order in which zcevalues lays out
// the columns. The texts get no terminator here, so readers need the length stored beside each
// one.
struct Labels {
  DesignCtx* c;
  ConstructedEffect* ce;
  int32_t next;

  // Appends one label made of up to three pieces.
  void add(const char* a, int32_t la, const char* b = nullptr, int32_t lb = 0, const char* d = nullptr,
           int32_t ld = 0) {
    const int32_t length = la + lb + ld;
    char* text = nullptr;
    // An empty label still takes its place, as a null text with length 0, so later labels stay
    // with their columns.
    if (length > 0) {
      text = static_cast<char*>(zdesignalloc(c, length, false));
      if (la > 0) std::memcpy(text, a, static_cast<size_t>(la));
      if (lb > 0) std::memcpy(text + la, b, static_cast<size_t>(lb));
      if (ld > 0) std::memcpy(text + la + lb, d, static_cast<size_t>(ld));
    }
    // Labels beyond the effect's column count are not stored.
    if (next >= ce->colCount) return;
    ce->levelLabels[next] = text;
    ce->levelLabelLength[next] = length;
    if (length > ce->longestLevelLabel) ce->longestLevelLabel = length;
    ++next;
  }
};

const HostVarInfo* infoOf(const VarRec& v) { return v.info; }

void levelTexts(Labels& out, const VarRec& v, const char* name, int32_t nameLength) {
  for (int32_t j = 0; j < v.levelCount; ++j) {
    const char* t = v.levelTexts[j];
    // Level texts are padded to the format width, so the padding is trimmed first. With name SEX
    // and level F the label is SEX:F.
    const auto L = static_cast<int32_t>(zlentrim(t, static_cast<uint64_t>(v.fmtWidth)));
    if (name != nullptr)
      out.add(name, nameLength, ":", 1, t, L);
    else
      out.add(t, L);
  }
}

}  // namespace

void zcelevlabels(DesignCtx* c, ConstructedEffect* ce) {
  // Labels that already exist, such as those made with the model description, are kept.
  if (ce->levelLabels != nullptr) return;
  const ModelDesc* m = c->model;
  const int32_t n = ce->colCount;
  if (n > 0) {
    // Zeroed arrays leave a null label with length 0 for every column that the switch does not
    // reach.
    ce->levelLabels = static_cast<char**>(zdesignalloc(c, 8 * static_cast<int64_t>(n), true));
    ce->levelLabelLength = static_cast<int32_t*>(zdesignalloc(c, 4 * static_cast<int64_t>(n), true));
    // Tells zdesignfree that these labels belong to the design pool and may be released with the
    // level tables.
    ce->labelsInDesignPool = 1;
  }
  if (ce->type != kCeMultimember) ce->longestLevelLabel = 0;
  if (n == 0) return;
  Labels out{c, ce, 0};
  switch (ce->type) {
    // Continuous variables take one column each, followed by one column per level of each class
    // variable, as in the value vector.
    case kCeCollection:
      for (int32_t j = 0; j < ce->contCount; ++j) {
        const HostVarInfo* info = infoOf(m->contVars[ce->contIdx[j]]);
        out.add(info->name, info->nameLength);
      }
      for (int32_t q = 0; q < ce->classCount; ++q) {
        const VarRec& v = m->classVars[ce->classIdx[q]];
        levelTexts(out, v, v.info->name, v.info->nameLength);
      }
      break;
    case kCeSpline: {
      const SplineDetails* s = ce->spline;
      // A split spline gets the arrays but no label texts.
      if (s->split) break;
      for (int32_t j = 0; j < ce->contCount; ++j) {
        const HostVarInfo* info = infoOf(m->contVars[ce->contIdx[j]]);
        // Basis numbers start at 1. Two variables X and Z with three basis columns give X:1 to
        // X:3, then Z:1 to Z:3; a single variable gives just the numbers.
        for (int32_t k = 1; k <= s->nBasis; ++k) {
          char num[16];
          const int32_t len = hostFormatText(num, sizeof num, "%d", {msgInt(k)});
          if (ce->contCount > 1)
            out.add(info->name, info->nameLength, ":", 1, num, len);
          else
            out.add(num, len);
        }
      }
      break;
    }
    case kCeLag: levelTexts(out, m->classVars[ce->lag->lagVar], nullptr, 0); break;
    default: break;
  }
}
