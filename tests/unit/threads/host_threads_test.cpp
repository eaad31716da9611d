// Our host's kernel objects: events, threads with their thread objects and
// recovery points, the thread-pool extension, kernel pools and properties.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "frame/host_services.h"
#include "host/events.h"
#include "host/kernel.h"
#include "host/kernel_pools.h"
#include "host/pool.h"
#include "host/thread_pool.h"
#include "host/threads.h"
#include "support/host_fixture.h"
#include "unit/threads/new_event.h"

namespace {

using HostThreadsTest = HostTest;

TEST_F(HostThreadsTest, EventsSetWithStatusTestResetAndWaitForAnyOrAll) {
  // Only b is set at first, so a wait for either event and a wait for both must end differently.
  HostEvent* a = newEvent();
  HostEvent* b = newEvent();
  ASSERT_NE(a, nullptr);
  uint32_t status = 99;
  EXPECT_EQ(eventTest(a, &status), 0);
  eventSet(b, 0x803FC002u);
  EXPECT_EQ(eventTest(b, &status), 1);
  EXPECT_EQ(status, 0x803FC002u);

  void* pair[] = {a, b};
  int32_t index = -1;
  EXPECT_EQ(zwaitevents(nullptr, 2, pair, &index, 0, -1), 0);
  EXPECT_EQ(index, 1);                                          // the first set one
  // The wait-for-all form fails here because a is still unset, and the index comes back as 2, the
  // number of events, not a valid position.
  EXPECT_EQ(zwaitevents(nullptr, 2, pair, &index, 1, 10), kKifWaitFailed);  // not all set
  EXPECT_EQ(index, 2);
  eventSet(a, 0);
  EXPECT_EQ(zwaitevents(nullptr, 2, pair, &index, 1, -1), 0);
  eventReset(b);
  EXPECT_EQ(eventTest(b, nullptr), 0);
  // pair + 1 passes b alone. It has just been reset, so the earlier set must no longer satisfy a
  // wait.
  EXPECT_EQ(zwaitevents(nullptr, 1, pair + 1, &index, 0, 5), kKifWaitFailed);
  eventRelease(a);
  eventRelease(b);
}

// The short sleep makes it likely that the main thread is already waiting, but the result does not
// depend on it: a set event stays set until it is reset, so the later test still reads status 7.
TEST_F(HostThreadsTest, AnEventSetOnAnotherThreadWakesTheWaiter) {
  HostEvent* e = newEvent();
  std::thread setter([e] {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    eventSet(e, 7);
  });
  EXPECT_EQ(hostEventWait(nullptr, 1, 1, &e), 0);
  uint32_t status = 0;
  EXPECT_EQ(eventTest(e, &status), 1);
  EXPECT_EQ(status, 7u);
  setter.join();
}

// A worker in the manner of the levelize pool: registers an abort handler,
// runs its body under a recovery point, records the code the handler saw.
struct Worker {
  HostRecoveryPoint point;
  // The abort code plus one, so that 0 can mean the handler never ran, even if the code itself
  // were 0.
  int32_t abortPlusOne = 0;
  int32_t recovery = -1;
  int32_t bodyResult = -1;
  int32_t queried = -1;
  int32_t endCode = 0;  // 0: the body returns normally
};

// Control does not go back to the aborted body. The jump resumes in workerRoutine, where
// threadRecoveryCall returns code + 1; the added one keeps that value apart from the 0 of a normal
// return.
int32_t workerAbort(HostThreadObj* t, void* arg, int32_t code) {
  Worker* w = static_cast<Worker*>(arg);
  w->abortPlusOne = code + 1;
  threadJump(t, &w->point, code + 1);
}

int32_t workerBody(void* arg) {
  Worker* w = static_cast<Worker*>(arg);
  if (w->endCode != 0) hostStepEnd(w->endCode, 0);
  return 5;
}

// The handler is registered before the body runs and removed after it, so it covers the whole
// recovery call. After an abort the same path is taken, with bodyResult left at -1 and the code
// queried before the handler goes.
int32_t workerRoutine(void* arg) {
  Worker* w = static_cast<Worker*>(arg);
  HostThreadObj* self = kifCurrentThread();
  void* reg = threadRegisterAbort(self, &workerAbort, w);
  w->recovery = threadRecoveryCall(self, &w->point, &workerBody, w, &w->bodyResult);
  if (w->recovery != 0) w->queried = zhostquery();
  threadUnregisterAbort(self, reg);
  return 0;
}

// The worker and the event must outlive the thread, which is why the tests wait for the exit event
// before their locals go out of scope.
HostThread* startWorker(Worker* w, HostEvent* exited) {
  HostThreadDesc d{};
  d.routine = &workerRoutine;
  d.arg = w;
  d.exitEvent = exited;
  d.flags = 0x80000000u;
  return kifCreateThread(&d);
}

void awaitExit(HostEvent* exited) {
  while (eventTest(exited, nullptr) == 0) std::this_thread::yield();
}

TEST_F(HostThreadsTest, ThreadRunsAndSetsItsExitEvent) {
  Worker w;
  HostEvent* exited = newEvent();
  HostThread* h = startWorker(&w, exited);
  ASSERT_NE(h, nullptr);
  awaitExit(exited);
  EXPECT_EQ(w.recovery, 0);
  EXPECT_EQ(w.bodyResult, 5);
  EXPECT_EQ(w.abortPlusOne, 0);
  threadHandleRelease(h);
  eventRelease(exited);
}

TEST_F(HostThreadsTest, HostAbortOnAWorkerComesBackToItsRecoveryPoint) {
  Worker w;
  w.endCode = 1016;
  HostEvent* exited = newEvent();
  HostThread* h = startWorker(&w, exited);
  awaitExit(exited);
  EXPECT_EQ(w.abortPlusOne, 1017);
  EXPECT_EQ(w.recovery, 1017);
  EXPECT_EQ(w.bodyResult, -1);  // the body never returned
  EXPECT_EQ(w.queried, 1016);   // the item query gives the abort's code
  threadHandleRelease(h);
}

// The first worker is awaited before the second is created, so which one takes the injected abort
// is certain. Code 3 reaches the handler and is recorded as 4.
TEST_F(HostThreadsTest, InjectedWorkerAbortHitsOnlyTheFirstWorker) {
  vorn::HostOptions opts;
  opts.injectWorkerAbort = 3;
  start(opts);
  Worker w1, w2;
  HostEvent* e1 = newEvent();
  HostEvent* e2 = newEvent();
  startWorker(&w1, e1);
  awaitExit(e1);
  startWorker(&w2, e2);
  awaitExit(e2);
  EXPECT_EQ(w1.abortPlusOne, 4);
  EXPECT_EQ(w1.recovery, 4);
  EXPECT_EQ(w2.recovery, 0);
  EXPECT_EQ(w2.bodyResult, 5);
}

std::atomic<int32_t> gBlockedWait{1};
int32_t waitForever(void* event) {
  void* ev[] = {event};
  int32_t index = -1;
  gBlockedWait = zwaitevents(nullptr, 1, ev, &index, 0, -1);
  return 0;
}

// Nobody sets the event, so only the end of the step can release the thread. Its wait then reports
// failure instead of success.
TEST_F(HostThreadsTest, StepEndWakesAndJoinsThreadsStillWaiting) {
  HostEvent* never = newEvent();
  HostThreadDesc d{};
  d.routine = &waitForever;
  d.arg = never;
  ASSERT_NE(kifCreateThread(&d), nullptr);
  // This store cannot overwrite the thread's result, because the thread stays in its wait until
  // endStep below.
  gBlockedWait = 1;
  host().endStep(0);  // returns only once the thread is joined
  EXPECT_EQ(gBlockedWait.load(), kKifWaitFailed);
  host().beginStep("after");
}

TEST_F(HostThreadsTest, ThreadCreationHookFailsTheKthCreation) {
  vorn::HostOptions opts;
  opts.failThreadCreateAt = 2;
  start(opts);
  Worker w1, w2;
  HostEvent* e1 = newEvent();
  EXPECT_NE(startWorker(&w1, e1), nullptr);
  // No exit event is passed, since no thread will exist to set it.
  EXPECT_EQ(startWorker(&w2, nullptr), nullptr);
  awaitExit(e1);
}

// The pool calls the worker once per item, the pool first and the item second.
struct Item {
  // Atomic because pool threads do the counting. A second call for the same item would show as 2
  // rather than be lost in a race.
  std::atomic<int> calls{0};
  HostPuddle* seenPool = nullptr;
};
void countingWorker(HostPuddle* pool, void* item) {
  Item* it = static_cast<Item*>(item);
  it->seenPool = pool;
  it->calls.fetch_add(1);
}

TEST_F(HostThreadsTest, PoolRunsEachItemOnceAndFiresTheCompletionEvent) {
  HostExtension* ext = qvExtensionLoad(u"qvepdl", 6);
  ASSERT_NE(ext, nullptr);
  PuddleParams params{};
  params.threads = 4;
  params.threadsAgain = 4;
  params.one = 1;
  params.worker = &countingWorker;
  params.flags = 0xA0000000u;
  HostPuddle* pool = tpdlCreate(ext, &params);
  ASSERT_NE(pool, nullptr);

  // An arm with no work pending fires immediately, so the real completion event below is armed
  // only after all items are queued. Armed earlier, it could fire before the work was done.
  HostEvent* idle = newEvent();  // nothing queued: fires at once
  ASSERT_EQ(tpdlArmCompletion(pool, idle), 0);
  EXPECT_EQ(eventTest(idle, nullptr), 1);

  // The pool holds raw pointers to these items, so the vector is sized once and never grows.
  std::vector<Item> items(100);
  for (Item& it : items) ASSERT_EQ(tpdlEnqueue(pool, &it), 0);
  HostEvent* done = newEvent();
  ASSERT_EQ(tpdlArmCompletion(pool, done), 0);
  EXPECT_EQ(hostEventWait(nullptr, 1, 1, &done), 0);
  tpdlEndWait(pool);
  for (Item& it : items) {
    EXPECT_EQ(it.calls.load(), 1);
    EXPECT_EQ(it.seenPool, pool);
  }
  // Shutdown comes first so that the refusal can be tested on a pool that still exists. The
  // extension that created the pool is released last.
  tpdlShutdown(pool);
  EXPECT_NE(tpdlEnqueue(pool, &items[0]), 0);  // a shut pool takes no items
  tpdlRelease(pool);
  extRelease(ext);
}

TEST_F(HostThreadsTest, ExtensionsLoadByFullUtf16Name) {
  // A prefix of the real name is not enough, while in the third call only the first six characters
  // count and the trailing XX is ignored.
  EXPECT_EQ(qvExtensionLoad(u"qvepd", 5), nullptr);
  EXPECT_EQ(qvExtensionLoad(u"nosuch", 6), nullptr);
  HostExtension* x = qvExtensionLoad(u"qvepdlXX", 6);  // the length decides
  EXPECT_NE(x, nullptr);
  extRelease(x);
}

TEST_F(HostThreadsTest, KernelPoolServesManyThreadsAtOnce) {
  HostKernelPool* pool = kifCreateKernelPool(u"Levelize pool", 13, 0);
  ASSERT_NE(pool, nullptr);
  std::vector<std::thread> ts;
  std::atomic<int> bad{0};
  for (int t = 0; t < 8; ++t) {
    ts.emplace_back([pool, &bad, t] {
      for (int k = 0; k < 500; ++k) {
        // Odd rounds ask for zeroed memory. Every block is then filled with the thread's number,
        // so a freed block handed out again without clearing would show up in the check of its
        // last byte.
        auto* b = static_cast<unsigned char*>(kpoolAlloc(pool, 64, k % 2 ? uint32_t{kPoolZeroBit} : 0u));
        if (b == nullptr) { ++bad; continue; }
        if (k % 2 && b[63] != 0) ++bad;
        std::memset(b, t, 64);
        if (k % 3 == 0) kpoolFree(pool, b);  // the rest go with the pool
      }
    });
  }
  // All threads must be done before the pool is released, since that also frees the blocks they
  // left behind.
  for (auto& t : ts) t.join();
  EXPECT_EQ(bad.load(), 0);
  kpoolRelease(pool);
}

TEST_F(HostThreadsTest, CpuCountPropertyComesFromTheHardware) {
  // The size is the buffer's capacity on the way in: 8 bytes hold the 64-bit value, and 4 are
  // refused.
  int64_t value = 0, size = 8;
  ASSERT_EQ(kifProperty(u"host.cpucount", 13, 3, &value, &size), 0);
  EXPECT_EQ(value, static_cast<int64_t>(std::thread::hardware_concurrency()));
  EXPECT_EQ(size, 8);
  size = 4;
  EXPECT_NE(kifProperty(u"host.cpucount", 13, 3, &value, &size), 0);  // too small a buffer
  size = 8;
  EXPECT_NE(kifProperty(u"host.cpucoun", 12, 3, &value, &size), 0);
}

}  // namespace
