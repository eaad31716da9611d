// The messages that make, open and publish a data-object table.
#include "frame/tables/data_table.h"

#include <cstring>

#include "frame/proc_ctx.h"
#include "frame/tables/tables.h"
#include "host/msg.h"
#include "host/msg_attr.h"
#include "host/strings.h"

namespace {
HostString* literal(const char* text) { return hostStrLiteral(text, static_cast<int32_t>(std::strlen(text))); }
}  // namespace

void* zdatatable(ProcCtx* ctx, const char* name, HostString* label) {
  MsgAttr create[] = {
      attrText(akClassFamily, "elv", 3),
      attrText(akClassName, "data", 4),
      attrObject(akNewObject, nullptr),
      attrInt(akKey094, -1),
      attrString(akName, literal(name)),
      attrString(akLabel, label),
  };
  zchecked(zsendv(ctx->outManager, omCreate, create));
  ctx->curTable = create[2].v.p;
  return ctx->curTable;
}

void zdatacolumn(void* table, uint16_t type, const char* name, HostString* label, const void* binding) {
  MsgAttr col[] = {
      attrInt(akDataType, type),
      attrString(akName, literal(name)),
      attrString(akLabel, label),
      attrBinding(binding),
  };
  zchecked(zsendv(table, omAddColumn, col));
}

void zdataopen(ProcCtx* ctx, void* table, const char* templ) {
  zchecked(zmsgsend(table, nullptr, omEndColumns, 0, nullptr));
  MsgAttr open[] = {
      attrObject(akArg, nullptr),
      attrObject(akDataObject, table),
      attrString(akTemplate, literal(templ)),
  };
  zchecked(zsendv(ctx->outManager, omOpenOutput, open));
  ctx->curHandle = open[0].v.p;
}

void zdatarow(void* table) { zchecked(zmsgsend(table, nullptr, omAddRow, 0, nullptr)); }

void zdataclose(ProcCtx* ctx, void* table) {
  zchecked(zmsgsend(table, nullptr, omFinish, 0, nullptr));
  MsgAttr close[] = {attrObject(akArg, ctx->curHandle)};
  zchecked(zsendv(ctx->outManager, omCloseOutput, close));
}
