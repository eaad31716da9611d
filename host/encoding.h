// The encoding service (kernel interface entry 15): transcoders between the
// session's bytes and 16-bit text, and the session encoding they take.
#pragma once
#include <cstdint>

#include "host/entries.h"
#include "host/kernel_iface.h"

struct HostEncodingSvc {
  HostEntryTable entries;
};
struct HostTranscoder {
  HostEntryTable entries;
};
namespace encentry {
enum : int {
  kInputTranscoder = 15,   // (service, encoding) -> transcoder of session bytes to 16-bit text, or null
  kOutputTranscoder = 16,  // (service, encoding) -> transcoder of 16-bit text to session bytes, or null
  kCount = 20
};
}  // namespace encentry
namespace tcentry {
enum : int {
  kRelease = 2,  // (transcoder)
  kRun = 3,      // (transcoder, source, source units, target, target capacity in units, produced out) -> status
  kCount = 8
};
}  // namespace tcentry

// The property read into a format pool's header: the session encoding (type 3).
inline constexpr char16_t kSessionEncodingKey[] = u"QVNLS.KOQ_SESSION_CEI";

using KifEncodingServiceFn = HostEncodingSvc*(HostKernelIface* iface);
using EncTranscoderFn = HostTranscoder*(HostEncodingSvc* svc, int64_t encoding);
using TcReleaseFn = void(HostTranscoder* tc);
using TcRunFn = int32_t(HostTranscoder* tc, const void* source, int32_t units, void* target, int32_t capacity,
                        int32_t* produced);
using HostSessionEncodingFn = int64_t();

inline HostEncodingSvc* kifEncodingService() {
  return kifEntry<KifEncodingServiceFn>(kifentry::kEncodingService)(gKernelIface);
}
inline HostTranscoder* encInputTranscoder(HostEncodingSvc* s, int64_t encoding) {
  return objEntry<EncTranscoderFn>(s, encentry::kInputTranscoder)(s, encoding);
}
inline HostTranscoder* encOutputTranscoder(HostEncodingSvc* s, int64_t encoding) {
  return objEntry<EncTranscoderFn>(s, encentry::kOutputTranscoder)(s, encoding);
}
inline void tcRelease(HostTranscoder* t) { objEntry<TcReleaseFn>(t, tcentry::kRelease)(t); }
inline int32_t tcRun(HostTranscoder* t, const void* source, int32_t units, void* target, int32_t capacity,
                     int32_t* produced) {
  return objEntry<TcRunFn>(t, tcentry::kRun)(t, source, units, target, capacity, produced);
}

// The host's current encoding, as the transcoders and format contexts take it.
inline int64_t hostSessionEncoding() {
  return zhostcall<HostSessionEncodingFn>(HostKernel, hostentry::kKernSessionEncoding);
}
