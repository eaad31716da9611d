// The threaded levelization pass: the calling thread reads the records and
// packs the raw CLASS values of complete observations into the workers'
// row buffers; the workers format and collect; a worker failure tears the pool
// down and the pass is redone serially.
#include <cstring>

#include "data/levelize/lev_pool.h"
#include "host/callable.h"
#include "host/events.h"

namespace {

bool isSet(HostEvent* e, uint32_t* status = nullptr) { return eventTest(e, status) != 0; }

void resetWorker(LevWorker& w) {
  w.rows = 0;
  w.pos = w.buffer;
}

// The row of the current record at the worker's position.
void appendRow(LevPool* p, LevWorker& w, LevAccum* acc, const ModelDesc* m) {
  char* row = w.pos;
  std::memcpy(row, &p->obsCounter, 8);
  if (m->freqVar != nullptr) std::memcpy(row + 8, &m->curFreq, 8);
  for (int32_t k = 0; k < m->classCount; ++k) {
    const int32_t slot = acc->rawSlot[k];
    if (slot < 0) continue;
    const VarRec& v = m->classVars[k];
    if (v.info->type == kVarNumeric)
      std::memcpy(row + p->rawOffsets[k], &acc->rawNum[slot], 8);
    else
      std::memcpy(row + p->rawOffsets[k], acc->rawChar[slot].bytes, static_cast<size_t>(p->rawLengths[k]));
  }
  for (int32_t j = 0; j < m->contCount; ++j) {
    const double x = acc->values[j];
    if (x <= acc->minimum[j]) acc->minimum[j] = x;
    if (acc->maximum[j] <= x) acc->maximum[j] = x;
  }
  w.pos += w.rowSize;
  ++w.rows;
}

void handOver(LevPool* p, int32_t i) {
  ++p->workers[i].handedOver;
  eventSet(p->perThread[i].work, 0);
}

// Polls the threads in order until one is free (its work event clear), or,
// with all set, until every one is; a set failed event is a failure (-1, the
// status word in *failure).
int32_t poll(LevPool* p, bool all, uint32_t* failure) {
  for (;;) {
    bool busy = false;
    for (int32_t i = 0; i < p->threadCount; ++i) {
      LevThread& t = p->perThread[i];
      if (isSet(t.failed, failure)) return -1;
      if (isSet(t.work)) {
        busy = true;
      } else if (!all) {
        return i;
      }
    }
    if (all && !busy) return 0;
  }
}

// Feeds the data to the workers; false after a worker failed.
bool feed(LevPool* p, LevAccum* acc, ModelDesc* m, uint32_t* failure) {
  for (int32_t i = 0; i < p->threadCount; ++i) {
    resetWorker(p->workers[i]);
    p->workers[i].handedOver = 0;
  }
  int32_t cur = 0;
  p->running = 1;
  acc->classLayout = 0;
  p->obsCounter = 0;
  hostEntryFn<AccRewindFn>(acc->src.rewind)(acc, m);
  for (;;) {
    bool more = true;
    LevWorker& w = p->workers[cur];
    while (w.rows < w.capacity) {
      if (hostEntryFn<AccNextFn>(acc->src.next)(acc, m) == 0) {
        more = false;
        break;
      }
      hostEntryFn<AccFetchFn>(acc->src.fetch)(acc, m);
      ++p->obsCounter;
      if (zlevcomplete(acc, m)) appendRow(p, w, acc, m);
    }
    handOver(p, cur);
    if (!more) return poll(p, true, failure) >= 0;
    cur = poll(p, false, failure);
    if (cur < 0) return false;
    resetWorker(p->workers[cur]);
  }
}

void serialPass(HostDataSet* ds, LevAccum* acc, ModelDesc* m) {
  LevPool* keep = acc->levPool;
  acc->levPool = nullptr;
  zlevserial(ds, acc, m);
  acc->levPool = keep;
}

}  // namespace

void zlevpoolpass(HostDataSet* ds, LevAccum* acc, ModelDesc* m) {
  LevPool* p = acc->levPool;
  if (p->threadCount < 1) {
    serialPass(ds, acc, m);
    return;
  }
  uint32_t failure = 0;
  if (feed(p, acc, m, &failure)) {
    zlevnotehandovers(p, 0);
    if (zlevmerge(p, acc, m)) {
      zlevpoolterm(p, m, 0);
      return;
    }
    failure = kWorkerNoMemory;
  }
  // The workers still read the keep-trees flag until they are stopped.
  p->status = failure == kWorkerNoMemory ? 56 : 55;
  zlevpoolterm(p, m, 1);
  p->keepTrees = 0;
  p->threadCount = 0;
  zlevrecovered();
  serialPass(ds, acc, m);
}
