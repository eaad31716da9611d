// zdesignfree: releases groups of the design context in the order of their
// flag bits; what is absent is skipped, so a second call is harmless.
#include <cstring>
#include <initializer_list>

#include "data/setup/model_setup.h"
#include "frame/host_services.h"
#include "host/callable.h"
#include "host/records.h"
#include "model/release/design_free.h"

namespace {

// Singly freed blocks of the level tables and work arrays go back to the
// design pool; without one they went with it.
template <class T>
void release(HostPool* pool, T*& block) {
  if (block != nullptr && pool != nullptr) pool->vtbl->free(pool, block, -1, 4);
  block = nullptr;
}

// Only the level labels made in the design pool belong to the level tables;
// labels made with the model description (those of polynomials) stay.
void releaseLabels(HostPool* pool, ConstructedEffect& x, bool poolGoes) {
  if (!x.labelsInDesignPool) return;
  if (!poolGoes && pool != nullptr) {
    for (int32_t j = 0; x.levelLabels != nullptr && j < x.colCount; ++j)
      if (x.levelLabels[j] != nullptr) pool->vtbl->free(pool, x.levelLabels[j], -1, 4);
    release(pool, x.levelLabels);
    release(pool, x.levelLabelLength);
  }
  x.levelLabels = nullptr;
  x.levelLabelLength = nullptr;
  x.labelsInDesignPool = 0;
}

void levelTables(DesignCtx* c, HostPool* pool, bool poolGoes) {
  ModelDesc* m = c->model;
  if (m == nullptr) return;
  m->colCount = 0;
  for (int32_t e = 0; e < m->effectCount; ++e) {
    EffectRec& r = m->effects[e];
    // The tuple table may be the observed or the full-rank table itself.
    if (r.fullRankTable == r.tupleTable) r.fullRankTable = nullptr;
    r.observedTable = nullptr;
    release(pool, r.tupleTable);
    release(pool, r.fullRankTable);
  }
  for (int32_t k = 0; k < m->classCount; ++k) m->classVars[k].levelCount = 0;
  for (int32_t j = 0; j < m->contCount; ++j) m->contVars[j].levelCount = 0;
  for (int32_t x = 0; x < m->ceCount; ++x) releaseLabels(pool, m->ces[x], poolGoes);
  c->levelTableWord = 0;
  c->maxLevels = 0;
}

void workArrays(DesignCtx* c, HostPool* pool) {
  release(pool, c->curLevels);
  release(pool, c->curValues);
  release(pool, c->classBufs);
  release(pool, c->codingRow);
  release(pool, c->respLinks);
}

void hostEntries(DesignCtx* c) {
  HostEntry* slots[] = {&c->xpx.usable,  &c->xpx.usableW,   &c->xpx.service[0], &c->xpx.service[1],
                        &c->xpx.service[2], &c->xpx.service[3], &c->xpx.service[4], &c->xpx.service[5],
                        &c->src.rewind,  &c->src.next,      &c->src.fetch,      &c->src.aux,
                        &c->hooks[0],    &c->hooks[1]};
  for (HostEntry* s : slots) {
    if (*s != nullptr) hostEntryRelease(*s);
    *s = nullptr;
  }
}

// The record buffers come from the host context's first pool, where the
// layouts take them.
void obsBuffers(DesignCtx* c) {
  DesignData* d = c->data;
  c->bufferWord = nullptr;
  if (d == nullptr) return;
  for (uint8_t** rec : {&d->recWithClass, &d->recNumeric}) {
    if (*rec != nullptr) zpoolfree(gHostCtx->pools[0], *rec);
    *rec = nullptr;
  }
  for (HostVarMap** map : {&d->mapWithClass, &d->mapNumeric}) {
    if (*map != nullptr) hostVarMapFree(*map);
    *map = nullptr;
  }
}

// What lives in the pool goes with it: the column names and labels and the
// selection mask lose their blocks and are forgotten.
void designPool(DesignCtx* c) {
  DesignData* d = c->data;
  if (d == nullptr || d->pool == nullptr) return;
  HostPool* pool = d->pool;
  d->pool = nullptr;
  hostPoolDestroy(pool);
  if (ModelDesc* m = c->model) {
    m->colNames = nullptr;
    m->colLabels = nullptr;
    m->selectMask = nullptr;
  }
}

void levPool(DesignCtx* c) {
  if (c->levPool == nullptr) return;
  zefflevfree(c);
  zlevpoolrelease(c);
}

}  // namespace

void zdesignfree(DesignCtx* c, int32_t flags) {
  if (c == nullptr) return;
  HostPool* pool = c->data != nullptr ? c->data->pool : nullptr;
  if (flags & kFreeLevelTables) levelTables(c, pool, (flags & kFreeDesignPool) != 0);
  if (flags & kFreeWorkArrays) workArrays(c, pool);
  if (flags & kFreeHostEntries) hostEntries(c);
  if (flags & kFreeXpxBlock) std::memset(&c->xpx, 0, sizeof c->xpx);
  if (flags & kFreeObsBuffers) obsBuffers(c);
  if (flags & kFreeDesignPool) designPool(c);
  if (flags & kFreeLevPool) levPool(c);
}
