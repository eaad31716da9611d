// The CLASS width rule, shared by the description builder and zaddclassrec.
#include "host/datasets.h"
#include "model/varrec/var_recs.h"

namespace {
constexpr int32_t kUnformattedNumericWidth = 12;
constexpr int32_t kTruncateDefaultWidth = 16;
}  // namespace

// Option 0 gives 16 and any other value except -1 is itself the width. Under -1 the variable
// decides: its format width first, then the length of a character variable, else 12.
int32_t zclasswidth(const ModelDesc* m, const HostVarInfo* info) {
  if (m->classWidthOpt == 0) return kTruncateDefaultWidth;
  if (m->classWidthOpt != -1) return m->classWidthOpt;
  if (info == nullptr) return kUnformattedNumericWidth;
  if (info->formatWord != 0 || info->formatWord2 != 0) return info->formatWidth;
  if (info->type == kVarCharacter) return info->length;
  return kUnformattedNumericWidth;
}

// The offset is the total before this record is added, so records must be placed in order: widths
// 8 and 12 get offsets 0 and 8 and leave a total of 20.
void zclassplace(ModelDesc* m, VarRec* v) {
  v->fmtWidth = v->ruleWidth = zclasswidth(m, v->info);
  v->fmtOffset = m->totalFmtWidth;
  m->totalFmtWidth += v->fmtWidth;
  if (v->fmtWidth > m->maxFmtWidth) m->maxFmtWidth = v->fmtWidth;
}

void zclassfit(ModelDesc* m, ZLongestFn longest, void* arg) {
  // Totals restart at zero because shrinking one record moves the offsets of those after it.
  m->totalFmtWidth = 0;
  m->maxFmtWidth = 0;
  for (int32_t k = 0; k < m->classCount; ++k) {
    VarRec* v = &m->classVars[k];
    const HostVarInfo* info = v->info;
    const bool byLength = m->classWidthOpt == -1 && info != nullptr && info->type == kVarCharacter &&
                          info->formatWord == 0 && info->formatWord2 == 0;
    const int32_t n = byLength ? longest(arg, info) : 0;
    // A result of 0 or less, or one not shorter, keeps the width. ruleWidth still holds the width
    // before fitting.
    if (n > 0 && n < v->fmtWidth) v->fmtWidth = n;
    v->fmtOffset = m->totalFmtWidth;
    m->totalFmtWidth += v->fmtWidth;
    if (v->fmtWidth > m->maxFmtWidth) m->maxFmtWidth = v->fmtWidth;
  }
}
