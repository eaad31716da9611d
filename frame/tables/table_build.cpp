// The steps of publishing a data-object table.
#include "frame/tables/table_build.h"

#include <cstring>

#include "frame/proc_ctx.h"
#include "frame/tables/tables.h"
#include "host/msg_attr.h"
#include "host/strings.h"

// Builds attribute records on the stack and sends them as messages to the output manager or to the
// table itself. A table goes through ztabcreate, ztabcolumn for its columns, ztabopen, ztabrow for
// its rows and ztabclose. ctx->curHandle carries the output handle from ztabopen to ztabclose, so
// a second ztabopen in between replaces the first handle.
HostString* ztabtext(const char* text) { return hostStrLiteral(text, static_cast<int32_t>(std::strlen(text))); }

void* ztabcreate(ProcCtx* ctx, const char* name, HostString* label) {
  MsgAttr create[] = {
      attrText(akClassFamily, "elv", 3), attrText(akClassName, "data", 4), attrObject(akNewObject, nullptr),
      attrInt(akKey094, -1),             attrString(akName, ztabtext(name)), attrString(akLabel, label),
  };
  zchecked(zsendv(ctx->outManager, omCreate, create));
  // create[2] is the akNewObject record, sent as null and read back after the message, so
  // reordering the array means changing this index.
  ctx->curTable = create[2].v.p;
  return ctx->curTable;
}

void ztabcolumn(void* table, const TableColumn& c) {
  MsgAttr rec[16];
  int32_t n = 0;
  rec[n++] = attrInt(akDataType, c.type);
  rec[n++] = attrString(akName, ztabtext(c.name));
  if (c.templ) rec[n++] = attrString(akTemplate, ztabtext(c.templ));
  if (c.length > 0) rec[n++] = attrInt(akLength, c.length);
  if (c.label) rec[n++] = attrString(akLabel, c.label);
  bool isName = true;
  for (const char* d : c.dynamics) {
    // Keeps one of the 16 slots for the binding. With all five records above present, ten texts
    // (five pairs) still fit; later ones are dropped.
    if (n >= 15) break;
    rec[n++] = attrString(isName ? akDynName : akValue, ztabtext(d));
    isName = !isName;
  }
  rec[n++] = attrBinding(c.binding);
  zchecked(zmsgsend(table, nullptr, omAddColumn, n, rec));
}

void ztabdynamic(void* table, const char* name, HostString* value) {
  MsgAttr dyn[] = {attrString(akDynName, ztabtext(name)), attrString(akValue, value)};
  zchecked(zsendv(table, omSetDynamic, dyn));
}

void ztabopen(ProcCtx* ctx, void* table, const char* templ) {
  zchecked(zmsgsend(table, nullptr, omEndColumns, 0, nullptr));
  MsgAttr open[] = {attrObject(akArg, nullptr), attrObject(akDataObject, table), attrString(akTemplate, ztabtext(templ))};
  zchecked(zsendv(ctx->outManager, omOpenOutput, open));
  // The akArg record is read back by position as well, so it must stay first in the array.
  ctx->curHandle = open[0].v.p;
}

void ztabrow(void* table) { zchecked(zmsgsend(table, nullptr, omAddRow, 0, nullptr)); }

void ztabclose(ProcCtx* ctx, void* table) {
  zchecked(zmsgsend(table, nullptr, omFinish, 0, nullptr));
  MsgAttr close[] = {attrObject(akArg, ctx->curHandle)};
  zchecked(zsendv(ctx->outManager, omCloseOutput, close));
}
