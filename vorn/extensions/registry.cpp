// The objects the extensions hand out, freed when the module releases them or
// when the step ends.
#include <atomic>
#include <mutex>
#include <unordered_map>

#include "vorn/core/host.h"
#include "vorn/extensions/extensions.h"

namespace vorn::ext {

namespace {
std::mutex gMutex;
std::unordered_map<Object*, std::unique_ptr<Object>>& objects() {
  static std::unordered_map<Object*, std::unique_ptr<Object>> o;
  return o;
}
}  // namespace

void keep(Object* o) {
  std::lock_guard<std::mutex> lock(gMutex);
  // Call keep once per object: a second call would make a second owner, and the object would be
  // deleted while the map still held it.
  objects().emplace(o, std::unique_ptr<Object>(o));
}

void release(Object* o) {
  // Declared outside the locked block, so the destructor runs after the mutex is free and may
  // itself call keep or release.
  std::unique_ptr<Object> owned;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    auto it = objects().find(o);
    if (it == objects().end()) return;
    owned = std::move(it->second);
    objects().erase(it);
  }
}

namespace {
std::atomic<int64_t> gKernelAllocs{0};
std::atomic<int64_t> gRecoveryCalls{0};
}  // namespace

bool workerAbortDue() {
  const int32_t k = currentHost().options().injectWorkerAbortAt;
  return ++gRecoveryCalls >= (k > 0 ? k : 1);
}

bool failKernelPoolCreate(const std::u16string& name) {
  const std::string& failing = currentHost().options().failKernelPoolCreate;
  if (failing.empty() || failing.size() != name.size()) return false;
  // The option holds bytes and the name 16-bit units; where char is signed, a byte above 0x7F
  // would not match without the cast.
  for (size_t i = 0; i < name.size(); ++i)
    if (name[i] != static_cast<unsigned char>(failing[i])) return false;
  return true;
}

bool failKernelPoolAlloc() {
  const int32_t k = currentHost().options().failKernelPoolAllocAt;
  // Just the k-th call fails: with k 3, calls 1, 2 and 4 go through. While the option is off
  // nothing is counted.
  return k > 0 && ++gKernelAllocs == k;
}

void releaseAll() {
  gKernelAllocs.store(0);
  gRecoveryCalls.store(0);
  std::unordered_map<Object*, std::unique_ptr<Object>> all;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    // The swap empties the registry under the lock; the objects are destroyed when all goes out of
    // scope, after the lock is gone.
    all.swap(objects());
  }
}

}  // namespace vorn::ext

namespace vorn {

int64_t sessionEncoding() { return haveHost() ? currentHost().options().sessionEncoding : kEncodingNative; }

void registerExtensionServices(Host& h) {
  ext::installAvl();
  ext::installAa();
  ext::installFmt(h);
  ext::installEncoding(h);
  h.addStepEndHook([] { ext::releaseAll(); });
}

}  // namespace vorn
