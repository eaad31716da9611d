// Our host's extensions for the levelize pool and the format pool: keyed
// trees (qveavl), text maps (qveaa), per-thread formatting (qvefmt), the
// encoding service with its transcoders, and the kernel services beside them
// (format resolution, session encoding, memory figure). Every object they hand
// out is freed when the step ends, whatever the module released.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "host/datasets.h"

namespace vorn {
class Host;

// Encodings of our host: the data's own single-byte text, and a session whose
// formatting works in 16-bit text that the module must transcode.
inline constexpr int64_t kEncodingNative = 1;
inline constexpr int64_t kEncodingWide = 2;

void registerExtensionServices(Host& h);
// The session encoding of the current host (the property and hostSessionEncoding).
int64_t sessionEncoding();

namespace ext {

// The kernel-pool test hooks: true when this creation (by the pool's name) or
// this allocation (the k-th of the step) is to fail.
bool failKernelPoolCreate(const std::u16string& name);
bool failKernelPoolAlloc();
// True from the k-th recovery call on a module thread of the step on, k the
// injectWorkerAbortAt hook (the first when 0).
bool workerAbortDue();

// Objects the extensions made in the current step; freed by release or at the
// step's end.
struct Object {
  virtual ~Object() = default;
};
// The public face of an object: the host record the module sees, then the
// object behind it.
template <class Base, class Self>
struct Face {
  Base base;  // first
  Self* self;
};
template <class Self, class Base>
Self* selfOf(Base* b) {
  return reinterpret_cast<Face<Base, Self>*>(b)->self;
}
void keep(Object* o);     // takes ownership
void release(Object* o);  // frees it now (no effect when already freed)
void releaseAll();

void installAvl();
void installAa();
void installFmt(Host& h);
void installEncoding(Host& h);

}  // namespace ext
}  // namespace vorn
