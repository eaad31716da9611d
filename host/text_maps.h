// qveaa: a map from text to a signed 32-bit value. Extension slot 9 creates one.
#pragma once
#include <cstdint>

#include "host/extensions.h"

struct HostAaMap {
  HostEntryTable entries;
};
namespace aaentry {
enum : int {
  kRelease = 2,  // (map)
  kAdd = 3,      // (map, text, length, value) -> 0; an existing text keeps its first value
  kFind = 4,     // (map, text, length, value out) -> 1 found, 0 not
  kCount = 8
};
}  // namespace aaentry

using AaCreateFn = HostAaMap*(HostExtension* ext);
using AaReleaseFn = void(HostAaMap* map);
using AaAddFn = int32_t(HostAaMap* map, const char* text, int32_t length, int32_t value);
using AaFindFn = int32_t(HostAaMap* map, const char* text, int32_t length, int32_t* value);

inline HostAaMap* aaCreate(HostExtension* x) { return objEntry<AaCreateFn>(x, extentry::kTpdlCreate)(x); }
inline void aaRelease(HostAaMap* m) { objEntry<AaReleaseFn>(m, aaentry::kRelease)(m); }
inline int32_t aaAdd(HostAaMap* m, const char* text, int32_t length, int32_t value) {
  return objEntry<AaAddFn>(m, aaentry::kAdd)(m, text, length, value);
}
inline int32_t aaFind(HostAaMap* m, const char* text, int32_t length, int32_t* value) {
  return objEntry<AaFindFn>(m, aaentry::kFind)(m, text, length, value);
}
