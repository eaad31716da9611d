// Small services of the core, collation, timer, log and output-root vectors.
#pragma once
#include <cstdint>

#include "host/ctx.h"
#include "host/entries.h"

using HostCollateCompareFn = int64_t(const void* a, uint64_t la, const void* b, uint64_t lb, int64_t arg);
using HostTimerSecondsFn = double();
using HostLogNoteFn = void(const char* text);
using HostOutRootGetFn = int32_t(void** slot, int32_t arg);
using HostMsgTextRefFn = const char*(int32_t catalog, int32_t number, int32_t* length);
using HostClockNowFn = double();
using HostMsgTextCopyFn = int32_t(int32_t catalog, int32_t number, char* buffer, int32_t capacity);

inline int64_t hostCollateCompare(const void* a, uint64_t la, const void* b, uint64_t lb, int64_t arg) {
  return zhostcall<HostCollateCompareFn>(HostCollate, hostentry::kCollateCompare, a, la, b, lb, arg);
}
inline double hostTimerSeconds() {
  return zhostcall<HostTimerSecondsFn>(HostTimer, hostentry::kTimerSeconds);
}
inline void hostLogNote(const char* text) {
  zhostcall<HostLogNoteFn>(HostLog, hostentry::kLogNote, text);
}
inline int32_t hostOutRootGet(void** slot, int32_t arg) {
  return zhostcall<HostOutRootGetFn>(HostOutputRoot, hostentry::kOutRootGet, slot, arg);
}
// Text of a catalogue message, by reference (not NUL-terminated; length out).
inline const char* hostMsgTextRef(int32_t catalog, int32_t number, int32_t* length) {
  return zhostcall<HostMsgTextRefFn>(HostCore, hostentry::kCoreMsgTextRef, catalog, number, length);
}
// Copies the text of a catalogue message into buffer: at most capacity
// characters, then a NUL when room is left; returns the characters copied
// (0 when capacity < 1).
inline int32_t hostMsgTextCopy(int32_t catalog, int32_t number, char* buffer, int32_t capacity) {
  return zhostcall<HostMsgTextCopyFn>(HostCore, hostentry::kCoreMsgTextCopy, catalog, number, buffer, capacity);
}
inline double hostClockNow() {
  return zhostcall<HostClockNowFn>(HostCore, hostentry::kCoreClockNow);
}
