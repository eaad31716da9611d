// The ClassLevels table: each CLASS variable's name, level count and level
// values.
#include <cstring>

#include "frame/fit/fit.h"
#include "frame/msg_send.h"
#include "frame/proc_ctx.h"
#include "frame/tables/data_table.h"
#include "frame/tables/label_layout.h"
#include "frame/tables/level_text.h"
#include "frame/tables/tables.h"
#include "host/kernel.h"
#include "host/msg_attr.h"
#include "host/msg_ids.h"
#include "host/strings.h"
#include "model/model_desc.h"

namespace {

// Publishes one row per CLASS variable with its name, its level count and its level texts in a
// single blank-separated field. A first pass over the variables sizes the name and value columns,
// because the lengths are part of the column records sent before the table opens. The columns are
// bound to local buffers and a counter, and the second pass refills these and sends a row for each
// variable. A level list that needs 256 bytes or more is capped and reported once for the whole
// table.
constexpr int32_t kValuesLimit = 256;
constexpr int32_t kLastPosition = 253;
constexpr int32_t kShownWidth = 50;

HostString* literal(const char* text) { return hostStrLiteral(text, static_cast<int32_t>(std::strlen(text))); }

// The room the level list of v takes, each level text counted from its first
// non-blank character without trailing blanks, plus one blank.
int32_t valuesRoom(const VarRec& v) {
  int32_t sum = 0;
  // Stops as soon as the limit is reached, so a variable with very many levels is neither measured
  // in full nor able to overflow the sum. Texts of 3 and 5 bytes give 4 + 6 = 10.
  for (int32_t l = 0; l < v.levelCount && sum < kValuesLimit; ++l)
    sum += zleveltextlength(v.levelTexts ? v.levelTexts[l] : nullptr, v.fmtWidth) + 1;
  return sum;
}

// The level texts one after another, each followed by a blank, within the
// field; "..." where the next level would go past position 253.
void fillValues(char* field, int32_t width, const VarRec& v) {
  // The same field serves each row, so the blanks also clear the texts of the variable before.
  std::memset(field, ' ', static_cast<size_t>(width));
  int32_t pos = 0;
  for (int32_t l = 0; l < v.levelCount; ++l) {
    const char* text = v.levelTexts ? v.levelTexts[l] : nullptr;
    const int32_t n = zleveltextlength(text, v.fmtWidth);
    // With width 256 and pos 250, a text of 3 bytes ends at 253 and is copied, while one of 4
    // would end at 254 and gives way to the dots.
    if (pos + n > kLastPosition || pos + n > width) {
      // The dots are clipped to the field: at pos 254 of 256 only two are written.
      const int32_t dots = width - pos < 3 ? width - pos : 3;
      if (dots > 0) std::memcpy(field + pos, "...", static_cast<size_t>(dots));
      return;
    }
    pos += zlevelcopy(field + pos, width - pos, text, v.fmtWidth);
    // The separating blank is already there from the fill, so it is only stepped over.
    ++pos;
  }
}

}  // namespace

void zclasslevels(ProcCtx* ctx) {
  const ModelDesc* m = ctx->designCtx->model;
  int32_t valuesWidth = 0, nameWidth = 0;
  bool noted = false;
  for (int32_t i = 0; i < m->classCount; ++i) {
    const VarRec& v = m->classVars[i];
    int32_t room = valuesRoom(v);
    if (room >= kValuesLimit) {
      // valuesRoom can return more than the limit, since it adds a whole text before it tests
      // again.
      room = kValuesLimit;
      if (!noted) hostMsgIssue(724, msg724::kClassLevelsCut);
      noted = true;
    }
    if (room > valuesWidth) valuesWidth = room;
    if (v.info && v.info->nameLength > nameWidth) nameWidth = v.info->nameLength;
  }
  // Either width can be 0, so at least one byte is requested. The buffers are bound to columns
  // below and must stay in place until the last row is sent.
  auto* name = static_cast<char*>(zfitalloc(ctx, nameWidth > 0 ? nameWidth : 1));
  auto* values = static_cast<char*>(zfitalloc(ctx, valuesWidth > 0 ? valuesWidth : 1));
  int32_t levels = 0;

  DataTable t = ztablecreate(ctx, "ClassLevels", hostStrMsg(0, 63));
  MsgAttr nameCol[] = {attrInt(akDataType, vtFixedChars), attrString(akName, literal("Name")),
                       attrString(akLabel, hostStrMsg(0, 64)), attrInt(akLength, nameWidth), attrBinding(name)};
  ztablecolumnrecs(t, nameCol);
  MsgAttr levelCol[] = {attrInt(akDataType, vtInt), attrString(akName, literal("Levels")),
                        attrString(akLabel, hostStrMsg(0, 65)), attrBinding(&levels)};
  ztablecolumnrecs(t, levelCol);
  // Without any level there is no Values column, and the row loop makes the same test before it
  // fills the field.
  if (valuesWidth > 0) {
    MsgAttr valuesCol[] = {attrInt(akDataType, vtFixedChars), attrString(akName, literal("Values")),
                           attrString(akLabel, hostStrMsg(0, 66)), attrInt(akLength, valuesWidth),
                           attrBinding(values)};
    ztablecolumnrecs(t, valuesCol);
  }
  // The shown width follows the column up to 50: a width of 20 gives 20, one of 120 gives 50.
  MsgAttr dyn[] = {attrString(akDynName, literal("WD")),
                   attrInt(akValue, valuesWidth < kShownWidth ? valuesWidth : kShownWidth)};
  zchecked(zsendv(ctx->curTable, omSetDynamic, dyn));
  ztableopen(ctx, t, "Vorn.Durafit.ClassLevels");
  ctx->curHandle = t.handle;

  for (int32_t i = 0; i < m->classCount; ++i) {
    const VarRec& v = m->classVars[i];
    // Blank fill first, or a short name would keep the tail of a longer one from the previous row.
    std::memset(name, ' ', static_cast<size_t>(nameWidth));
    if (v.info && v.info->nameLength > 0) std::memcpy(name, v.info->name, static_cast<size_t>(v.info->nameLength));
    levels = v.levelCount;
    if (valuesWidth > 0) fillValues(values, valuesWidth, v);
    ztablerow(t);
  }
  ztableclose(ctx, t);
}
