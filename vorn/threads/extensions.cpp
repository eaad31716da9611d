// qvExtensionLoad: host extensions by UTF-16 name. Each extension brings its own
// entry table; slot 2 of every table releases the extension object.
#include <map>
#include <string>

#include "host/extensions.h"
#include "vorn/core/host.h"
#include "vorn/threads/services.h"
#include "vorn/core/service_entry.h"

namespace vorn::threads {

namespace {

// The cast back from the handle relies on base standing at the start of ExtensionImpl. Erasing the
// map entry destroys the object, so the handle is dead afterwards.
void extRelease(HostExtension* x) {
  ExtensionImpl* e = reinterpret_cast<ExtensionImpl*>(x);
  ThreadServices* s = e->owner;
  std::lock_guard<std::mutex> lock(s->mutex);
  s->extensions.erase(e);
}

// Characters outside ASCII become '?', so different names can narrow to the same text; use the
// result for comparing with the option, not as a table key.
std::string narrow(const std::u16string& name) {
  std::string out;
  for (char16_t c : name) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

HostExtension* extensionLoad(HostKernelIface*, const char16_t* name, int32_t length, int64_t) {
  if (name == nullptr || length <= 0) return nullptr;
  return services()->loadExtension(std::u16string(name, static_cast<size_t>(length)));
}

}  // namespace

// Gives code outside this file the release function for the tables it registers, as extRelease
// itself is local.
void* extensionReleaseEntry() { return VORN_SERVICE(ExtReleaseFn, extRelease); }

namespace {
std::mutex gTablesMutex;
// Call this only with gTablesMutex held, as findTable and registerExtension do.
std::map<std::u16string, HostEntryTable>& tables() {
  static std::map<std::u16string, HostEntryTable> t;
  return t;
}
HostEntryTable findTable(const std::u16string& name) {
  std::lock_guard<std::mutex> lock(gTablesMutex);
  auto it = tables().find(name);
  return it == tables().end() ? nullptr : it->second;
}
}  // namespace

// A second registration under the same name replaces the table for later loads; extensions already
// loaded keep the table they were given.
void registerExtension(const std::u16string& name, HostEntryTable table) {
  std::lock_guard<std::mutex> lock(gTablesMutex);
  tables()[name] = table;
}

HostExtension* ThreadServices::loadExtension(const std::u16string& name) {
  const std::string& failing = host_.options().failExtensionLoad;
  // The forced failure is tested before the lookup and gives the same null result as a name that
  // was not registered.
  if (!failing.empty() && failing == narrow(name)) return nullptr;
  HostEntryTable table = findTable(name);
  if (table == nullptr) return nullptr;
  auto x = std::make_unique<ExtensionImpl>();
  x->base.entries = table;
  x->owner = this;
  x->name = name;
  ExtensionImpl* raw = x.get();
  std::lock_guard<std::mutex> lock(mutex);
  // The services own the object from here on; the raw pointer is both the map key and what
  // extRelease uses to find it.
  extensions.emplace(raw, std::move(x));
  return &raw->base;
}

void installExtensions(Host& h) {
  h.setKernelEntry(kifentry::kExtensionLoad, VORN_SERVICE(KifExtensionLoadFn, extensionLoad));
}

}  // namespace vorn::threads
