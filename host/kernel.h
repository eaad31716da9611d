// HostKernel services: end of step, numbered messages, floating-point conditions.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "host/ctx.h"
#include "host/entries.h"
#include "host/msgarg.h"

using HostTermHandler = void (*)();
using HostStepEndFn = void(int32_t code, int64_t arg);
using HostStepSetTermHandlerFn = void(HostTermHandler handler);
using HostMsgIssueFn = int32_t(int32_t catalog, int32_t number, int32_t argc, const HostMsgArg* args);
using HostMsgNoMemoryFn = void(int64_t size);
using HostMsgForCodeFn = void(int32_t flags, int32_t status);
using HostFpConditionFn = void(uint32_t code);

// Ends the step: the host runs the termination handler and unwinds to itself.
[[noreturn]] inline void hostStepEnd(int32_t code, int64_t arg) {
  zhostcall<HostStepEndFn>(HostKernel, hostentry::kKernStepEnd, code, arg);
  std::abort();  // a host that returns here is broken
}
inline void hostStepSetTermHandler(HostTermHandler h) {
  zhostcall<HostStepSetTermHandlerFn>(HostKernel, hostentry::kKernStepSetTermHandler, h);
}
inline int32_t hostMsgIssue(int32_t catalog, int32_t number, std::initializer_list<HostMsgArg> args = {}) {
  return zhostcall<HostMsgIssueFn>(HostKernel, hostentry::kKernMsgIssue, catalog, number,
                                   static_cast<int32_t>(args.size()), args.begin());
}
inline void hostMsgNoMemory(int64_t size) {
  zhostcall<HostMsgNoMemoryFn>(HostKernel, hostentry::kKernMsgNoMemory, size);
}
inline void hostMsgForCode(int32_t flags, int32_t status) {
  zhostcall<HostMsgForCodeFn>(HostKernel, hostentry::kKernMsgForCode, flags, status);
}

// Floating-point conditions raised as continuable exceptions.
enum HostFpCode : uint32_t {
  kFpOverflow = 0xC0000091u,
  kFpDivideByZero = 0xC000008Eu,
  kFpInvalid = 0xC0000090u,
};
inline void hostFpCondition(uint32_t code) {
  zhostcall<HostFpConditionFn>(HostKernel, hostentry::kKernFpCondition, code);
}
