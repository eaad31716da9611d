// Extensions of the kernel interface, loaded by name: each one's slot 9
// makes its kind of object (host/thread_pool.h, host/avl_trees.h,
// host/text_maps.h, host/formats.h).
#pragma once
#include <cstdint>

#include "host/kernel_iface.h"

struct HostExtension {
  HostEntryTable entries;
};

namespace extentry {
enum : int {
  kRelease = 2,     // (extension)
  kTpdlCreate = 9,  // the extension's object: a qvepdl pool (extension, parameter block, 0, 0), a tree, a map...
  kCount = 16
};
}  // namespace extentry

using KifExtensionLoadFn = HostExtension*(HostKernelIface* iface, const char16_t* name, int32_t length, int64_t);
using ExtReleaseFn = void(HostExtension* ext);

inline HostExtension* qvExtensionLoad(const char16_t* name, int32_t length) {
  return kifEntry<KifExtensionLoadFn>(kifentry::kExtensionLoad)(gKernelIface, name, length, 0);
}
inline void extRelease(HostExtension* x) { objEntry<ExtReleaseFn>(x, extentry::kRelease)(x); }
