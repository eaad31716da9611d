// Properties by key and item queries of the kernel interface.
#include <cstring>
#include <string>
#include <thread>

#include "host/encoding.h"
#include "vorn/core/host.h"
#include "vorn/extensions/extensions.h"
#include "vorn/threads/services.h"
#include "vorn/core/service_entry.h"

namespace vorn::threads {

namespace {

constexpr int32_t kTypeInt64 = 3;
constexpr int32_t kItemAbortWord = 33;
constexpr uint32_t kCodeAbortWord = 0x11000000u;

// This is the raw hardware figure: it ignores the CPUCOUNT= option and may be 0 when the count is
// not known, whereas the CPUCOUNT system option falls back to 1.
int64_t hostCpuCount() { return static_cast<int64_t>(std::thread::hardware_concurrency()); }

// Integer properties: key and reader.
struct IntProperty {
  const char16_t* key;
  int64_t (*read)();
};
const IntProperty kIntProperties[] = {
    {u"host.cpucount", &hostCpuCount},
    {kSessionEncodingKey, &vorn::sessionEncoding},
};

// An unknown key gives kKifNotFound; a known key with the wrong type, a null pointer or less than
// 8 bytes of room gives kKifRefused and writes nothing. *size is the room on entry and becomes 8
// on success.
int32_t property(HostKernelIface*, const char16_t* key, int32_t length, int32_t type, void* out, int64_t* size) {
  if (key == nullptr || length <= 0) return kKifNotFound;
  const std::u16string k(key, static_cast<size_t>(length));
  for (const IntProperty& p : kIntProperties) {
    if (k != p.key) continue;
    if (type != kTypeInt64 || out == nullptr || size == nullptr || *size < 8) return kKifRefused;
    const int64_t v = p.read();
    // memcpy puts no alignment demand on the caller's buffer.
    std::memcpy(out, &v, sizeof v);
    *size = 8;
    return 0;
  }
  return kKifNotFound;
}

// Item 33 with code 0x11000000: the code of the last host abort on the calling thread.
int32_t query(HostKernelIface*, int32_t item, uint32_t code, int32_t* out) {
  if (item == kItemAbortWord && code == kCodeAbortWord) {
    if (out) *out = services()->currentThread()->lastAbort.load();
    return 0;
  }
  // An unknown item still clears the output, so a caller that ignores the return code reads 0 and
  // not an old value.
  if (out) *out = 0;
  return kKifNotFound;
}

}  // namespace

void installProperties(Host& h) {
  h.setKernelEntry(kifentry::kPropertyByKey, VORN_SERVICE(KifPropertyFn, property));
  h.setKernelEntry(kifentry::kQuery, VORN_SERVICE(KifQueryFn, query));
}

}  // namespace vorn::threads
