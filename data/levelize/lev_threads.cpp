// Threads of the levelize pool, shared by the levelization and the collection
// of level combinations: start, the worker loop with its recovery point, the
// abort handler, and the stop that reports what went wrong.
#include <initializer_list>
#include <string>

#include "data/levelize/lev_pool.h"
#include "frame/host_services.h"
#include "frame/proc_ctx.h"
#include "host/events.h"
#include "host/kernel.h"
#include "host/kernel_pools.h"
#include "host/msg_ids.h"
#include "host/threads.h"

namespace {

constexpr int32_t kFailedMsg = msg174::kLevWorkerRedone;
constexpr int32_t kErrorSeverity = 1012;
constexpr uint32_t kThreadFlags = 0x80000000u;

// A missing event counts as not set, so callers may ask about an event that was never created.
bool isSet(HostEvent* e) { return e != nullptr && eventTest(e, nullptr) != 0; }

// The status message of a worker's abort code + 1.
int32_t mappedStatus(int32_t c) {
  // The argument is one above the abort code, so 1 to 9 take consecutive messages: 3 gives
  // kLevAbort0 + 2. A value without its own message, such as 10, gets the general
  // kLevWorkerFailed.
  if (c >= 1 && c <= 9) return msg174::kLevAbort0 + (c - 1);
  if (c == 11) return msg174::kLevAbort10;
  if (c == 12) return msg174::kLevAbort11;
  if (c == 13) return msg174::kLevAbort12;
  return msg174::kLevWorkerFailed;
}

// Takes the pointer by reference and nulls it, so a second call on the same event does nothing and
// a later zlevstartthread creates a new one.
void releaseEvent(HostEvent*& e) {
  if (e == nullptr) return;
  if (isSet(e)) eventReset(e);
  eventRelease(e);
  e = nullptr;
}

}  // namespace

// A size of zero or less still asks for one byte.
void* zlevtake(LevPool* p, int64_t bytes) { return kpoolAlloc(p->memory, bytes > 0 ? bytes : 1, 0x2); }
void zlevgive(LevPool* p, void* block) {
  if (block != nullptr && p->memory != nullptr) kpoolFree(p->memory, block);
}
HostKernelPool* zlevkpool(const char16_t* name) {
  return kifCreateKernelPool(name, static_cast<int32_t>(std::char_traits<char16_t>::length(name)), kKeyHeapWord);
}

bool zlevstartthread(LevPool* p, LevThread* t, HostThreadRoutine routine) {
  // The recovery point and the events are made only where missing, so a stopped record can be
  // started again. On failure, what was obtained stays in the record; the events are released by
  // zlevstopthreads.
  if (t->recovery == nullptr)
    t->recovery = static_cast<HostRecoveryPoint*>(zlevtake(p, sizeof(HostRecoveryPoint)));
  if (t->recovery == nullptr) return false;
  HostEventDesc d{};
  hostEventDescInit(&d);
  for (HostEvent** e : {&t->work, &t->failed, &t->exit, &t->stop}) {
    if (*e == nullptr) *e = kifCreateEvent(&d);
    if (*e == nullptr) return false;
  }
  HostThreadDesc desc{};
  desc.routine = routine;
  desc.arg = t;
  desc.exitEvent = t->exit;
  desc.flags = kThreadFlags;
  t->handle = kifCreateThread(&desc);
  return t->handle != nullptr;
}

void zlevstopthreads(LevPool* p, ModelDesc* m) {
  bool reported = false;
  for (int32_t i = 0; p->perThread != nullptr && i < p->threadCount; ++i) {
    LevThread& t = p->perThread[i];
    if (t.handle != nullptr) {
      threadHandleBeforeStop(t.handle);
      // Stop is set before the wait below, since a worker idle in zlevworkerloop leaves its wait
      // only for an event.
      if (t.stop != nullptr) eventSet(t.stop, 0);
      // Polls until the thread has signalled its exit. The events and the handle are released
      // further down, and the worker still uses its events until then.
      while (t.exit != nullptr && !isSet(t.exit)) {
      }
    }
    // Read once the thread has ended: the worker writes it until then.
    if (p->status > 1 && t.abortCode != 0) p->status = mappedStatus(t.abortCode);
    // However many workers failed, the message is issued once, while the severity is set for each
    // of them.
    if (isSet(t.failed)) {
      if (!reported) hostMsgIssue(174, kFailedMsg, {});
      reported = true;
      zmodelseverity(m, kErrorSeverity);
      eventReset(t.failed);
    }
    for (HostEvent** e : {&t.work, &t.stop, &t.exit, &t.failed}) releaseEvent(*e);
    if (t.handle != nullptr) threadHandleRelease(t.handle);
    t.handle = nullptr;
    if (p->threads != nullptr) p->threads[i] = nullptr;
  }
  p->running = 0;
  // A status below kLevAbort0 gets no message here.
  if (p->status >= msg174::kLevAbort0) {
    hostMsgIssue(174, p->status, {});
    zmodelseverity(m, kErrorSeverity);
  }
}

int32_t zlevworkabort(HostThreadObj* thread, void* record, int32_t code) {
  auto* t = static_cast<LevThread*>(record);
  // One is added so that abort code 0 is still told apart from "no abort", which body() in the
  // worker records as 0.
  t->abortCode = code + 1;
  // Control resumes in zlevworkerloop, where threadRecoveryCall then returns nonzero.
  threadJump(thread, t->recovery, code + 1);
}

int32_t zlevworkerloop(LevThread* t, HostRecoveryBody body) {
  HostThreadObj* obj = kifCurrentThread();
  if (t->abortReg == nullptr)
    t->abortReg = threadRegisterAbort(obj, &zlevworkabort, t);
  for (;;) {
    void* events[2] = {t->work, t->stop};
    int32_t index = 0;
    zwaitevents(obj, 2, events, &index, 0, -1);
    if (index == 2) {
      eventSet(t->failed, kWorkerAborted);
      break;
    }
    // Stop is looked at before the buffer, so a worker that finds both events set leaves without
    // working on its rows.
    if (isSet(t->stop)) break;
    int32_t result = 0;
    // Nonzero here means that the body was left through zlevworkabort. A body that ran to its end
    // reports through result instead.
    if (threadRecoveryCall(obj, t->recovery, body, t, &result) != 0) {
      zhostquery();
      eventSet(t->failed, kWorkerAborted);
      break;
    }
    // The body returns nonzero when a node block could not be obtained, so the failure is flagged
    // as lack of memory, not as an abort.
    if (result != 0) {
      eventSet(t->failed, kWorkerNoMemory);
      break;
    }
    // The buffer is empty before it is handed back.
    t->worker->rows = 0;
    // Clearing the work event hands the buffer back, so it must come after the row count is reset.
    // The other way round, a newly filled buffer could have its count wiped.
    eventReset(t->work);
  }
  // Every way out of the loop comes through here. The handler must go, because it jumps to a
  // recovery point whose call has ended.
  if (t->abortReg != nullptr) threadUnregisterAbort(obj, t->abortReg);
  t->abortReg = nullptr;
  if (isSet(t->stop)) eventReset(t->stop);
  if (isSet(t->work)) eventReset(t->work);
  return 0;
}

void zlevrecovered() {
  if (gHostCtx == nullptr || gHostCtx->session == nullptr || gHostCtx->session->proc == nullptr) return;
  if (auto* ctx = static_cast<ProcCtx*>(gHostCtx->session->proc->procCtx)) zrcmerge(ctx, 4);
}

void zlevnotehandovers(LevPool* p, int32_t pass) {
  // The counters of the pass are cleared first, so a repeated call replaces them. Workers with 3,
  // 0 and 2 hand-overs give 5 hand-overs and 2 workers used.
  p->handOvers[pass] = 0;
  p->workersUsed[pass] = 0;
  for (int32_t i = 0; i < p->threadCount; ++i) {
    p->handOvers[pass] += p->workers[i].handedOver;
    p->workersUsed[pass] += p->workers[i].handedOver > 0;
  }

}
