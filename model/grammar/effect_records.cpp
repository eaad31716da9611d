// Allocation, copying and release of effects and list blocks.
#include <cstring>

#include "frame/host_services.h"
#include "model/grammar/model_grammar.h"

namespace {

// Creates, copies and releases effect and list records in a host pool. Fresh records are zeroed,
// which makes them valid empty effects: count and capacity are 0, and zeffaddvar allocates an
// array at the first id. Running out of memory ends the step, so callers do not test for null.
void* allocZeroed(HostPool* pool, int32_t size) {
  void* b = zpoolalloc(pool, size, kPoolZeroed);
  if (!b) {
    hostMsgNoMemory(size);
    hostStepEnd(1016, 0);
  }
  return b;
}

// Copies the full capacity, not just the used entries, so the copied capacity stays true for later
// growth. Capacity 0 gives null.
template <class T>
T* copyArray(const T* source, int32_t capacity) {
  if (capacity <= 0) return nullptr;
  auto* copy = static_cast<T*>(zgramalloc(int64_t{capacity} * static_cast<int64_t>(sizeof(T))));
  std::memcpy(copy, source, static_cast<size_t>(capacity) * sizeof(T));
  return copy;
}

IdList copyList(const IdList& l) { return IdList{l.count, l.capacity, copyArray(l.ids, l.capacity)}; }

}  // namespace

EffectSpec* zalloc128(HostPool* pool) { return static_cast<EffectSpec*>(allocZeroed(pool, sizeof(EffectSpec))); }

ModelListBlock* zalloc24(HostPool* pool) {
  return static_cast<ModelListBlock*>(allocZeroed(pool, sizeof(ModelListBlock)));
}

// A new effect with its own copies of the source's lists and its kind.
EffectSpec* zeffcopy(const EffectSpec* source) {
  EffectSpec* e = zalloc128(zgrampool());
  e->cont = copyList(source->cont);
  e->cross = copyList(source->cross);
  e->nest = copyList(source->nest);
  e->nestv = copyList(source->nestv);
  e->nestvValues = NestvValues{source->nestvValues.count, source->nestvValues.capacity,
                               copyArray(source->nestvValues.values, source->nestvValues.capacity)};
  // The name and the next link are not taken over: the copy starts unnamed and outside any chain.
  e->kind = source->kind;
  return e;
}

// The effect must already be out of the chain and the bar list, as no link to it is mended here.
void zeffectfree(void*, EffectSpec* effect) {
  if (!effect) return;
  HostPool* pool = zgrampool();
  // A capacity of 0 means that no array was allocated.
  for (IdList* l : {&effect->cont, &effect->cross, &effect->nest, &effect->nestv})
    if (l->capacity > 0) zpoolfree(pool, l->ids);
  if (effect->nestvValues.capacity > 0) zpoolfree(pool, effect->nestvValues.values);
  zpoolfree(pool, effect);
}
