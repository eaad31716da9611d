// Host-callable entries. In this host a module routine is callable as it
// stands, so an entry is the routine's address; the host counts what it made
// so that a release of something it did not make is refused.
#include <map>
#include <mutex>

#include "host/callable.h"
#include "vorn/core/host.h"
#include "vorn/data/access_services.h"
#include "vorn/core/service_entry.h"

namespace vorn {
namespace {

std::mutex gMutex;
std::map<void*, int64_t> gLive;

int32_t entryMake(void* routine, HostEntry* slot, void*, void*) {
  if (slot == nullptr || routine == nullptr) return 1;
  std::lock_guard<std::mutex> lock(gMutex);
  ++gLive[routine];
  *slot = routine;
  return 0;
}

int32_t entryRelease(HostEntry entry) {
  std::lock_guard<std::mutex> lock(gMutex);
  auto it = gLive.find(entry);
  if (it == gLive.end()) return 1;
  if (--it->second == 0) gLive.erase(it);
  return 0;
}

}  // namespace

int64_t liveEntryCount() {
  std::lock_guard<std::mutex> lock(gMutex);
  int64_t n = 0;
  for (const auto& [routine, count] : gLive) n += count;
  return n;
}

void registerEntryServices(Host& h) {
  {
    std::lock_guard<std::mutex> lock(gMutex);
    gLive.clear();
  }
  h.setEntry(HostCore, hostentry::kCoreEntryMake, VORN_SERVICE(HostEntryMakeFn, entryMake));
  h.setEntry(HostObjects, hostentry::kObjEntryRelease, VORN_SERVICE(HostEntryReleaseFn, entryRelease));
  h.addStepEndHook([] {
    std::lock_guard<std::mutex> lock(gMutex);
    gLive.clear();
  });
}

void registerDataAccessServices(Host& h) {
  registerEntryServices(h);
  registerTreeServices(h);
  registerSortServices(h);
  registerStoreServices(h);
  registerRecordServices(h);
}

}  // namespace vorn
