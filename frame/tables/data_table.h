// Publishing a data-object table: create it, add its columns, open it on
// the output manager, add rows, finish and close. Each table keeps its own
// column records; this only holds the message sequence they share.
#pragma once
#include <cstdint>

#include "frame/msg_send.h"
#include "frame/tables/tables.h"
#include "host/msg.h"
#include "host/msg_attr.h"

struct ProcCtx;
struct HostString;

struct DataTable {
  void* table;   // the data object
  void* handle;  // output handle, once opened
};

// omCreate of a data table (family "elv", class "data") named `name`
// with a label; the table becomes ctx->curTable.
DataTable ztablecreate(ProcCtx* ctx, const char* name, HostString* label);
// A bound column: data type, name, label (catalogue 0 message, 0 for
// none) and the variable its cells are read from.
void ztablecolumn(DataTable& t, uint16_t type, const char* name, int32_t labelMsg, const void* binding);
// Any column: its records as given.
template <int N>
void ztablecolumnrecs(DataTable& t, MsgAttr (&records)[N]) {
  zchecked(zsendv(t.table, omAddColumn, records));
}
// omEndColumns, then omOpenOutput with the template.
void ztableopen(ProcCtx* ctx, DataTable& t, const char* templ);
void ztablerow(DataTable& t);
// omFinish and omCloseOutput.
void ztableclose(ProcCtx* ctx, DataTable& t);

// The same on an output manager given directly: a table with a second label
// whose label is also its "Header" dynamic.
DataTable ztablecreateon(void* manager, const char* name, HostString* label, HostString* secondLabel);
void ztableopenon(void* manager, DataTable& t, HostString* header, const char* templ);
void ztablecloseon(void* manager, DataTable& t);
