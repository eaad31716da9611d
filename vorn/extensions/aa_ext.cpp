// qveaa: maps from text to a signed 32-bit value.
#include <string>
#include <unordered_map>

#include "host/extensions.h"
#include "host/text_maps.h"
#include "vorn/extensions/extensions.h"
#include "vorn/threads/services.h"
#include "vorn/core/service_entry.h"

namespace vorn::ext {

namespace {

// The caller holds a pointer to face.base; mapCreate stores the object's address in the face, and
// impl gets from the handle back to the object.
struct AaMap : Object {
  Face<HostAaMap, AaMap> face;
  std::unordered_map<std::string, int32_t> values;
};

AaMap* impl(HostAaMap* m) { return selfOf<AaMap>(m); }
// Null text or a length of zero or less becomes the empty key. Otherwise exactly `length` bytes
// count, zero bytes included, and case matters.
std::string key(const char* text, int32_t length) {
  return text == nullptr || length <= 0 ? std::string() : std::string(text, static_cast<size_t>(length));
}

void mapRelease(HostAaMap* m) { release(impl(m)); }
// emplace keeps an existing entry: adding a key with 5 and then with 7 leaves 5, and both calls
// return 0.
int32_t mapAdd(HostAaMap* m, const char* text, int32_t length, int32_t value) {
  impl(m)->values.emplace(key(text, length), value);
  return 0;
}
// Returns 1 when the key exists and 0 when it does not, in which case *value is left as it was. A
// null `value` makes this a plain test for presence.
int32_t mapFind(HostAaMap* m, const char* text, int32_t length, int32_t* value) {
  auto& v = impl(m)->values;
  auto it = v.find(key(text, length));
  if (it == v.end()) return 0;
  if (value) *value = it->second;
  return 1;
}

// The table is built on the first call and copied out on each one, so all maps share the same
// entries.
HostEntryTable mapTable() {
  static const HostEntryTable table = threads::makeEntryTable(aaentry::kCount, {
      {aaentry::kRelease, VORN_SERVICE(AaReleaseFn, mapRelease)},
      {aaentry::kAdd, VORN_SERVICE(AaAddFn, mapAdd)},
      {aaentry::kFind, VORN_SERVICE(AaFindFn, mapFind)},
  });
  return table;
}

HostAaMap* mapCreate(HostExtension*) {
  auto* m = new AaMap();
  m->face = {{mapTable()}, m};
  keep(m);
  return &m->face.base;
}

HostEntryTable extensionTable() {
  static const HostEntryTable table = threads::makeEntryTable(extentry::kCount, {
      {extentry::kRelease, threads::extensionReleaseEntry()},
      {extentry::kTpdlCreate, VORN_SERVICE(AaCreateFn, mapCreate)},
  });
  return table;
}

}  // namespace

void installAa() { threads::registerExtension(u"qveaa", extensionTable()); }

}  // namespace vorn::ext
