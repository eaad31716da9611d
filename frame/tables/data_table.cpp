// The message sequence of a published data-object table.
#include "frame/msg_send.h"
#include "frame/tables/data_table.h"

#include <cstring>

#include "frame/proc_ctx.h"
#include "host/strings.h"

// Sends the messages that take a table from creation to closing: create the object, add columns,
// end the columns and open the output, send rows, finish and close. A DataTable carries the object
// through these steps and gains its output handle at the open, which the close needs. One set of
// functions takes the manager from ProcCtx and records the new object in curTable. The other set
// is given its manager and leaves the context alone.
DataTable ztablecreate(ProcCtx* ctx, const char* name, HostString* label) {
  MsgAttr create[] = {
      attrText(akClassFamily, "elv", 3),
      attrText(akClassName, "data", 4),
      attrObject(akNewObject, nullptr),
      attrInt(akKey094, -1),
      attrString(akName, hostStrLiteral(name, static_cast<int32_t>(std::strlen(name)))),
      attrString(akLabel, label),
  };
  zchecked(zsendv(ctx->outManager, omCreate, create));
  ctx->curTable = create[2].v.p;
  return DataTable{ctx->curTable, nullptr};
}

// Builds all four records and leaves the label out when labelMsg is 0. The address in binding goes
// out with the column, so the variable must live until the last row has been sent.
void ztablecolumn(DataTable& t, uint16_t type, const char* name, int32_t labelMsg, const void* binding) {
  MsgAttr col[] = {
      attrInt(akDataType, type),
      attrString(akName, hostStrLiteral(name, static_cast<int32_t>(std::strlen(name)))),
      attrString(akLabel, labelMsg > 0 ? hostStrMsg(0, labelMsg) : nullptr),
      attrBinding(binding),
  };
  if (labelMsg > 0) {
    zchecked(zsendv(t.table, omAddColumn, col));
    return;
  }
  // Skips col[2], the label record, which holds null in this case.
  MsgAttr plain[] = {col[0], col[1], col[3]};
  zchecked(zsendv(t.table, omAddColumn, plain));
}

void ztableopen(ProcCtx* ctx, DataTable& t, const char* templ) {
  // Add all columns before this point, as this message closes the column list.
  zchecked(zmsgsend(t.table, nullptr, omEndColumns, 0, nullptr));
  MsgAttr open[] = {
      attrObject(akArg, nullptr),
      attrObject(akDataObject, t.table),
      attrString(akTemplate, hostStrLiteral(templ, static_cast<int32_t>(std::strlen(templ)))),
  };
  zchecked(zsendv(ctx->outManager, omOpenOutput, open));
  // The open message returns the output handle in the first record, so akArg must stay at index 0.
  t.handle = open[0].v.p;
}

DataTable ztablecreateon(void* manager, const char* name, HostString* label, HostString* secondLabel) {
  MsgAttr create[] = {
      attrText(akClassFamily, "elv", 3),
      attrText(akClassName, "data", 4),
      attrObject(akNewObject, nullptr),
      attrInt(akKey094, -1),
      attrString(akName, hostStrLiteral(name, static_cast<int32_t>(std::strlen(name)))),
      attrString(akKey136, secondLabel),
      attrString(akLabel, label),
  };
  zchecked(zsendv(manager, omCreate, create));
  // The new object comes back in the akNewObject record, so index 2 must follow any change to the
  // order of the list.
  return DataTable{create[2].v.p, nullptr};
}

// Pass the manager that created the table. The header travels as a name and value pair, so its two
// records belong together.
void ztableopenon(void* manager, DataTable& t, HostString* header, const char* templ) {
  zchecked(zmsgsend(t.table, nullptr, omEndColumns, 0, nullptr));
  MsgAttr open[] = {
      attrObject(akArg, nullptr),
      attrObject(akDataObject, t.table),
      attrString(akDynName, hostStrLiteral("Header", 6)),
      attrString(akValue, header),
      attrString(akTemplate, hostStrLiteral(templ, static_cast<int32_t>(std::strlen(templ)))),
  };
  zchecked(zsendv(manager, omOpenOutput, open));
  t.handle = open[0].v.p;
}

// Finishing goes to the table, closing to the manager with the handle that ztableopenon stored.
void ztablecloseon(void* manager, DataTable& t) {
  zchecked(zmsgsend(t.table, nullptr, omFinish, 0, nullptr));
  MsgAttr close[] = {attrObject(akArg, t.handle)};
  zchecked(zsendv(manager, omCloseOutput, close));
}

// Carries no values: the cells come from the bound variables, so the caller sets these before each
// call.
void ztablerow(DataTable& t) { zchecked(zmsgsend(t.table, nullptr, omAddRow, 0, nullptr)); }

// Needs a table opened by ztableopen, whose handle identifies the output to close.
void ztableclose(ProcCtx* ctx, DataTable& t) {
  zchecked(zmsgsend(t.table, nullptr, omFinish, 0, nullptr));
  MsgAttr close[] = {attrObject(akArg, t.handle)};
  zchecked(zsendv(ctx->outManager, omCloseOutput, close));
}
