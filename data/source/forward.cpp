// The levelization accumulator's record source: forwards to its design
// context's entries and fills the accumulator's own buffers.
#include "data/source/record_source.h"

namespace {
// Each adapter reaches the design context through the accumulator's back link, which has to be set
// before the first call. A pass begins with the rewind, which also hands over the class layout
// that later fetches depend on. Separately, zrespmap links responses to the CLASS variables they
// share.
DesignCtx* designOf(LevAccum* acc) { return static_cast<DesignCtx*>(acc->backLink); }
}  // namespace

int32_t zfwdrewind(LevAccum* acc, ModelDesc*) {
  DesignCtx* d = designOf(acc);
  // Set before any fetch, as zfwdget chooses its format by this flag.
  d->classLayout = acc->classLayout;
  return hostEntryFn<RecRewindFn>(d->src.rewind)(d);
}

int32_t zfwdnext(LevAccum* acc, ModelDesc*) {
  DesignCtx* d = designOf(acc);
  return hostEntryFn<RecNextFn>(d->src.next)(d);
}

int32_t zfwdget(LevAccum* acc, ModelDesc* m) {
  DesignCtx* d = designOf(acc);
  auto* fetch = hostEntryFn<RecFetchFn>(d->src.fetch);
  int32_t r;
  // The destinations must follow the order of the format's letters, because the fetch takes one
  // argument per letter.
  if (!d->classLayout)
    r = fetch(d, "zub", acc->values, acc->rawNum, acc->rawChar);
  else
    r = fetch(d, "zcub", acc->values, acc->classBufs, acc->rawNum, acc->rawChar);
  if (m->freqVar == nullptr) return r;
  // A failed first fetch returns before curFreq is touched; otherwise the frequency is fetched by
  // a second call on the same record.
  if (r == 0) return 0;
  return fetch(d, "f", &m->curFreq) != 0 ? 1 : 0;
}

void zfwdaux(LevAccum* acc, ModelDesc* m) {
  DesignCtx* d = designOf(acc);
  hostEntryFn<RecAuxFn>(d->src.aux)(acc->useMask, m->auxArg, d);
}

void zrespmap(DesignCtx* c) {
  ModelDesc* m = c->model;
  for (int32_t r = 0; r < c->respCount; ++r) {
    c->respLinks[r] = nullptr;
    const HostVarInfo* ri = c->responses[r].info;
    if (ri == nullptr) continue;
    for (int32_t k = 0; k < m->classCount; ++k) {
      const HostVarInfo* ki = m->classVars[k].info;
      // Variables match by number, not by name, and the first matching CLASS variable is taken.
      if (ki != nullptr && ki->number == ri->number) {
        c->respLinks[r] = &c->curLevels[k];
        break;
      }
    }
  }
}
