// qvefmt: per-thread formatting. Extension slot 9 makes a format context;
// hostVarFmtResolve makes a format instance of one variable for one thread.
#pragma once
#include <cstdint>

#include "host/entries.h"
#include "host/extensions.h"

struct HostDataSet;
struct HostVarInfo;

struct HostFmtContext {
  HostEntryTable entries;
};
struct HostFmtInstance {
  HostEntryTable entries;
};
namespace fmtctxentry {
enum : int {
  kRelease = 2,      // (context)
  kSetEncoding = 3,  // (context, encoding) -> 0
  kCount = 8
};
}  // namespace fmtctxentry
namespace fmtentry {
enum : int {
  kRelease = 2,  // (instance)
  kKinds = 3,    // (instance) -> kFmtOutputWide | kFmtInputWide
  kRun = 4,      // (instance, width, decimals, input, input length, output, capacity, produced out) -> status
  kCount = 8
};
}  // namespace fmtentry
// Output (input) of the instance is 16-bit text to be transcoded; else bytes
// in the session encoding. Lengths and capacities count units of the kind.
inline constexpr uint32_t kFmtOutputWide = 0x1;
inline constexpr uint32_t kFmtInputWide = 0x2;
// Warning statuses of a run or a transcode whose result is usable.
inline constexpr int32_t kFmtTruncated = static_cast<int32_t>(0x803FE807u);
inline constexpr int32_t kFmtWidened = static_cast<int32_t>(0x803FE80Eu);
inline constexpr int32_t kFmtStarred = static_cast<int32_t>(0x803FE816u);
inline constexpr int32_t kFmtFailed = static_cast<int32_t>(0x803FE801u);

using FmtCtxCreateFn = HostFmtContext*(HostExtension* ext);
using FmtCtxReleaseFn = void(HostFmtContext* ctx);
using FmtCtxSetEncodingFn = int32_t(HostFmtContext* ctx, int64_t encoding);
using FmtReleaseFn = void(HostFmtInstance* inst);
using FmtKindsFn = uint32_t(HostFmtInstance* inst);
using FmtRunFn = int32_t(HostFmtInstance* inst, int32_t width, int32_t decimals, const void* input, int32_t inputLength,
                         void* output, int32_t capacity, int32_t* produced);

// HostKernel services of the format pool.
using HostVarFmtResolveFn = HostFmtInstance*(void* session, int64_t encoding, HostDataSet* ds, int32_t code,
                                             int32_t number, int32_t count, int32_t reserved, HostExtension* fmtExt);
using HostVarFmtReleaseFn = void(const HostVarInfo* info);

inline HostFmtContext* fmtContextCreate(HostExtension* x) {
  return objEntry<FmtCtxCreateFn>(x, extentry::kTpdlCreate)(x);
}
inline void fmtContextRelease(HostFmtContext* c) { objEntry<FmtCtxReleaseFn>(c, fmtctxentry::kRelease)(c); }
inline int32_t fmtContextSetEncoding(HostFmtContext* c, int64_t encoding) {
  return objEntry<FmtCtxSetEncodingFn>(c, fmtctxentry::kSetEncoding)(c, encoding);
}
inline void fmtRelease(HostFmtInstance* f) { objEntry<FmtReleaseFn>(f, fmtentry::kRelease)(f); }
inline uint32_t fmtKinds(HostFmtInstance* f) { return objEntry<FmtKindsFn>(f, fmtentry::kKinds)(f); }
inline int32_t fmtRun(HostFmtInstance* f, int32_t width, int32_t decimals, const void* input, int32_t inputLength,
                      void* output, int32_t capacity, int32_t* produced) {
  return objEntry<FmtRunFn>(f, fmtentry::kRun)(f, width, decimals, input, inputLength, output, capacity, produced);
}

// Resolves variable `number`'s format for one thread (code 70, count 1).
inline HostFmtInstance* hostVarFmtResolve(void* session, int64_t encoding, HostDataSet* ds, int32_t code,
                                          int32_t number, int32_t count, int32_t reserved, HostExtension* fmtExt) {
  return zhostcall<HostVarFmtResolveFn>(HostKernel, hostentry::kKernVarFmtResolve, session, encoding, ds, code, number,
                                        count, reserved, fmtExt);
}
inline void hostVarFmtRelease(const HostVarInfo* info) {
  zhostcall<HostVarFmtReleaseFn>(HostKernel, hostentry::kKernVarFmtRelease, info);
}
