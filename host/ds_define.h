// Defining an output data set: its variables, each bound to a value of the
// module, and the row object through which its rows are later written.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/ctx.h"
#include "host/datasets.h"
#include "host/entries.h"

struct HostDsDef;  // a definition under way; the host's
struct HostDsRow;  // the row object of a defined data set; the host's

// The variable definition record: the module sets the fields at these
// offsets after hostVarDefInit; the rest is the host's.
struct HostVarDef {
  uint8_t reserved0[0x24];
  int32_t length;       // 0x24 bytes of the value (8 for numeric)
  uint8_t reserved1[0x2C - 0x28];
  int16_t nameLength;   // 0x2C
  int16_t labelLength;  // 0x2E 0: no label
  uint8_t type;         // 0x30 HostVarType
  uint8_t reserved2[0x48 - 0x31];
  const char* name;     // 0x48 not NUL-terminated
  const char* label;    // 0x50 not NUL-terminated
  uint8_t reserved3[0x90 - 0x58];
};
static_assert(offsetof(HostVarDef, length) == 0x24);
static_assert(offsetof(HostVarDef, nameLength) == 0x2C);
static_assert(offsetof(HostVarDef, labelLength) == 0x2E);
static_assert(offsetof(HostVarDef, type) == 0x30);
static_assert(offsetof(HostVarDef, name) == 0x48);
static_assert(offsetof(HostVarDef, label) == 0x50);
static_assert(sizeof(HostVarDef) == 0x90);

using HostDsDefineBeginFn = int32_t(HostDataSet* ds, int32_t capacity, int32_t nameWidth, HostDsDef** def);
using HostVarDefInitFn = void(HostVarDef* var);
using HostDsDefineAddVarFn = int32_t(HostDsDef* def, const HostVarDef* var, int32_t flags, void* value,
                                     int32_t length, int32_t reserved1, int32_t reserved2);
using HostDsDefineCopyVarsFn = int32_t(HostDsDef* def, HostDataSet* from, const int32_t* numbers, int32_t count,
                                       int32_t flags);
using HostDsDefineEndFn = HostDsRow*(HostDsDef* def);

// Starts the definition of output data set ds with room for `capacity`
// variables of names up to nameWidth characters; 0 and *def on success.
inline int32_t hostDsDefineBegin(HostDataSet* ds, int32_t capacity, int32_t nameWidth, HostDsDef** def) {
  return zhostcall<HostDsDefineBeginFn>(HostDataSets, hostentry::kDsDefineBegin, ds, capacity, nameWidth, def);
}
// Zero-fills the record and sets it to a numeric variable of length 8.
inline void hostVarDefInit(HostVarDef* var) {
  zhostcall<HostVarDefInitFn>(HostUtilFiles, hostentry::kUtilVarDefInit, var);
}
// Adds one variable bound to `value` (length bytes); nonzero when the host
// rejects it (a name it already has, an empty or too long name), in which
// case the host says so in a warning.
inline int32_t hostDsDefineAddVar(HostDsDef* def, const HostVarDef* var, int32_t flags, void* value, int32_t length,
                                  int32_t reserved1, int32_t reserved2) {
  return zhostcall<HostDsDefineAddVarFn>(HostDataSets, hostentry::kDsDefineAddVar, def, var, flags, value, length,
                                         reserved1, reserved2);
}
// Adds variables of data set `from` with their attributes: the given
// variable numbers, or with numbers null the first `count` variables.
inline int32_t hostDsDefineCopyVars(HostDsDef* def, HostDataSet* from, const int32_t* numbers, int32_t count,
                                    int32_t flags) {
  return zhostcall<HostDsDefineCopyVarsFn>(HostDataSets, hostentry::kDsDefineCopyVars, def, from, numbers, count,
                                           flags);
}
// Writing rows: the row object's bound values are encoded into its record,
// then a write request goes to the data set's write entry (HostViewMethods
// entry 3); a failed write is completed with hostRecComplete(request,
// status, kRecCompleteWrite).
using HostRecEncodeFn = int32_t(HostDsRow* row, int32_t flags);
using HostDsCloseFn = int32_t(HostDataSet* ds, int32_t flags);
// Snapshots the values bound to the row object's variables; a copied
// variable takes its source's current record (the first record of the
// current BY group when none is current).
inline int32_t hostRecEncode(HostDsRow* row, int32_t flags) {
  return zhostcall<HostRecEncodeFn>(HostDataSets, hostentry::kDsRecEncode, row, flags);
}
// Called before each BY group's rows; the data set stays open for them.
inline int32_t hostDsClose(HostDataSet* ds, int32_t flags) {
  return zhostcall<HostDsCloseFn>(HostDataSetOut, hostentry::kDsClose, ds, flags);
}

// Ends the definition; the row object of the data set, null when it failed.
inline HostDsRow* hostDsDefineEnd(HostDsDef* def) {
  return zhostcall<HostDsDefineEndFn>(HostDataSets, hostentry::kDsDefineEnd, def);
}
