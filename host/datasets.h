// Host data sets as the module sees them: an opaque handle, the host's
// variable information record, and the look-ups by number and by name.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/ctx.h"
#include "host/entries.h"

struct HostDataSet;  // the host's; the module only passes it back

// Variable types of the information record.
enum HostVarType : uint8_t {
  kVarNumeric = 1,
  kVarCharacter = 2,
};

// The host's information record of one data set variable. The module reads
// the fields at the offsets below; the record lives as long as its data set.
// Texts are not NUL-terminated unless stated.
struct HostVarInfo {
  uint8_t reserved0[0x0C];
  int16_t formatWord;        // 0x0C nonzero when a format is attached
  uint8_t reserved1[0x24 - 0x0E];
  int32_t length;            // 0x24 length in bytes (8 for numeric); formatted width without a format
  int32_t storedLength;      // 0x28 bytes the value takes in a record
  int16_t nameLength;        // 0x2C
  int16_t labelLength;       // 0x2E 0 when there is no label
  uint8_t type;              // 0x30 HostVarType
  uint8_t reserved2[0x48 - 0x31];
  const char* name;          // 0x48 as written in the data set's header
  const char* label;         // 0x50 NUL-terminated; "" when there is none
  int32_t number;            // 0x58 variable number, from 1
  int16_t formatWidth;       // 0x5C 0 when the format gives none
  int16_t formatDecimals;    // 0x5E
  const char* formatName;    // 0x60 NUL-terminated, without width ("" when none); "$" leads for text formats
  int16_t formatNameLength;  // 0x68
  uint8_t reserved3[0x88 - 0x6A];
  int16_t formatWord2;       // 0x88 nonzero when a format is attached
  uint8_t reserved4[0x90 - 0x8A];
};
static_assert(offsetof(HostVarInfo, formatWord) == 0x0C);
static_assert(offsetof(HostVarInfo, length) == 0x24);
static_assert(offsetof(HostVarInfo, storedLength) == 0x28);
static_assert(offsetof(HostVarInfo, nameLength) == 0x2C);
static_assert(offsetof(HostVarInfo, labelLength) == 0x2E);
static_assert(offsetof(HostVarInfo, type) == 0x30);
static_assert(offsetof(HostVarInfo, name) == 0x48);
static_assert(offsetof(HostVarInfo, label) == 0x50);
static_assert(offsetof(HostVarInfo, number) == 0x58);
static_assert(offsetof(HostVarInfo, formatWidth) == 0x5C);
static_assert(offsetof(HostVarInfo, formatName) == 0x60);
static_assert(offsetof(HostVarInfo, formatWord2) == 0x88);
static_assert(sizeof(HostVarInfo) == 0x90);

// Stores the address of variable `number`'s record in *info; 0 on success,
// nonzero (and *info null) for a number outside 1..count or no data set.
using HostVarInfoFn = int32_t(HostDataSet* ds, int32_t number, const HostVarInfo** info);
// Case-insensitive look-up by name; *number stays 0 when the data set has no
// such variable. Returns *number.
using HostDsFindVarFn = int32_t(HostDataSet* ds, const char* name, int32_t length, int32_t* number, int32_t flags);

inline int32_t hostVarInfo(HostDataSet* ds, int32_t number, const HostVarInfo** info) {
  return zhostcall<HostVarInfoFn>(HostUtilFiles, hostentry::kUtilVarInfo, ds, number, info);
}
inline int32_t hostDsFindVar(HostDataSet* ds, const char* name, int32_t length, int32_t* number, int32_t flags) {
  return zhostcall<HostDsFindVarFn>(HostDataSets, hostentry::kDsFindVar, ds, name, length, number, flags);
}
