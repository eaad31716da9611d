// zparminfo: the ParmInfo table, one row per design column with its effect
// and the level texts and labels of the effect's parts.
#include <cstring>

#include "frame/fit/fit.h"
#include "frame/msg_send.h"
#include "frame/proc_ctx.h"
#include "frame/tables/data_table.h"
#include "frame/tables/label_layout.h"
#include "frame/tables/level_text.h"
#include "frame/tables/tables.h"
#include "host/msg_attr.h"
#include "host/strings.h"
#include "model/model_desc.h"

namespace {

// A null text becomes an empty string whatever n says, so names that are absent can be passed
// straight in.
HostString* literal(const char* text, int32_t n) { return hostStrLiteral(text ? text : "", text ? n : 0); }
HostString* literal(const char* text) { return literal(text, text ? static_cast<int32_t>(std::strlen(text)) : 0); }

void labelColumn(void* table, HostString* name, int32_t length, char* binding) {
  MsgAttr col[] = {attrInt(akDataType, vtFixedChars), attrString(akName, name), attrInt(akLength, length),
                   attrString(akTemplate, literal("Values")), attrBinding(binding)};
  zchecked(zsendv(table, omAddColumn, col));
}

}  // namespace

// Binds one buffer field to each label column in use and refills the buffer for each design
// column. Continuous fields come first in the buffer, CLASS fields after them.
void zparminfo(ProcCtx* ctx) {
  const ModelDesc* m = ctx->designCtx->model;
  const auto* L = static_cast<const ParmLabelLayout*>(ctx->labelLayout);
  int32_t nameWidth = 0;
  for (int32_t j = 0; j < m->colCount; ++j) {
    // Names may be absent altogether or for single columns; these count as width 0.
    const int32_t n = m->colNames && m->colNames[j] ? static_cast<int32_t>(std::strlen(m->colNames[j])) : 0;
    if (n > nameWidth) nameWidth = n;
  }
  const int32_t effectWidth = L->longestEffectName;
  const int32_t fields = L->nLabelParts;
  auto* effect = static_cast<char*>(zfitalloc(ctx, effectWidth > 0 ? effectWidth : 1));
  // The extra byte keeps the request above zero when the model has no label parts.
  auto* buffer = static_cast<char*>(zfitalloc(ctx, static_cast<int64_t>(fields) * L->maxPartWidth + 1));
  // The column is bound to the address of this pointer, so each row has only to point it at a new
  // string.
  HostString* parameter = nullptr;

  DataTable t = ztablecreate(ctx, "ParmInfo", hostStrMsg(0, 67));
  MsgAttr parmCol[] = {attrInt(akDataType, vtString), attrString(akName, literal("Parameter")),
                       attrInt(akLength, nameWidth), attrInt(akWidth, nameWidth), attrBinding(&parameter)};
  ztablecolumnrecs(t, parmCol);
  MsgAttr effCol[] = {attrInt(akDataType, vtFixedChars), attrString(akName, literal("Effect")),
                      attrInt(akLength, effectWidth), attrBinding(effect)};
  ztablecolumnrecs(t, effCol);
  for (int32_t x = 0; x < m->ceCount; ++x) {
    // A missing map or a negative entry means the variable has no field, and it gets no column.
    const int32_t k = L->ceMap ? L->ceMap[x] : -1;
    if (k >= 0)
      labelColumn(ctx->curTable, literal(m->ces[x].name, m->ces[x].nameLength), L->widths[k],
                  buffer + static_cast<size_t>(k) * L->maxPartWidth);
  }
  for (int32_t i = 0; i < m->classCount; ++i) {
    // CLASS positions are counted from 0 again, so nCeUsed is added for both width and offset:
    // with 2 continuous fields, k = 1 is field 3, at 3 * maxPartWidth bytes.
    const int32_t k = L->classMap ? L->classMap[i] : -1;
    const HostVarInfo* v = m->classVars[i].info;
    if (k >= 0)
      labelColumn(ctx->curTable, literal(v ? v->name : nullptr, v ? v->nameLength : 0), L->widths[L->nCeUsed + k],
                  buffer + static_cast<size_t>(L->nCeUsed + k) * L->maxPartWidth);
  }
  ztableopen(ctx, t, "Vorn.Durafit.ParmInfo");
  ctx->curHandle = t.handle;

  for (int32_t e = 0; e < m->effectCount; ++e) {
    const EffectRec& r = m->effects[e];
    // The intercept gets no row when the model has none.
    if (e == 0 && ctx->noInt) continue;
    for (int32_t col = r.firstCol; col < r.firstCol + r.colCount; ++col) {
      parameter = literal(m->colNames ? m->colNames[col] : nullptr);
      // Blanks first, so that a short effect name does not keep the tail of a longer one from an
      // earlier row.
      std::memset(effect, ' ', static_cast<size_t>(effectWidth));
      const int32_t n = r.name ? static_cast<int32_t>(std::strlen(r.name)) : 0;
      if (n > 0) std::memcpy(effect, r.name, static_cast<size_t>(n < effectWidth ? n : effectWidth));
      // The buffer must be filled with the same field order and spacing the columns were bound
      // with above.
      zfilllabels(m, L, r, col, buffer, fields, false);
      ztablerow(t);
    }
  }
  ztableclose(ctx, t);
}
