// What a worker throws outside the host's own unwinding: the thread ends
// cleanly, the failure becomes its numbered message, and the thread that
// waits for the workers ends the step with its code (never std::terminate,
// never a wait that does not end).
#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#include "host/events.h"
#include "host/kernel.h"
#include "host/thread_pool.h"
#include "host/threads.h"
#include "support/host_fixture.h"
#include "unit/threads/new_event.h"

namespace {

using WorkerFailureTest = HostTest;

std::atomic<int> gDone{0};

// Every third item fails with bad_alloc or a runtime error; the others count.
struct FailingItem {
  int kind = 0;  // 0 fine, 1 bad_alloc, 2 runtime_error
};
void failingWorker(HostPuddle*, void* item) {
  switch (static_cast<FailingItem*>(item)->kind) {
    case 1: throw std::bad_alloc();
    case 2: throw std::runtime_error("the worker's own failure");
    default: gDone.fetch_add(1);
  }
}

HostPuddle* newPool(HostExtension* ext, int threads) {
  PuddleParams params{};
  params.threads = threads;
  params.threadsAgain = threads;
  params.one = 1;
  params.worker = &failingWorker;
  params.flags = 0xA0000000u;
  return tpdlCreate(ext, &params);
}

struct PoolCase {
  const char* name;
  int failingKind;
  int32_t code;
  std::pair<int, int> message;
};

// The pool has one thread, so a thread that stopped at its failed item would
// leave the rest undone and the wait without end.
TEST_F(WorkerFailureTest, FailedPoolItemEndsTheStepAtTheWait) {
  const PoolCase cases[] = {
      {"out of memory", 1, 1016, {0, 291}},
      {"another exception", 2, 9999, {0, 301}},
  };
  for (const PoolCase& c : cases) {
    SCOPED_TRACE(c.name);
    start(vorn::HostOptions{});
    gDone = 0;
    std::vector<FailingItem> items(9);
    items[1].kind = c.failingKind;
    bool waited = false;
    const int32_t code = runStep([&] {
      HostExtension* ext = qvExtensionLoad(u"qvepdl", 6);
      HostPuddle* pool = newPool(ext, 1);
      ASSERT_NE(pool, nullptr);
      for (FailingItem& it : items) ASSERT_EQ(tpdlEnqueue(pool, &it), 0);
      HostEvent* done = newEvent();
      ASSERT_EQ(tpdlArmCompletion(pool, done), 0);
      hostEventWait(nullptr, 1, 1, &done);
      waited = true;  // not reached: the wait ends the step
    });
    EXPECT_EQ(code, c.code);
    EXPECT_FALSE(waited);
    EXPECT_EQ(gDone.load(), 8);  // the thread went on with the other items
    ASSERT_EQ(step()["messages"].size(), 1u);
    EXPECT_EQ(step()["messages"][0]["catalog"], c.message.first);
    EXPECT_EQ(step()["messages"][0]["number"], c.message.second);
    if (c.code == 9999) {
      EXPECT_EQ(step()["messages"][0]["args"][0], "a thread-pool worker");
      EXPECT_EQ(step()["messages"][0]["args"][1], "the worker's own failure");
    }
  }
}

int32_t throwingRoutine(void*) { throw std::bad_alloc(); }

// A thread of the procedure whose routine throws: its exit event is still
// set, and the step that no wait ended takes the failure's code at its end.
TEST_F(WorkerFailureTest, FailedThreadRoutineReachesTheStepsEnd) {
  const int32_t code = runStep([&] {
    HostEvent* exited = newEvent();
    HostThreadDesc d{};
    d.routine = &throwingRoutine;
    d.exitEvent = exited;
    ASSERT_NE(kifCreateThread(&d), nullptr);
    while (eventTest(exited, nullptr) == 0) std::this_thread::yield();
  });
  EXPECT_EQ(code, 1016);
  EXPECT_EQ(stepMessages(0), std::vector<int>{291});
}

int32_t throwingBody(void*) { throw std::runtime_error("a body's failure"); }
HostRecoveryPoint gPoint;
int32_t jumpBack(HostThreadObj* t, void*, int32_t code) { threadJump(t, &gPoint, code + 1); }

// A recovery call's body that throws is a host abort of the failure's kind:
// the abort handler sees the code and jumps back to the point.
TEST_F(WorkerFailureTest, ThrowingRecoveryBodyIsAHostAbort) {
  std::atomic<int32_t> recovery{-1};
  HostEvent* exited = newEvent();
  struct Arg {
    std::atomic<int32_t>* recovery;
  } arg{&recovery};
  HostThreadDesc d{};
  d.routine = [](void* a) -> int32_t {
    HostThreadObj* self = kifCurrentThread();
    void* reg = threadRegisterAbort(self, &jumpBack, nullptr);
    int32_t result = 0;
    static_cast<Arg*>(a)->recovery->store(threadRecoveryCall(self, &gPoint, &throwingBody, nullptr, &result));
    threadUnregisterAbort(self, reg);
    return 0;
  };
  d.arg = &arg;
  d.exitEvent = exited;
  ASSERT_NE(kifCreateThread(&d), nullptr);
  while (eventTest(exited, nullptr) == 0) std::this_thread::yield();
  EXPECT_EQ(recovery.load(), 10000);  // the handler's jump value: 9999 + 1
  EXPECT_EQ(stepMessages(0), std::vector<int>{301});
}

}  // namespace
