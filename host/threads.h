// Threads of the kernel interface: thread handles made from a description,
// and the thread objects through which a thread registers abort handlers,
// runs a body under a recovery point and waits for events.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/kernel_iface.h"

struct HostEvent;

struct HostThreadObj {
  HostEntryTable entries;
};
struct HostThread {  // a thread handle
  HostEntryTable entries;
};

namespace threadentry {  // thread objects
enum : int {
  kUnregisterAbort = 10,  // (thread, registration) -> 0
  kRegisterAbort = 11,    // (thread, handler, handler argument) -> registration or null
  kJump = 12,             // (thread, recovery point, value): back to the recovery point; never returns
  kRecoveryCall = 13,     // (thread, recovery point, body, argument, body result out) -> 0 or the jump value
  kWaitEvents = 14,       // (thread, count, events, index out, wait-all, timeout ms or -1) -> status
  kCount = 20
};
}  // namespace threadentry

namespace handleentry {  // thread handles
enum : int {
  kRelease = 2,      // (handle)
  kBeforeStop = 26,  // (handle, 0, 0): called before a stop signal; a host code passed unchanged
  kCount = 32
};
}  // namespace handleentry

// Thread description handed to kCreateThread (80 bytes, zeroed before use).
using HostThreadRoutine = int32_t (*)(void* arg);
struct HostThreadDesc {
  HostThreadRoutine routine;  // 0x00
  uint8_t reserved08[16];
  void* arg;                  // 0x18
  uint8_t reserved20[8];
  HostEvent* exitEvent;       // 0x28: set by the host when the routine returns
  uint8_t reserved30[8];
  uint32_t flags;             // 0x38: 0x80000000
  uint8_t reserved3C[20];
};
static_assert(sizeof(HostThreadDesc) == 80);
static_assert(offsetof(HostThreadDesc, routine) == 0x00);
static_assert(offsetof(HostThreadDesc, arg) == 0x18);
static_assert(offsetof(HostThreadDesc, exitEvent) == 0x28);
static_assert(offsetof(HostThreadDesc, flags) == 0x38);

// A recovery point lives in module memory; only the host reads or writes it.
struct HostRecoveryPoint {
  uint8_t hostPrivate[656];
};
static_assert(sizeof(HostRecoveryPoint) == 656);

// An abort handler: called on the aborting thread with the abort code; it
// normally leaves through the thread object's kJump.
using HostAbortHandler = int32_t (*)(HostThreadObj* thread, void* arg, int32_t code);
using HostRecoveryBody = int32_t (*)(void* arg);

using KifCreateThreadFn = HostThread*(HostKernelIface* iface, const HostThreadDesc* desc, int64_t, int64_t);
using KifCurrentThreadFn = HostThreadObj*(HostKernelIface* iface);

using ThreadUnregisterAbortFn = int32_t(HostThreadObj* thread, void* registration);
using ThreadRegisterAbortFn = void*(HostThreadObj* thread, HostAbortHandler handler, void* arg);
using ThreadJumpFn = void(HostThreadObj* thread, HostRecoveryPoint* point, int32_t value);
using ThreadRecoveryCallFn = int32_t(HostThreadObj* thread, HostRecoveryPoint* point, HostRecoveryBody body,
                                     void* arg, int32_t* result);
using ThreadWaitEventsFn = int32_t(HostThreadObj* thread, int32_t count, void** events, int32_t* index,
                                   uint8_t flag, int32_t timeout);

using HandleReleaseFn = void(HostThread* handle);
using HandleBeforeStopFn = int32_t(HostThread* handle, int64_t, int64_t);

inline HostThread* kifCreateThread(const HostThreadDesc* desc) {
  return kifEntry<KifCreateThreadFn>(kifentry::kCreateThread)(gKernelIface, desc, 0, 0);
}
inline HostThreadObj* kifCurrentThread() {
  return kifEntry<KifCurrentThreadFn>(kifentry::kCurrentThread)(gKernelIface);
}

inline void threadHandleRelease(HostThread* h) { objEntry<HandleReleaseFn>(h, handleentry::kRelease)(h); }
inline int32_t threadHandleBeforeStop(HostThread* h) {
  return objEntry<HandleBeforeStopFn>(h, handleentry::kBeforeStop)(h, 0, 0);
}

inline void* threadRegisterAbort(HostThreadObj* t, HostAbortHandler handler, void* arg) {
  return objEntry<ThreadRegisterAbortFn>(t, threadentry::kRegisterAbort)(t, handler, arg);
}
inline int32_t threadUnregisterAbort(HostThreadObj* t, void* registration) {
  return objEntry<ThreadUnregisterAbortFn>(t, threadentry::kUnregisterAbort)(t, registration);
}
[[noreturn]] inline void threadJump(HostThreadObj* t, HostRecoveryPoint* point, int32_t value) {
  objEntry<ThreadJumpFn>(t, threadentry::kJump)(t, point, value);
  __builtin_trap();  // a jump that returns is a broken host
}
// Runs body(arg) under the recovery point: 0 when it returned (its result in
// *result), else the value a jump to the point carried (never 0).
inline int32_t threadRecoveryCall(HostThreadObj* t, HostRecoveryPoint* point, HostRecoveryBody body, void* arg,
                                  int32_t* result) {
  return objEntry<ThreadRecoveryCallFn>(t, threadentry::kRecoveryCall)(t, point, body, arg, result);
}
inline int32_t threadWaitEvents(HostThreadObj* t, int32_t count, void** events, int32_t* index, uint8_t waitAll,
                                int32_t timeout) {
  return objEntry<ThreadWaitEventsFn>(t, threadentry::kWaitEvents)(t, count, events, index, waitAll, timeout);
}
