// The SelectMask: which effects, constructed effects and variables the model
// uses. It is made inactive; no code of this system activates it.
#include <cstring>

#include "data/fetch/obs_fetch.h"
#include "data/levels/levels.h"
#include "frame/pool_need.h"

namespace {

// Builds the table of '0' and '1' characters that says which parts of the model are in use.
// zselectmask starts with all arrays at '0', marks what the effects reach directly or through
// their constructed effects, then adds CLASS variables that are also responses. The result is kept
// in the model, so later calls return the same mask.
char* flagArray(HostPool* pool, int32_t n) {
  // An empty list still gets one byte, so the request is never for zero bytes.
  auto* a = static_cast<char*>(zpoolneed(nullptr, pool, n > 0 ? n : 1, kPoolZeroed));
  if (n > 0) std::memset(a, '0', static_cast<size_t>(n));
  return a;
}

void markList(char* flags, const int32_t* idx, int32_t n) {
  for (int32_t i = 0; i < n; ++i) flags[idx[i]] = '1';
}

}  // namespace

SelectMask* zselectmask(DesignCtx* c, ModelDesc* m) {
  if (m->selectMask != nullptr) return m->selectMask;
  HostPool* pool = c->data->pool;
  auto* s = static_cast<SelectMask*>(zpoolneed(nullptr, pool, sizeof(SelectMask), kPoolZeroed));
  // While this is '0', zmaskedout switches nothing off, whatever the arrays hold.
  s->active = '0';
  s->effects = flagArray(pool, m->effectCount);
  s->constructed = flagArray(pool, m->ceCount);
  s->continuous = flagArray(pool, m->contCount);
  s->classes = flagArray(pool, m->classCount);
  for (int32_t e = 0; e < m->effectCount; ++e) {
    const EffectRec& E = m->effects[e];
    s->effects[e] = '1';
    markList(s->continuous, E.contIdx, E.contCount);
    markList(s->classes, E.classIdx, E.classCount);
    for (int32_t p = 0; p < E.ceCount; ++p) {
      const ConstructedEffect& X = m->ces[E.ceIdx[p]];
      s->constructed[E.ceIdx[p]] = '1';
      markList(s->classes, X.classIdx, X.classCount);
      markList(s->continuous, X.contIdx, X.contCount);
      if (X.details != nullptr) {
        markList(s->classes, X.details->classIdx, X.details->classCount);
        // Index 0 stands for no extra variable here, so variable 0 is not marked by this route.
        if (X.details->extraClassIdx != 0) s->classes[X.details->extraClassIdx] = '1';
      }
    }
  }
  for (int32_t k = 0; k < m->classCount; ++k) {
    const HostVarInfo* ki = m->classVars[k].info;
    if (ki == nullptr) continue;
    for (int32_t r = 0; r < c->respCount; ++r) {
      const HostVarInfo* ri = c->responses[r].info;
      // Responses and CLASS variables are separate records, so they are matched by variable
      // number.
      if (ri != nullptr && ri->number == ki->number) s->classes[k] = '1';
    }
  }
  m->selectMask = s;
  return s;
}
