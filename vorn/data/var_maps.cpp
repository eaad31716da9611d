// Variable maps: which variables of the current record go where, raw
// (conversion 8) or formatted (conversion 4), and the decode that fills them.
#include <cstring>
#include <mutex>
#include <memory>
#include <unordered_map>
#include <vector>

#include "host/records.h"
#include "vorn/core/host.h"
#include "vorn/data/access_services.h"
#include "vorn/data/data_view.h"
#include "vorn/data/library.h"
#include "vorn/data/value_format.h"
#include "vorn/core/service_entry.h"

namespace vorn {
namespace {

struct MapEntry {
  int32_t number;
  int64_t offset;
  uint8_t* address;
  int32_t length;
  int32_t conversion;
  const HostVarInfo* info = nullptr;  // set when the map ends
  const double* numbers = nullptr;    // a numeric column's values
  bool plainNumber = false;           // raw 8 bytes of a numeric column into the buffer
};

struct VarMapImpl {
  HostVarMap pub{};
  DataReader* reader = nullptr;
  std::vector<MapEntry> entries;
  bool ended = false;
};

std::mutex gMutex;
// The maps not yet freed: a map goes when the module frees it (a BY step
// makes maps group after group), the rest when the step ends.
std::unordered_map<const HostVarMap*, std::unique_ptr<VarMapImpl>> gLive;

VarMapImpl* implOf(HostVarMap* map) {
  std::lock_guard<std::mutex> lock(gMutex);
  auto it = map == nullptr ? gLive.end() : gLive.find(map);
  return it == gLive.end() ? nullptr : it->second.get();
}

}  // namespace

void putBlankPadded(uint8_t* dest, int32_t length, std::string_view text) {
  const size_t n = text.size() < static_cast<size_t>(length) ? text.size() : static_cast<size_t>(length);
  std::memcpy(dest, text.data(), n);
  std::memset(dest + n, ' ', static_cast<size_t>(length) - n);
}

// A formatted number keeps its right justification within the format width
// as far as the field allows; a longer text is cut on the right.
void putFormatted(uint8_t* dest, int32_t length, const HostVarInfo& info, const std::string& text) {
  if (info.type == kVarCharacter) {
    putBlankPadded(dest, length, text);
    return;
  }
  size_t lead = 0;
  while (lead < text.size() && text[lead] == ' ') ++lead;
  const std::string_view digits(text.data() + lead, text.size() - lead);
  const size_t width = text.size() < static_cast<size_t>(length) ? text.size() : static_cast<size_t>(length);
  if (digits.size() >= width) {
    putBlankPadded(dest, length, digits);
    return;
  }
  std::string field(width - digits.size(), ' ');
  field.append(digits);
  putBlankPadded(dest, length, field);
}

namespace {

constexpr int64_t kPrefetchAhead = 64;  // values: eight cache lines

int32_t decodeInto(VarMapImpl* m, void* buffer) {
  const int64_t obs = m->reader->currentObs();
  if (obs < 0) return 1;
  DataSet& ds = m->reader->dataSet();
  if (obs >= ds.obsCount()) return 1;
  for (const MapEntry& e : m->entries) {
    uint8_t* base = e.address != nullptr ? e.address : static_cast<uint8_t*>(buffer);
    if (base == nullptr) continue;
    uint8_t* dest = base + e.offset;
    if (e.plainNumber) {
      // A pass reads the columns in record order: the line some records
      // ahead is asked for now, so that the read does not wait for memory.
      __builtin_prefetch(e.numbers + obs + kPrefetchAhead);
      std::memcpy(dest, e.numbers + obs, 8);
      continue;
    }
    const HostVarInfo& info = e.info ? *e.info : *ds.info(e.number);
    const bool numeric = info.type == kVarNumeric;
    const double number = !numeric ? 0.0 : e.numbers ? e.numbers[obs] : ds.numValue(e.number, obs);
    const std::string_view text = numeric ? std::string_view() : ds.charValue(e.number, obs);
    if (e.conversion == kConvRaw) {
      if (numeric) {
        std::memset(dest, 0, static_cast<size_t>(e.length));
        std::memcpy(dest, &number, e.length < 8 ? static_cast<size_t>(e.length) : 8);
      } else {
        putBlankPadded(dest, e.length, text);
      }
    } else {
      putFormatted(dest, e.length, info, formatValue(info, number, text));
    }
  }
  return 0;
}

// The map's own decode, which the module calls on a live map for every
// record of a pass: the map reaches its implementation directly, without the
// registry's lock.
int32_t decodeOwn(HostVarMap* map) {
  auto* m = map != nullptr ? static_cast<VarMapImpl*>(map->host) : nullptr;
  return m ? decodeInto(m, map->target) : 1;
}

int32_t mapNew(HostDataView* view, int32_t capacity, HostVarMap** slot) {
  if (slot == nullptr) return 1;
  *slot = nullptr;
  DataReader* r = readerOf(view);
  if (r == nullptr) return 1;
  auto owned = std::make_unique<VarMapImpl>();
  VarMapImpl* m = owned.get();
  m->reader = r;
  m->pub.host = m;
  if (capacity > 0) m->entries.reserve(static_cast<size_t>(capacity));
  {
    std::lock_guard<std::mutex> lock(gMutex);
    gLive.emplace(&m->pub, std::move(owned));
  }
  *slot = &m->pub;
  return 0;
}

int32_t mapAdd(HostVarMap* map, int32_t number, int64_t offset, void* address, int32_t length, int32_t conversion,
               int32_t, int32_t) {
  VarMapImpl* m = implOf(map);
  if (m == nullptr || m->ended) return 1;
  if (m->reader->dataSet().info(number) == nullptr) return 2;
  if ((conversion != kConvRaw && conversion != kConvFormatted) || length <= 0 || offset < 0) return 3;
  m->entries.push_back(MapEntry{number, offset, static_cast<uint8_t*>(address), length, conversion});
  return 0;
}

int32_t mapEnd(HostVarMap* map) {
  VarMapImpl* m = implOf(map);
  if (m == nullptr) return 1;
  m->ended = true;
  DataSet& ds = m->reader->dataSet();
  for (MapEntry& e : m->entries) {
    e.info = ds.info(e.number);
    e.numbers = ds.numColumn(e.number);
    e.plainNumber = e.info != nullptr && e.info->type == kVarNumeric && e.numbers != nullptr &&
                    e.conversion == kConvRaw && e.length == 8;
  }
  map->flags |= kVarMapFast;
  map->decode = &decodeOwn;
  return 0;
}

int32_t mapFree(HostVarMap* map) {
  std::lock_guard<std::mutex> lock(gMutex);
  return gLive.erase(map) == 1 ? 0 : 1;
}

int32_t recDecode(HostVarMap* map, void* buffer) {
  VarMapImpl* m = implOf(map);
  return m ? decodeInto(m, buffer) : 1;
}

}  // namespace

void registerVarMapServices(Host& h) {
  h.setEntry(HostDataSets, hostentry::kDsVarMapNew, VORN_SERVICE(HostVarMapNewFn, mapNew));
  h.setEntry(HostDataSets, hostentry::kDsVarMapAdd, VORN_SERVICE(HostVarMapAddFn, mapAdd));
  h.setEntry(HostDataSets, hostentry::kDsVarMapEnd, VORN_SERVICE(HostVarMapEndFn, mapEnd));
  h.setEntry(HostDataSets, hostentry::kDsVarMapFree, VORN_SERVICE(HostVarMapFreeFn, mapFree));
  h.setEntry(HostDataSets, hostentry::kDsRecDecode, VORN_SERVICE(HostRecDecodeFn, recDecode));
  h.addStepEndHook([] {
    std::lock_guard<std::mutex> lock(gMutex);
    gLive.clear();
  });
}

}  // namespace vorn
