// A data-object table: made on the output manager, its columns bound to the
// caller's variables, opened for output, and published row by row. Each
// table keeps its own column order; the helper only sends the messages.
#pragma once
#include <cstdint>

struct ProcCtx;
struct HostString;

// omCreate of a data object named `name` with `label`; it becomes the
// context's current table.
void* zdatatable(ProcCtx* ctx, const char* name, HostString* label);
// omAddColumn: data type (vtInt, vtDouble, ...), name, label, binding.
void zdatacolumn(void* table, uint16_t type, const char* name, HostString* label, const void* binding);
// omEndColumns, then omOpenOutput with the template; the handle becomes the
// context's current output handle.
void zdataopen(ProcCtx* ctx, void* table, const char* templ);
// omAddRow: one row from the bound variables.
void zdatarow(void* table);
// omFinish of the table, then omCloseOutput of the current handle.
void zdataclose(ProcCtx* ctx, void* table);
