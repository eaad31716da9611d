// The levelize pool: worker threads that format and collect CLASS levels from
// row buffers the calling thread fills, and later collect the effects' level
// combinations the same way. One per-thread record and one worker record
// serve both passes, so that one abort handler (zlevworkabort) serves both.
#pragma once
#include <cstdint>

#include "data/formatpool/format_pool.h"
#include "data/levels/levels.h"
#include "host/avl_trees.h"
#include "host/events.h"
#include "host/kernel_pools.h"
#include "host/threads.h"
#include "model/model_desc.h"

struct LevThread;

// Worker record (the collection's work block): the rows handed to one thread.
struct LevWorker {
  int32_t rows;
  int32_t capacity;
  int32_t handedOver;
  int32_t index;
  int32_t rowSize;
  const int32_t* fmtNodeSizes;
  const int32_t* rawNodeSizes;
  const int32_t* rawOffsets;
  const int32_t* rawLengths;
  const int32_t* keySizes;  // collection: per effect with CLASS variables
  char* buffer;
  char* pos;
  ModelDesc* model;
  LevAccum* acc;
  LevPool* pool;
};

// Per-thread record (the collection's worker record): the worker's state.
struct LevThread {
  LevWorker* worker;
  FmtSlot* slot;
  // Levelization, per CLASS variable.
  char** fmtBlock;
  char** rawBlock;
  HostAvlTree** fmtTree;
  HostAvlTree** rawTree;
  HostKernelPool** fmtPool;
  HostKernelPool** rawPool;
  int32_t* fmtBlockUsed;    // nodes used of the current block (50 per block)
  int32_t* rawBlockUsed;    // (25 per block)
  // Events: work (driver to worker), failed (worker to driver, with a status),
  // exit (set by the host when the thread ends), stop (driver to worker).
  HostEvent* work;
  HostEvent* failed;
  HostEvent* exit;
  HostEvent* stop;
  HostThread* handle;
  HostRecoveryPoint* recovery;
  int32_t abortCode;        // abort code + 1; 0 none
  void* abortReg;
  char* scratch;            // a probe node for character raw keys (longest character length at kCharRawKey)
  // Collection, per effect with CLASS variables.
  HostAvlTree** effTree;
  HostKernelPool** keyHeap;
  char** chunk;
  int32_t* capUsed;         // capacities, then used counts
  int32_t* scratchRow;      // one level index per CLASS variable
  LevPool* pool;
};

struct LevPool {
  int64_t obsCounter;
  uint8_t running;          // workers may hold buffers
  uint8_t keepTrees;        // some effect has CLASS variables
  uint8_t ready;
  uint8_t collectionReady;
  uint8_t threadsStarted;
  uint8_t rawTreesKept;     // the first worker's raw-value trees outlived the pass
  int32_t rowSize;
  int32_t status;           // 0; 1 set-up failed; 43 ... 56 a worker failed (catalogue 174)
  int32_t classCount;
  int32_t threadCount;
  int32_t longestChar;
  int32_t autoSize;
  int32_t rowsPerBuffer;
  int32_t* rawOffsets;
  int32_t* fmtNodeSizes;
  int32_t* rawNodeSizes;
  int32_t* rawLengths;
  int32_t* spare;           // one word per CLASS variable: the collection's CLASS-use mask
  double* rawNum;           // collection: the fetch's raw numeric CLASS values
  RawEntry* rawChar;        // collection: the fetch's raw character CLASS values
  HostKernelPool* memory;   // "Levelize pool"
  HostThread** threads;
  HostExtension* treeExt;   // qveavl
  HostExtension* mapExt;    // qveaa, with keepTrees
  LevWorker* workers;
  LevThread* perThread;
  FormatPool* fmtPool;
  int32_t effectCount;      // collection: effects with CLASS variables
  int32_t* keySizes;
  // What the last completed pass of each kind (0 levelization, 1 collection)
  // handed over: buffers in all, and the workers that got any.
  int32_t handOvers[2];
  int32_t workersUsed[2];
};

// Node layouts of the per-thread trees (the tree owns the first 16 bytes).
inline constexpr int32_t kFmtFreq = 16, kFmtFirst = 24, kFmtRawNum = 32, kFmtRawLen = 40, kFmtRawPtr = 48,
                         kFmtKeyPtr = 56, kFmtKey = 64;
inline constexpr int32_t kNumRawKey = 16, kNumRawLevel = 24, kNumRawText = 32;
inline constexpr int32_t kCharRawLevel = 16, kCharRawPtr = 24, kCharRawKey = 32;
inline constexpr int32_t kFmtBlockNodes = 50, kRawBlockNodes = 25, kKeyChunkKeys = 50;
inline constexpr int32_t kCollKeyTuple = 24;  // a combination key: 16 tree bytes, the tuple pointer, the tuple
inline constexpr uint32_t kKeyHeapWord = 0x10000001u;

// Kernel-interface status words a failed worker reports.
inline constexpr uint32_t kWorkerNoMemory = 0x803FC002u;
inline constexpr uint32_t kWorkerAborted = 0x803FC009u;

inline int32_t zround8(int64_t n) { return static_cast<int32_t>((n + 7) / 8 * 8); }
template <class T>
inline T& zat(void* node, int32_t offset) {
  return *reinterpret_cast<T*>(static_cast<char*>(node) + offset);
}

// Thread body of the levelization (argument: its per-thread record).
int32_t zlevworker(void* record);
int32_t zlevwork(LevThread* t);
// Abort handler of both passes: records code + 1 and jumps back to the
// record's recovery point with that value.
int32_t zlevworkabort(HostThreadObj* thread, void* record, int32_t code);
void zlevpoolterm(LevPool* p, ModelDesc* m, int32_t full);

// Shared by both passes.
void* zlevtake(LevPool* p, int64_t bytes);          // zero-filled from the pool's kernel pool; null when refused
void zlevgive(LevPool* p, void* block);
HostKernelPool* zlevkpool(const char16_t* name);
// The thread's four events, recovery point and thread running routine; false
// when one is not made (what was made stays in the record for the teardown).
bool zlevstartthread(LevPool* p, LevThread* t, HostThreadRoutine routine);
// Stops every thread of the pool, reports failures (174/66 once, then the
// mapped status message) and releases the events and handles.
void zlevstopthreads(LevPool* p, ModelDesc* m);
// The worker loop of both passes: waits for work or stop, runs body under the
// recovery point, reports a failure through the failed event.
int32_t zlevworkerloop(LevThread* t, HostRecoveryBody body);
// The merge of the per-thread trees into the accumulator; false (the
// accumulator's trees emptied) when its pool could not supply a level node.
bool zlevmerge(LevPool* p, LevAccum* acc, ModelDesc* m);
// Level index of each kept raw value of CLASS variable k, from the final level
// texts (after zlevbuild has ordered them).
void zlevrawindex(LevAccum* acc, ModelDesc* m, int32_t k, char** levels);
// Notes the hand-overs of a completed pass (0 levelization, 1 collection).
void zlevnotehandovers(LevPool* p, int32_t pass);
// The run's clean-up of a levelize pool in any state; the record is freed.
void zlevpoolend(DesignCtx* c);
// A recovered failure raises the run's return code to at least 4.
void zlevrecovered();
