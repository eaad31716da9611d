// Building a data-object table: create it, add its columns, open its
// output, send its rows, close it. Every negative status of a message goes
// to zrccheck and the building goes on.
#pragma once
#include <cstdint>
#include <initializer_list>

struct ProcCtx;
struct HostString;

// One column: records go in the order akDataType, akName, akTemplate,
// akLength, akLabel, the dynamics (name and value pairs), akBinding, each
// left out when absent (null, or a length of 0).
struct TableColumn {
  const char* name;
  uint16_t type;
  const void* binding;
  HostString* label = nullptr;
  int32_t length = 0;
  const char* templ = nullptr;
  std::initializer_list<const char*> dynamics = {};  // name, value, name, value, ...
};

// omCreate of a "data" object with the name and label; it becomes the
// current table.
void* ztabcreate(ProcCtx* ctx, const char* name, HostString* label);
void ztabcolumn(void* table, const TableColumn& column);
// omSetDynamic of one name and its value.
void ztabdynamic(void* table, const char* name, HostString* value);
// omEndColumns, then omOpenOutput with the template; the output handle
// becomes the current one.
void ztabopen(ProcCtx* ctx, void* table, const char* templ);
void ztabrow(void* table);
// omFinish and omCloseOutput.
void ztabclose(ProcCtx* ctx, void* table);
// A host string of a NUL-terminated literal.
HostString* ztabtext(const char* text);
