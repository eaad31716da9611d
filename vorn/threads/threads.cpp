// Threads started for the module from an 80-byte description, on std::thread:
// each has its own thread object, and sets its exit event when its routine
// returns. Handles are freed on release once the thread has ended; the step's
// end joins the rest.
#include "host/threads.h"
#include "vorn/core/host.h"
#include "vorn/threads/services.h"
#include "vorn/core/service_entry.h"

namespace vorn::threads {

namespace {

ThreadImpl* impl(HostThread* h) { return reinterpret_cast<ThreadImpl*>(h); }

void handleRelease(HostThread* h) {
  ThreadImpl* t = impl(h);
  ThreadServices* s = t->obj.owner;
  std::unique_ptr<ThreadImpl> owned;
  {
    std::lock_guard<std::mutex> lock(s->mutex);
    if (!t->finished.load()) return;  // still running: joined when the step ends
    auto it = s->threads.find(t);
    if (it == s->threads.end()) return;
    owned = std::move(it->second);
    s->threads.erase(it);
  }
  if (owned->thread.joinable()) owned->thread.join();
}

int32_t handleBeforeStop(HostThread*, int64_t, int64_t) { return 0; }

HostEntryTable handleTable() {
  static const HostEntryTable table = makeEntryTable(handleentry::kCount, {
      {handleentry::kRelease, VORN_SERVICE(HandleReleaseFn, handleRelease)},
      {handleentry::kBeforeStop, VORN_SERVICE(HandleBeforeStopFn, handleBeforeStop)},
  });
  return table;
}

void threadMain(ThreadImpl* t) {
  ThreadServices* s = t->obj.owner;
  s->runTrampoline(&t->obj, [t] { t->routine(t->arg); });
  if (t->exitEvent != nullptr) s->setEvent(reinterpret_cast<EventImpl*>(t->exitEvent), 0);
  t->finished.store(true);
}

HostThread* createThread(HostKernelIface*, const HostThreadDesc* desc, int64_t, int64_t) {
  ThreadServices* s = services();
  if (desc == nullptr || desc->routine == nullptr) return nullptr;
  if (s->failNth(s->threadCreates, s->host().options().failThreadCreateAt)) {
    s->host().noteResourceShortage();
    return nullptr;
  }
  auto t = std::make_unique<ThreadImpl>();
  t->base.entries = handleTable();
  s->initThreadObj(&t->obj, true);
  t->routine = desc->routine;
  t->arg = desc->arg;
  t->exitEvent = desc->exitEvent;
  ThreadImpl* raw = t.get();
  std::lock_guard<std::mutex> lock(s->mutex);
  // Registered before it starts, so that no running thread is ever owned by
  // nothing (a thread dropped while joinable would end the process).
  auto [slot, added] = s->threads.emplace(raw, std::move(t));
  try {
    raw->thread = std::thread(&threadMain, raw);
  } catch (...) {
    s->threads.erase(slot);
    s->host().noteResourceShortage();
    return nullptr;
  }
  return &raw->base;
}

}  // namespace

void installThreads(Host& h) {
  h.setKernelEntry(kifentry::kCreateThread, VORN_SERVICE(KifCreateThreadFn, createThread));
}

}  // namespace vorn::threads
