// The shared sequence of a data-object table.
#include "frame/tables/data_table.h"

#include <cstring>

#include "frame/proc_ctx.h"
#include "frame/tables/tables.h"
#include "host/msg_attr.h"
#include "host/strings.h"

namespace {
HostString* literal(const char* text) { return hostStrLiteral(text, static_cast<int32_t>(std::strlen(text))); }
constexpr size_t kMaxColumnRecords = 8;
}  // namespace

DataTable ztabcreate(ProcCtx* ctx, const char* name, HostString* label) {
  MsgAttr create[] = {
      attrText(akClassFamily, "elv", 3), attrText(akClassName, "data", 4), attrObject(akNewObject, nullptr),
      attrInt(akKey094, -1),             attrString(akName, literal(name)), attrString(akLabel, label),
  };
  zchecked(zsendv(ctx->outManager, omCreate, create));
  ctx->curTable = create[2].v.p;
  return DataTable{ctx->outManager, create[2].v.p, nullptr};
}

void ztabcolumn(const DataTable& t, const char* name, uint16_t type, const void* binding, HostString* label,
                std::initializer_list<MsgAttr> more) {
  MsgAttr rec[kMaxColumnRecords];
  int32_t n = 0;
  rec[n++] = attrInt(akDataType, type);
  rec[n++] = attrString(akName, literal(name));
  for (const MsgAttr& a : more)
    if (n < static_cast<int32_t>(kMaxColumnRecords) - 2) rec[n++] = a;
  if (label) rec[n++] = attrString(akLabel, label);
  rec[n++] = attrBinding(binding);
  zchecked(zmsgsend(t.table, nullptr, omAddColumn, n, rec));
}

void ztabopen(ProcCtx* ctx, DataTable* t, const char* templ) {
  zchecked(zmsgsend(t->table, nullptr, omEndColumns, 0, nullptr));
  MsgAttr open[] = {attrObject(akArg, nullptr), attrObject(akDataObject, t->table),
                    attrString(akTemplate, literal(templ))};
  zchecked(zsendv(t->manager, omOpenOutput, open));
  t->handle = ctx->curHandle = open[0].v.p;
}

void ztabrow(const DataTable& t) { zchecked(zmsgsend(t.table, nullptr, omAddRow, 0, nullptr)); }

void ztabclose(const DataTable& t) {
  zchecked(zmsgsend(t.table, nullptr, omFinish, 0, nullptr));
  MsgAttr close[] = {attrObject(akArg, t.handle)};
  zchecked(zsendv(t.manager, omCloseOutput, close));
}
