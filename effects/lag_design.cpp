// The lag design of a lag effect: one row per subject, one column per level
// of the period variable, holding the lagged variable's level number
// ("LagDesignLevels") or its value ("LagDesign"). With DESIGNROLE= the
// subjects of role 0 follow the others, the first of them marked "-".
#include <algorithm>
#include <cstring>
#include <vector>

#include "data/trees/sort_tree.h"
#include "effects/detail_tables.h"
#include "effects/detail_util.h"
#include "frame/msg_send.h"
#include "frame/text/text.h"
#include "numeric/basic.h"

namespace {

using namespace cedetail;

// The Control and Role cells shared by the rows of both tables.
struct RoleCells {
  // The table columns are bound to the addresses of these members, so the object has to stay in
  // place until the table is closed.
  char control = ' ';
  int32_t role = 1;
};

void sendColumn(DataTable& t, std::vector<MsgAttr>& records) {
  zchecked(zmsgsend(t.table, nullptr, omAddColumn, static_cast<int32_t>(records.size()), records.data()));
}

// Without DESIGNROLE= no column is added. lagRows still sets the cells then, but nothing is bound
// to them.
void roleColumns(DataTable& t, const LagDetails* L, RoleCells& cells) {
  if (L->alternative == nullptr) return;
  addColumn(t, vtChar, "Control", &cells.control);
  MsgAttr role[] = {attrString(akName, literal("Role")), attrInt(akDataType, vtInt), attrBinding(&cells.role)};
  zchecked(zsendv(t.table, omAddColumn, role));
}

HostString* periodName(int32_t p) { return hostStrFormat("Period%d", 8, {msgInt(p)}); }

// The first period column names the span of period columns that the period
// variable's label heads.
void periodSpan(std::vector<MsgAttr>& records, int32_t p, HostString* name, int32_t periods) {
  // The span is sent once, with the first column. For four periods it runs from Period1 to
  // Period4, so the names here must match those given to the columns.
  if (p != 1) return;
  records.push_back(attrString(akDynName, literal("spans")));
  records.push_back(attrString(akValue, name));
  records.push_back(attrString(akDynName, literal("spane")));
  records.push_back(attrString(akValue, periodName(periods)));
}

// Ends the column definitions and then opens the output, so it is called after the last column has
// been added and before the first row is sent.
void openLagTable(void* manager, DataTable& t, HostString* label, const ModelDesc* m, const LagDetails* L,
                  const char* templ) {
  zchecked(zmsgsend(t.table, nullptr, omEndColumns, 0, nullptr));
  const HostVarInfo* pv = m->classVars[L->timeIdx].info;
  // A variable without a label is shown by its name.
  HostString* periodLabel =
      pv->labelLength > 0 ? hostStrLiteral(pv->label, pv->labelLength) : hostStrLiteral(pv->name, pv->nameLength);
  // The first attribute is a result slot: it goes in as null and is read back after the send as
  // the handle of the opened table.
  MsgAttr open[] = {attrObject(akArg, nullptr),
                    attrObject(akDataObject, t.table),
                    attrString(akDynName, literal("Header")),
                    attrString(akValue, label),
                    attrString(akDynName, literal("PeriodVarLabel")),
                    attrString(akValue, periodLabel),
                    attrString(akTemplate, literal(templ))};
  zchecked(zsendv(manager, omOpenOutput, open));
  t.handle = open[0].v.p;
}

// One row per subject of each part in key order: fill(levels, cells) gets
// the subject's level index per WITHIN variable (-1 when unknown) and its
// nPeriodLevels cells (1 + the lagged level, 0 for none; null when the
// table has none) and sets the bound cells.
template <class Fill>
void lagRows(DataTable& t, const LagDetails* L, RoleCells& roles, int32_t* levels, Fill fill) {
  // The cells are stored row by row, P per subject, so the cells of subject s begin at s * P. The
  // product is formed in 64 bits.
  const int32_t P = L->stride;
  // The order of the two parts puts the subjects of role 0 last. The role cells are switched on
  // reaching the second part and are not switched back.
  for (LagTable* part : {L->builtin, L->alternative}) {
    if (part == nullptr) continue;
    if (part == L->alternative) {
      roles.role = 0;
      roles.control = '-';
    }
    for (int32_t s = 0; s < part->nSubjects; ++s) {
      if (part->groupTree != nullptr) {
        // Each ZTREORD call yields the next node in key order. The subject ordinals were assigned
        // by the same walk, so the node fetched at step s belongs to row s of the levels array.
        auto* node = reinterpret_cast<LagGroupNode*>(ZTREORD(part->groupTree));
        for (int32_t i = 0; i < L->groupCount; ++i) levels[i] = node != nullptr ? node->key[i] : -1;
      } else if (L->groupCount > 0) {
        // Without a tree there is a single WITHIN variable, and the subject number is its level
        // index.
        levels[0] = s;
      }
      fill(levels, part->levels != nullptr ? part->levels + static_cast<int64_t>(s) * P : nullptr);
      ztablerow(t);
      // The mark is cleared after each row, so only the first subject of role 0 carries the "-".
      roles.control = ' ';
    }
    // Ends the ordered walk of this tree before the next part is handled.
    if (part->groupTree != nullptr) ztreordend(part->groupTree);
  }
}

// A numeric variable's display width and justification.
int32_t numWidth(const HostVarInfo* v) { return v->formatWord != 0 ? v->formatWidth : v->length; }
const char* numJust(const HostVarInfo* v) { return v->formatWord != 0 ? "l" : "r"; }

// A cell showing level k of a CLASS variable by its raw value: the double,
// or the text in a blank-filled field of the variable's length. k < 0 shows
// the missing value or blanks.
struct ValueCell {
  const VarRec* var;
  bool character;
  double num;
  char* text;

  void show(int32_t k) {
    // A negative index, one past the last level and a variable without raw levels all lead to the
    // missing value or blanks.
    const bool have = k >= 0 && k < var->levelCount && var->rawLevels != nullptr;
    if (!character) {
      num = have ? var->rawLevels[k].num : zmissing();
      return;
    }
    const auto length = static_cast<size_t>(var->info->length);
    // The field is blanked first because the cell is reused for each row; otherwise the tail of a
    // longer earlier text would stay behind a shorter one. Text longer than the field is cut.
    std::memset(text, ' ', length);
    if (have && var->rawLevels[k].bytes != nullptr)
      std::memcpy(text, var->rawLevels[k].bytes, std::min(length, static_cast<size_t>(var->rawLevels[k].length)));
  }
  // For a numeric variable this is an address inside the cell itself, so it may be taken only once
  // the cell sits in its final array slot. Copying the cell afterwards would leave the column
  // bound to the old place.
  void* binding() { return character ? static_cast<void*>(text) : static_cast<void*>(&num); }
};

ValueCell valueCell(const VarRec* var) {
  const bool character = var->info->type == kVarCharacter;
  // Only character cells own a text buffer. For numeric ones the pointer is null, which
  // freeValueCells relies on.
  return ValueCell{var, character, 0, character ? static_cast<char*>(pooled(var->info->length)) : nullptr};
}
// The array comes back without constructed cells, so each element has to be assigned from
// valueCell before it is shown, bound or freed.
ValueCell* valueCells(int32_t n) {
  return static_cast<ValueCell*>(pooled(static_cast<int64_t>(sizeof(ValueCell)) * n));
}
void freeValueCells(ValueCell* cells, int32_t n) {
  for (int32_t i = 0; i < n; ++i)
    if (cells[i].text != nullptr) unpooled(cells[i].text);
  unpooled(cells);
}

}  // namespace

// Builds the table in a fixed order: buffers, columns bound to them, header, rows, close. The
// buffers are released after the close because the columns point into them.
void zlagdesignlevels(void* manager, const ConstructedEffect* r, ModelDesc* m) {
  const LagDetails* L = r->lag;
  const int32_t P = L->stride;
  auto* levels = static_cast<int32_t*>(pooled(4 * static_cast<int64_t>(L->groupCount)));
  auto* subject = static_cast<double*>(pooled(8 * static_cast<int64_t>(L->groupCount)));
  auto* period = static_cast<double*>(pooled(8 * static_cast<int64_t>(P)));
  RoleCells roles;
  HostString* label = hostStrMsgArgs(kCat, 970, {nameArg(m->classVars[L->lagVar].info), effectArg(r)});
  DataTable t = ztablecreateon(manager, "LagDesignLevels", label, hostStrMsg(kCat, 971));
  roleColumns(t, L, roles);
  for (int32_t i = 0; i < L->groupCount; ++i) {
    MsgAttr c[] = {attrPtr(akFromVariable, vtPointer, m->classVars[L->groupIdx[i]].info), attrInt(akDataType, vtDouble),
                   attrString(akTemplate, literal("Subject")), attrBinding(&subject[i])};
    zchecked(zsendv(t.table, omAddColumn, c));
  }
  for (int32_t p = 1; p <= P; ++p) {
    HostString* name = periodName(p);
    std::vector<MsgAttr> c = {attrInt(akDataType, vtDouble), attrString(akName, name),
                              attrString(akLabel, hostStrFormat("%d", 2, {msgInt(p)})),
                              attrString(akTemplate, literal("Period"))};
    periodSpan(c, p, name, P);
    c.push_back(attrBinding(&period[p - 1]));
    sendColumn(t, c);
  }
  openLagTable(manager, t, label, m, L, "Vorn.PICKMODEL.LagDesignLevels");
  lagRows(t, L, roles, levels, [&](const int32_t* lv, const int32_t* cells) {
    // Level indices count from 0 and are displayed from 1, so levels 0 and 2 appear as 1 and 3. An
    // unknown level appears as missing.
    for (int32_t i = 0; i < L->groupCount; ++i) subject[i] = lv[i] >= 0 ? lv[i] + 1 : zmissing();
    // The stored cell is already 1 + the level and is shown as it stands; 0 means that no lagged
    // level was recorded.
    for (int32_t p = 0; p < P; ++p) period[p] = cells != nullptr && cells[p] != 0 ? cells[p] : zmissing();
  });
  ztablecloseon(manager, t);
  unpooled(levels);
  unpooled(subject);
  unpooled(period);
}

// Follows the same sequence as zlagdesignlevels, but binds the columns to value cells, so that the
// raw values of the levels are shown in place of their numbers.
void zlagdesign(void* manager, const ConstructedEffect* r, ModelDesc* m) {
  const LagDetails* L = r->lag;
  const int32_t P = L->stride;
  const VarRec* lagged = &m->classVars[L->lagVar];
  const VarRec* periodVar = &m->classVars[L->timeIdx];
  auto* levels = static_cast<int32_t*>(pooled(4 * static_cast<int64_t>(L->groupCount)));
  ValueCell* within = valueCells(L->groupCount);
  for (int32_t i = 0; i < L->groupCount; ++i) within[i] = valueCell(&m->classVars[L->groupIdx[i]]);
  ValueCell* period = valueCells(P);
  // Each period has its own cell, yet all are of the lagged variable, since a row shows that
  // variable at each period.
  for (int32_t p = 0; p < P; ++p) period[p] = valueCell(lagged);
  RoleCells roles;
  HostString* label = hostStrMsgArgs(kCat, 972, {nameArg(lagged->info), effectArg(r)});
  DataTable t = ztablecreateon(manager, "LagDesign", label, hostStrMsg(kCat, 971));
  roleColumns(t, L, roles);
  for (int32_t i = 0; i < L->groupCount; ++i) {
    const HostVarInfo* v = within[i].var->info;
    std::vector<MsgAttr> c = {attrPtr(akFromVariable, vtPointer, v)};
    // Character columns send their width as an attribute of the column. Numeric ones pass width
    // and justification as named values, withinWidth and withinJust, for the template.
    if (within[i].character) {
      c.push_back(attrString(akTemplate, literal("WithinCharVar")));
      c.push_back(attrBinding(within[i].binding()));
      c.push_back(attrInt(akWidth, within[i].var->labelWidth));
    } else {
      c.push_back(attrString(akTemplate, literal("WithinNumVar")));
      c.push_back(attrBinding(within[i].binding()));
      c.push_back(attrString(akDynName, literal("withinWidth")));
      c.push_back(attrInt(akValue, numWidth(v)));
      c.push_back(attrString(akDynName, literal("withinJust")));
      c.push_back(attrString(akValue, literal(numJust(v))));
    }
    sendColumn(t, c);
  }
  for (int32_t p = 1; p <= P; ++p) {
    HostString* name = periodName(p);
    const char* text = periodVar->levelTexts[p - 1];
    // The heading is the period level's text, cut to the length that zlentrim returns for the
    // fmtWidth field.
    const auto n = static_cast<int32_t>(zlentrim(text, static_cast<uint64_t>(periodVar->fmtWidth)));
    const bool character = period[p - 1].character;
    std::vector<MsgAttr> c = {attrString(akTemplate, literal(character ? "PeriodCharVar" : "PeriodNumVar")),
                              attrPtr(akFromVariable, vtPointer, lagged->info), attrString(akName, name),
                              attrString(akLabel, hostStrFormat("%*s", 3, {msgInt(n), msgText(text, n)}))};
    periodSpan(c, p, name, P);
    c.push_back(attrBinding(period[p - 1].binding()));
    if (character) {
      c.push_back(attrInt(akWidth, lagged->labelWidth));
    } else {
      c.push_back(attrString(akDynName, literal("periodWidth")));
      c.push_back(attrInt(akValue, numWidth(lagged->info)));
      c.push_back(attrString(akDynName, literal("periodJust")));
      c.push_back(attrString(akValue, literal(numJust(lagged->info))));
    }
    sendColumn(t, c);
  }
  openLagTable(manager, t, label, m, L, "Vorn.PICKMODEL.LagDesign");
  lagRows(t, L, roles, levels, [&](const int32_t* lv, const int32_t* cells) {
    for (int32_t i = 0; i < L->groupCount; ++i) within[i].show(lv[i]);
    // Undoes the offset of the stored cell: 3 shows raw level 2, and 0 becomes -1, which shows the
    // missing value or blanks.
    for (int32_t p = 0; p < P; ++p) period[p].show(cells != nullptr ? cells[p] - 1 : -1);
  });
  ztablecloseon(manager, t);
  // The columns are bound to these cells, so they are released only after the table has been
  // closed.
  freeValueCells(within, L->groupCount);
  freeValueCells(period, P);
  unpooled(levels);
}
