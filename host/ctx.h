// The host context handed to mcn_main, the objects it leads to, and the one
// routine through which every host service is entered.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/vectors.h"

struct HostPool;
struct HostKernelIface;
struct HostLocale;

// The session object's first word leads to the session record; the host's
// procedure record hangs off the session object as well.
struct HostSessionRecord {
  uint8_t hostPrivate[0x110];
  void* handle;  // the session handle some services take
};
static_assert(offsetof(HostSessionRecord, handle) == 0x110);

struct HostProcRecord {
  uint8_t hostPrivate0[0x20];
  void* procCtx;  // the run's ProcCtx
  uint8_t hostPrivate1[0xA0 - 0x28];
  void* modelParseState;  // the ModelParseState
  uint8_t hostPrivate2[0x40];
};
static_assert(offsetof(HostProcRecord, procCtx) == 0x20);
static_assert(offsetof(HostProcRecord, modelParseState) == 0xA0);

struct HostSession {
  HostSessionRecord* record;
  HostProcRecord* proc;
};

// A locale object is active when its compare slot is set; the module then
// hands text comparison to the host's collation service.
struct HostLocale {
  void* active;
};

using HostEntryTable = void* const*;

struct HostCtx {
  const HostEntryTable* vectors;  // vector m at index m, kHostVectorCount of them
  uint8_t* used;                  // used flag per vector
  HostSession* session;
  HostPool* pools[2];             // two run-lived pools
  const uint8_t* upcase;          // 256-byte upper-case table
  HostLocale* locale;
  HostKernelIface* kernel;
};

// Module-wide state kept by mcn_main for the life of the module.
extern HostCtx* gHostCtx;
extern void* gModuleHandle;
extern HostKernelIface* gKernelIface;

// A service call: mark the vector used, then enter entry k of vector m with the
// caller's arguments unchanged.
template <class Fn>
inline Fn* zhostentry(int vector, int entry) {
  gHostCtx->used[vector] = 1;
  return reinterpret_cast<Fn*>(gHostCtx->vectors[vector][entry]);
}

template <class Fn, class... Args>
inline auto zhostcall(int vector, int entry, Args... args) {
  return zhostentry<Fn>(vector, entry)(args...);
}
