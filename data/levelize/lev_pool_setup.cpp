// zlevpool: sets the levelize pool up for a design context and an
// accumulator: worker threads, per-thread trees and node blocks, the row
// layout, the buffers and the Format pool. Any failure tears it all down and
// levelization runs serially.
#include <cstring>
#include <string>

#include "data/levelize/lev_pool.h"
#include "data/setup/model_setup.h"
#include "frame/host_services.h"
#include "frame/options/options.h"
#include "host/avl_trees.h"
#include "host/extensions.h"
#include "host/kernel_pools.h"
#include "host/records.h"
#include "host/session.h"
#include "host/threads.h"

namespace {

// Prepares the threaded collection of CLASS levels, or declines it so that the serial pass is
// used. zlevpool checks the design, gets or reuses the pool record and lets build run the stages
// in order: threads, row layout, trees, buffer size, worker records, Format pool. Later stages use
// sizes and pools set by earlier ones. A stage stops at its first failure and cleans up nothing
// itself; what was made stays reachable from the pool record, where zlevpoolterm finds it.
constexpr char16_t kPoolName[] = u"Levelize pool";
constexpr char16_t kNodePoolName[] = u"Levelize nodes";

bool isNumeric(const VarRec& v) { return v.info != nullptr && v.info->type == kVarNumeric; }
// Any other code is replaced by the model's default order in startThreads.
bool knownOrder(int32_t c) { return c == 'M' || c == 'D' || c == 'F' || c == 'I'; }

// Zero-filled array of count elements from the pool's own memory, null when refused. The teardown
// relies on the zeros: entries not yet filled read as null and are skipped.
template <class T>
T* take(LevPool* p, int64_t count) {
  return static_cast<T*>(zlevtake(p, count * static_cast<int64_t>(sizeof(T))));
}

// The variable numbers go to the Format pool and layRows reads info->storedLength, so one CLASS
// variable without info or with a number below 1 rules out the threaded pass.
bool usable(const DesignCtx* c) {
  const ModelDesc* m = c->model;
  if (c->threadsWord == 0 || m->classCount == 0) return false;
  for (int32_t k = 0; k < m->classCount; ++k)
    if (m->classVars[k].info == nullptr || m->classVars[k].info->number < 1) return false;
  return true;
}

// The raw-value trees have a use after the pass only when some effect contains a CLASS variable;
// the flag decides whether zlevmerge joins them and zlevpoolterm keeps them.
bool keepsTrees(const ModelDesc* m) {
  for (int32_t e = 0; e < m->effectCount; ++e)
    if (m->effects[e].classCount > 0) return true;
  return false;
}

// Step 6: per-thread arrays, kernel pools, events and the thread.
bool startThreads(LevPool* p, ModelDesc* m) {
  const int32_t n = m->classCount;
  for (int32_t i = 0; i < p->threadCount; ++i) {
    LevThread& t = p->perThread[i];
    t.pool = p;
    t.fmtPool = take<HostKernelPool*>(p, n);
    t.rawPool = take<HostKernelPool*>(p, n);
    if (t.fmtPool == nullptr || t.rawPool == nullptr) return false;
    for (int32_t k = 0; k < n; ++k) {
      VarRec& v = m->classVars[k];
      // Settled during the first thread's turn, before any worker is started, so no worker runs
      // while the order codes change.
      if (i == 0 && !knownOrder(v.orderCode)) v.orderCode = m->defaultOrder;
      t.fmtPool[k] = zlevkpool(kNodePoolName);
      t.rawPool[k] = zlevkpool(kNodePoolName);
      if (t.fmtPool[k] == nullptr || t.rawPool[k] == nullptr) return false;
    }
    // The thread starts before its trees and buffer exist. That works because the worker loop
    // waits for the work event, which is first set when the pass hands over a buffer.
    if (!zlevstartthread(p, &t, &zlevworker)) return false;
    p->threads[i] = t.handle;
  }
  return true;
}

// Step 7: the row: observation number, frequency, then each raw value at a
// multiple of 8.
bool layRows(LevPool* p, const ModelDesc* m) {
  const int32_t n = m->classCount;
  p->rawOffsets = take<int32_t>(p, n);
  p->rawLengths = take<int32_t>(p, n);
  p->fmtNodeSizes = take<int32_t>(p, n);
  p->rawNodeSizes = take<int32_t>(p, n);
  if (!p->rawOffsets || !p->rawLengths || !p->fmtNodeSizes || !p->rawNodeSizes) return false;
  // With a frequency variable, a numeric value and a 5-byte character value, the offsets are 16
  // and 24 and the row takes 32 bytes. Without the frequency they are 8 and 16, and the row takes
  // 24.
  int32_t at = m->freqVar != nullptr ? 16 : 8;
  p->longestChar = 0;
  for (int32_t k = 0; k < n; ++k) {
    const VarRec& v = m->classVars[k];
    p->rawLengths[k] = isNumeric(v) ? 8 : v.info->storedLength;
    if (!isNumeric(v) && p->rawLengths[k] > p->longestChar) p->longestChar = p->rawLengths[k];
    p->rawOffsets[k] = at;
    at += zround8(p->rawLengths[k]);
  }
  p->rowSize = zround8(at);
  // A second loop, because the raw node size of a character variable depends on longestChar, which
  // is known only after all variables have been seen.
  for (int32_t k = 0; k < n; ++k) {
    const VarRec& v = m->classVars[k];
    // The 72 covers the 64 bytes in front of the key. A format width of 12 and a 5-byte character
    // value give 89, rounded up to 96.
    p->fmtNodeSizes[k] = zround8(72 + m->maxFmtWidth + (isNumeric(v) ? 0 : p->rawLengths[k]));
    // A numeric node has its text at offset 32; a character node has its key at 32 and reserves
    // longestChar bytes for it, whatever the variable's own length, to match the tree's key
    // length.
    p->rawNodeSizes[k] = zround8(isNumeric(v) ? v.fmtWidth + 32 : v.fmtWidth + 40 + p->longestChar);
  }
  return true;
}

// Step 8: per thread and variable, the trees and the first node blocks.
bool makeTrees(LevPool* p, const ModelDesc* m) {
  const int32_t n = m->classCount;
  p->treeExt = qvExtensionLoad(u"qveavl", 6);
  if (p->treeExt == nullptr) return false;
  for (int32_t i = 0; i < p->threadCount; ++i) {
    LevThread& t = p->perThread[i];
    t.fmtBlock = take<char*>(p, n);
    t.rawBlock = take<char*>(p, n);
    t.fmtTree = take<HostAvlTree*>(p, n);
    t.rawTree = take<HostAvlTree*>(p, n);
    t.fmtBlockUsed = take<int32_t>(p, n);
    t.rawBlockUsed = take<int32_t>(p, n);
    t.scratch = take<char>(p, kCharRawKey + p->longestChar + 8);
    if (!t.fmtBlock || !t.rawBlock || !t.fmtTree || !t.rawTree || !t.fmtBlockUsed || !t.rawBlockUsed || !t.scratch)
      return false;
    for (int32_t k = 0; k < n; ++k) {
      const bool numeric = isNumeric(m->classVars[k]);
      const HostAvlDesc fmt{m->maxFmtWidth, kFmtKey, kAvlKeyBytes, 1};
      const HostAvlDesc raw{numeric ? 8 : p->longestChar, numeric ? kNumRawKey : kCharRawKey, kAvlKeyBytes, 1};
      t.fmtTree[k] = avlCreate(p->treeExt, &fmt);
      t.rawTree[k] = avlCreate(p->treeExt, &raw);
      // The nodes are cut from these blocks by the used counts, which start at zero because take
      // clears them. 50 nodes of 96 bytes make a block of 4800.
      t.fmtBlock[k] = static_cast<char*>(kpoolAlloc(t.fmtPool[k], int64_t{kFmtBlockNodes} * p->fmtNodeSizes[k], 0x2));
      t.rawBlock[k] = static_cast<char*>(kpoolAlloc(t.rawPool[k], int64_t{kRawBlockNodes} * p->rawNodeSizes[k], 0x2));
      if (!t.fmtTree[k] || !t.rawTree[k] || !t.fmtBlock[k] || !t.rawBlock[k]) return false;
    }
  }
  if (p->keepTrees) {
    p->mapExt = qvExtensionLoad(u"qveaa", 5);
    if (p->mapExt == nullptr) return false;
  }
  return true;
}

// Step 10: rows per buffer from the observation count, within a fifth of the
// memory budget over all buffers, and at least 20.
void sizeBuffers(LevPool* p, const DesignCtx* c) {
  if (!p->autoSize) return;
  const int64_t n = hostDsInfo(c->data->view, kDsInfoObsCount, nullptr);
  const int64_t T = p->threadCount;
  // With 8 threads, 100000 observations give 6250 rows per buffer and 400000 give 12500. A count
  // below 1 falls back to 1000.
  int64_t rows = n < 1 ? 1000 : n < 200000 ? n / (2 * T) : n / (4 * T);
  const int64_t B = static_cast<int64_t>(p->rowSize) * T;
  const int64_t budget = hostMemInfo() * 256;
  // Rows of 32 bytes on 8 threads make B 256, so a budget of 1280000 caps a buffer at 1000 rows.
  // The minimum of 20 is applied after the cap and wins over it.
  const int64_t cap = budget / (5 * B);
  if (cap < rows) rows = cap;
  if (rows < 20) rows = 20;
  p->rowsPerBuffer = static_cast<int32_t>(rows);
}

// The offset and size arrays are shared by all workers and belong to the pool; only the buffer is
// a worker's own. Its size is rowSize times capacity, the row count at which the pass stops
// filling it.
bool makeWorkers(LevPool* p, ModelDesc* m, LevAccum* acc) {
  p->workers = take<LevWorker>(p, p->threadCount);
  if (p->workers == nullptr) return false;
  for (int32_t i = 0; i < p->threadCount; ++i) {
    LevWorker& w = p->workers[i];
    w.fmtNodeSizes = p->fmtNodeSizes;
    w.rawNodeSizes = p->rawNodeSizes;
    w.rawOffsets = p->rawOffsets;
    w.rawLengths = p->rawLengths;
    w.index = i;
    w.rowSize = p->rowSize;
    w.capacity = p->rowsPerBuffer;
    w.buffer = take<char>(p, static_cast<int64_t>(p->rowSize) * p->rowsPerBuffer);
    if (w.buffer == nullptr) return false;
    w.pos = w.buffer;
    w.model = m;
    w.acc = acc;
    w.pool = p;
    p->perThread[i].worker = &w;
  }
  return true;
}

bool makeFormatPool(LevPool* p, const DesignCtx* c, ModelDesc* m) {
  const int32_t n = m->classCount;
  int32_t* numbers = take<int32_t>(p, n);
  if (numbers == nullptr) return false;
  // Listed in CLASS order, so index k of the Format pool is CLASS variable k. The list is given
  // back whether or not the pool was made.
  for (int32_t k = 0; k < n; ++k) numbers[k] = m->classVars[k].info->number;
  int32_t status = 0;
  p->fmtPool = zfmtpool(hostDataSetOf(c->data->view), numbers, n, p->threadCount, &status, m->classWidthOpt);
  zlevgive(p, numbers);
  if (p->fmtPool == nullptr) return false;
  for (int32_t i = 0; i < p->threadCount; ++i) p->perThread[i].slot = &p->fmtPool->slots[i];
  return true;
}

bool build(DesignCtx* c, LevAccum* acc) {
  LevPool* p = c->levPool;
  ModelDesc* m = c->model;
  uint8_t threadsOn = 0;
  int32_t cpus = 0;
  zthreadopts(&threadsOn, &cpus);
  // Two threads are used per reported CPU, so 4 CPUs give 8; a count of zero or less declines the
  // threaded pass.
  if (!threadsOn || 2 * static_cast<int64_t>(cpus) < 1) return false;
  p->threadCount = 2 * cpus;
  p->classCount = m->classCount;
  p->keepTrees = keepsTrees(m) ? 1 : 0;
  // This must come before the first take, which allocates from it.
  p->memory = kifCreateKernelPool(kPoolName, static_cast<int32_t>(std::char_traits<char16_t>::length(kPoolName)), 0);
  if (p->memory == nullptr) return false;
  p->threads = take<HostThread*>(p, p->threadCount);
  p->perThread = take<LevThread>(p, p->threadCount);
  p->spare = take<int32_t>(p, m->classCount);
  if (!p->threads || !p->perThread || !p->spare) return false;
  // Threads that started before a failure are stopped by the teardown.
  const bool started = startThreads(p, m);
  p->threadsStarted = 1;
  if (!started) return false;
  if (!layRows(p, m) || !makeTrees(p, m)) return false;
  sizeBuffers(p, c);
  return makeWorkers(p, m, acc) && makeFormatPool(p, c, m);
}

}  // namespace

// Returns 1 with the pool ready, or 0 when levelization has to run serially.
int32_t zlevpool(DesignCtx* c, LevAccum* acc) {
  if (!usable(c)) return 0;
  if (c->levPool == nullptr) {
    c->levPool = static_cast<LevPool*>(zallocz(gHostCtx->pools[0], sizeof(LevPool)));
    if (c->levPool == nullptr) {
      c->threadsWord = 0;
      return 0;
    }
    c->levPool->autoSize = 1;
  }
  LevPool* p = c->levPool;
  p->status = 0;
  // The record may be left from an earlier use, so its state flags start again from zero.
  p->keepTrees = p->ready = p->collectionReady = p->threadsStarted = 0;
  acc->levPool = p;
  if (build(c, acc)) {
    p->ready = 1;
    return 1;
  }
  // The teardown loops over threadCount, so the count is cleared only afterwards. A zero count
  // then sends zlevpoolpass to the serial pass, and the cleared threadsWord makes later calls
  // decline at once.
  zlevpoolterm(p, c->model, 1);
  c->threadsWord = 0;
  p->threadCount = 0;
  p->status = 1;
  return 0;
}
