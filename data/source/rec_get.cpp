// The record fetch: decodes the current record into a layout's buffer and
// copies the fields that the format's letters ask for.
#include <cstdarg>
#include <cstring>

#include "data/source/layout.h"
#include "data/source/record_source.h"
#include "numeric/basic.h"

namespace {

// The letters z c y w f u b: each takes a destination.
bool isLetter(char ch) {
  switch (ch) {
    case 'z': case 'c': case 'y': case 'w': case 'f': case 'u': case 'b': return true;
    default: return false;
  }
}

struct Destinations {
  void* z = nullptr;
  void* c = nullptr;
  void* y = nullptr;
  void* w = nullptr;
  void* f = nullptr;
  void* u = nullptr;
  void* b = nullptr;
  bool hasC = false;
  bool rawWanted = false;  // u or b given

  void take(char letter, void* d) {
    switch (letter) {
      case 'z': z = d; break;
      case 'c': c = d; hasC = true; break;
      case 'y': y = d; break;
      case 'w': w = d; break;
      case 'f': f = d; break;
      case 'u': u = d; rawWanted = true; break;
      case 'b': b = d; rawWanted = true; break;
    }
  }
};

double readDouble(const uint8_t* p) {
  double x;
  std::memcpy(&x, p, 8);
  return x;
}

void decode(HostVarMap* map, uint8_t* record) {
  if ((map->flags & kVarMapFast) && map->decode != nullptr) {
    map->target = record;
    map->decode(map);
  } else {
    hostRecDecode(map, record);
  }
}

// Mean of the weight slots; missing as soon as one is.
double meanWeight(const uint8_t* first, int32_t n) {
  double sum = 0;
  for (int32_t i = 0; i < n; ++i) {
    const double x = readDouble(first + 8 * i);
    if (zismiss(x)) return zmissing();
    sum += x;
  }
  return sum / n;
}

}  // namespace

void zweightcount(DesignCtx* c) {
  if (c->weights == nullptr)
    c->weightCount = 0;
  else if (c->weightCount == 0)
    c->weightCount = 1;
}

// Flattened: the observation passes call it once a record, and the slot walk
// with its per-slot copy is then one loop without calls.
[[gnu::flatten]] int32_t zrecget(DesignCtx* c, const char* format, ...) {
  Destinations d;
  va_list ap;
  va_start(ap, format);
  for (const char* p = format; p != nullptr && *p != '\0'; ++p)
    if (isLetter(*p)) d.take(*p, va_arg(ap, void*));
  va_end(ap);

  zweightcount(c);
  DesignData* data = c->data;
  const bool withClass = c->classLayout != 0 || d.hasC;
  if ((withClass && data->mapWithClass == nullptr) || data->mapNumeric == nullptr)
    zreclayout(c, withClass ? 1 : 0);
  HostVarMap* map = withClass ? data->mapWithClass : data->mapNumeric;
  uint8_t* rec = withClass ? data->recWithClass : data->recNumeric;
  if (map != nullptr && rec != nullptr) decode(map, rec);
  if (rec == nullptr) return 1;

  int32_t nu = 0, nb = 0;
  bool weightDone = false;
  zforslots(c, withClass, [&](const RecSlotInfo& s) {
    const uint8_t* p = rec + s.offset;
    switch (s.kind) {
      case RecSlot::Cont:
        if (d.z) std::memcpy(static_cast<double*>(d.z) + s.index, p, 8);
        break;
      case RecSlot::Resp:
        if (d.y) std::memcpy(static_cast<double*>(d.y) + s.index, p, 8);
        break;
      case RecSlot::ExtraExpl:
      case RecSlot::ExtraResp1:
      case RecSlot::ExtraResp2: s.var->curValue = readDouble(p); break;
      case RecSlot::ClassFmt:
        if (d.c) std::memcpy(static_cast<char**>(d.c)[s.index], p, static_cast<size_t>(s.size));
        break;
      case RecSlot::WeightNone: break;
      case RecSlot::Weight:
        if (d.w && !weightDone) *static_cast<double*>(d.w) = meanWeight(p, c->weightCount);
        weightDone = true;
        break;
      case RecSlot::Freq:
        if (d.f && c->freqVar != nullptr) std::memcpy(d.f, p, 8);
        break;
      case RecSlot::ClassRaw:
        if (!d.rawWanted) break;
        if (s.var->info->type == kVarNumeric) {
          if (d.u) std::memcpy(static_cast<double*>(d.u) + nu, p, 8);
          ++nu;
        } else {
          if (d.b) std::memcpy(static_cast<RawEntry*>(d.b)[nb].bytes, p, static_cast<size_t>(s.size));
          ++nb;
        }
        break;
    }
  });
  return 1;
}
