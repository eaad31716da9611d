// Session services of a run: the statement buffer, macro variables, system
// options, text formatting, and the data set services of the statement
// reading (variable count, information items, linking, preparation).
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "host/ctx.h"
#include "host/entries.h"
#include "host/msgarg.h"
#include "host/records.h"

// ---- the statement buffer -------------------------------------------------------
// A block in the procedure main's frame that the host fills for the parse and
// releases at the end of the run. Its first word is the module's user word;
// the rest is the host's.
inline constexpr int32_t kStmtBufferSize = 3200;
struct StmtBuffer {
  void* userWord;  // the module's: a pointer back to the run's ProcCtx
  uint8_t host[kStmtBufferSize - sizeof(void*)];
};
static_assert(sizeof(StmtBuffer) == kStmtBufferSize);
static_assert(offsetof(StmtBuffer, userWord) == 0);

// The record of hostStmtBufCheck: where the host reports, and what it checks.
struct StmtBufCheck {
  int32_t* failed;   // set nonzero when the buffer cannot be set up
  int32_t* size;     // bytes the host could not reserve (0 when all is well)
  int32_t* word3;    // the host's
  int32_t one;       // 1
  int32_t pad;
  void* outManager;  // the output manager, or null
};
static_assert(sizeof(StmtBufCheck) == 40);

using HostStmtBufCheckFn = void(StmtBufCheck* check, StmtBuffer* buffer);
using HostStmtBufReleaseFn = void(StmtBuffer* buffer);
using HostMemPendingFn = int32_t();
using HostMemInfoFn = int64_t();

inline void hostStmtBufCheck(StmtBufCheck* check, StmtBuffer* buffer) {
  zhostcall<HostStmtBufCheckFn>(HostKernel, hostentry::kKernStmtBufCheck, check, buffer);
}
inline void hostStmtBufRelease(StmtBuffer* buffer) {
  zhostcall<HostStmtBufReleaseFn>(HostKernel, hostentry::kKernStmtBufRelease, buffer);
}
// Bytes of memory requests the host still owes; 0 when none.
inline int32_t hostMemPending() { return zhostcall<HostMemPendingFn>(HostKernel, hostentry::kKernMemPending); }
// The host's memory figure in kilobytes.
inline int64_t hostMemInfo() { return zhostcall<HostMemInfoFn>(HostKernel, hostentry::kKernMemInfo); }

// ---- macro variables ----------------------------------------------------------------
struct HostMacroTable;  // the host's

inline constexpr int32_t kMacroGetNumMode = 0x4E;
inline constexpr int32_t kMacroSetNumMode = 0x46;

using HostMacroTableFn = HostMacroTable*(void* session);
using HostMacroTableEndFn = void(HostMacroTable* table);
// Negative when the variable does not exist; else 0, with *text (not
// NUL-terminated) and *length.
using HostMacroGetTextFn = int32_t(HostMacroTable* table, const char* name, int32_t nameLength, const char** text,
                                   int32_t* length);
// Negative when the variable does not exist; else 0 and its value (the
// ordinary missing value when the text is not a number).
using HostMacroGetNumFn = int32_t(HostMacroTable* table, const char* name, int32_t nameLength, double* value,
                                  int32_t mode, int32_t reserved);
using HostMacroSetNumFn = int32_t(HostMacroTable* table, const char* name, int32_t nameLength, double value,
                                  int32_t mode, int32_t reserved);

// The session handle the macro table is asked for.
inline void* hostSessionHandle() { return gHostCtx->session->record->handle; }
inline HostMacroTable* hostMacroTable(void* session) {
  return zhostcall<HostMacroTableFn>(HostLanguage, hostentry::kLangMacroTable, session);
}
inline void hostMacroTableEnd(HostMacroTable* table) {
  zhostcall<HostMacroTableEndFn>(HostLanguage, hostentry::kLangMacroTableEnd, table);
}
inline int32_t hostMacroGetText(HostMacroTable* table, const char* name, int32_t nameLength, const char** text,
                                int32_t* length) {
  return zhostcall<HostMacroGetTextFn>(HostMacro, hostentry::kMacroGetText, table, name, nameLength, text, length);
}
inline int32_t hostMacroGetNum(HostMacroTable* table, const char* name, int32_t nameLength, double* value) {
  return zhostcall<HostMacroGetNumFn>(HostMacro, hostentry::kMacroGetNum, table, name, nameLength, value,
                                      kMacroGetNumMode, 0);
}
inline int32_t hostMacroSetNum(HostMacroTable* table, const char* name, int32_t nameLength, double value) {
  return zhostcall<HostMacroSetNumFn>(HostMacro, hostentry::kMacroSetNum, table, name, nameLength, value,
                                      kMacroSetNumMode, 0);
}

// ---- system options -------------------------------------------------------------------
// 0 on success.
using HostOptGetNumFn = int32_t(const char* name, int32_t nameLength, int64_t r0, int64_t r1, int64_t r2,
                                double* value, int64_t r3, int64_t r4);
// *length: the buffer's size in, the text's length out (not NUL-terminated);
// 0 on success.
using HostOptGetTextFn = int32_t(const char* name, int32_t nameLength, char* buffer, int32_t* length);

inline int32_t hostOptGetNum(const char* name, int32_t nameLength, double* value) {
  return zhostcall<HostOptGetNumFn>(HostKernel, hostentry::kKernOptGetNum, name, nameLength, int64_t{0}, int64_t{0},
                                    int64_t{0}, value, int64_t{0}, int64_t{0});
}
inline int32_t hostOptGetText(const char* name, int32_t nameLength, char* buffer, int32_t* length) {
  return zhostcall<HostOptGetTextFn>(HostKernel, hostentry::kKernOptGetText, name, nameLength, buffer, length);
}

// ---- text formatting ---------------------------------------------------------------------
// printf-like into buffer: %d %i %g %f %s, and %*s taking a length then a
// text. Writes at most size characters, all of them when size equals their
// number, then a NUL when room is left; returns the number of characters
// written.
using HostFormatTextFn = int32_t(char* buffer, int32_t size, const char* format, int32_t argc,
                                 const HostMsgArg* args);
inline int32_t hostFormatText(char* buffer, int32_t size, const char* format,
                              std::initializer_list<HostMsgArg> args = {}) {
  return zhostcall<HostFormatTextFn>(HostKernel, hostentry::kKernFormatText, buffer, size, format,
                                     static_cast<int32_t>(args.size()), args.begin());
}

// ---- data sets of the statement reading -------------------------------------------------------
// Items of hostDsInfo beyond those of host/records.h.
enum HostDsInfoSessionItem : int32_t {
  kDsInfoRecord = 1,    // arg: a HostDsInfoRecord to fill; 0 on success
  kDsInfoUsable = 23,   // 1 an input data set that can be read; 0 one that cannot (an output
                        // data set); -1 not a data set of the step
  kDsInfoName = 81,     // arg: a HostCountedName to fill; 0 on success
};

// Counted text: a 16-bit length and up to 256 characters.
struct HostCountedName {
  int16_t length;
  char text[256];
};
static_assert(sizeof(HostCountedName) == 258);

// What item 1 fills: the variable count at 0x68 and the label at 0x88.
struct HostDsInfoRecord {
  uint8_t host0[0x68];
  int32_t varCount;        // 0x68
  uint8_t host1[0x88 - 0x6C];
  HostCountedName label;   // 0x88 length 0 when the data set has none
  uint8_t host2[6];
};
static_assert(offsetof(HostDsInfoRecord, varCount) == 0x68);
static_assert(offsetof(HostDsInfoRecord, label) == 0x88);
static_assert(sizeof(HostDsInfoRecord) == 0x190);

// hostDsLink results.
enum HostDsLinkResult : int32_t {
  kDsLinkOk = 0,
  kDsLinkNotLinked = 1,      // the second data set cannot be read alongside the first
  kDsLinkNotCompatible = 2,  // it lacks a BY variable of the first, or has one of another type
};

using HostDsCountFn = int32_t(HostDataView* view);
using HostDsLinkFn = int32_t(HostDataView* view, HostDataView* other);
using HostDsPrepareFn = int32_t(HostDataView* view);

// Number of variables of the data set.
inline int32_t hostDsCount(HostDataView* view) {
  return zhostcall<HostDsCountFn>(HostDataSets, hostentry::kDsCount, view);
}
inline int32_t hostDsLink(HostDataView* view, HostDataView* other) {
  return zhostcall<HostDsLinkFn>(HostDataSets, hostentry::kDsLink, view, other);
}
// Readies the data set for reading (its BY groups); 0 on success.
inline int32_t hostDsPrepare(HostDataView* view) {
  return zhostcall<HostDsPrepareFn>(HostDataSets, hostentry::kDsPrepare, view);
}
