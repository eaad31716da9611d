// A data-object table built in the one sequence every table follows: created
// under the output manager, its columns added (bound to the caller's
// variables), published, one row per omAddRow, then finished and closed.
// A negative status of any message goes to zrccheck.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "host/msg.h"

struct ProcCtx;
struct HostString;

struct DataTable {
  void* manager;
  void* table;
  void* handle;
};

// omCreate of class "data" with object index -1, name and label; the table
// becomes the context's current table.
DataTable ztabcreate(ProcCtx* ctx, const char* name, HostString* label);
// One column: type, name, the extra records in their order (template,
// length, ...), the label when given, then the binding.
void ztabcolumn(const DataTable& t, const char* name, uint16_t type, const void* binding, HostString* label,
                std::initializer_list<MsgAttr> more = {});
// omEndColumns and omOpenOutput with the template; the handle becomes the
// context's current handle.
void ztabopen(ProcCtx* ctx, DataTable* t, const char* templ);
void ztabrow(const DataTable& t);
// omFinish and omCloseOutput.
void ztabclose(const DataTable& t);
