// The thread-pool extension qvepdl: tpdlCreate starts a fixed set of threads
// that call the worker once per queued item; a completion event armed on the
// pool is set once every queued item is done (at once when all already are).
// Shutdown stops taking items, drops those not started and joins the threads.
#include "host/thread_pool.h"
#include "vorn/core/host.h"
#include "vorn/threads/services.h"
#include "vorn/core/service_entry.h"

namespace vorn::threads {

namespace {

constexpr int64_t kMaxPoolThreads = 1024;

PuddleImpl* impl(HostPuddle* p) { return reinterpret_cast<PuddleImpl*>(p); }

// Sets the armed events once nothing is outstanding; the caller holds the pool's mutex.
void fireIfDone(PuddleImpl* p) {
  if (p->done != p->queued) return;
  for (EventImpl* e : p->armed) p->owner->setEvent(e, 0);
  p->armed.clear();
}

void workerLoop(PuddleImpl* p, ThreadObjImpl* obj) {
  p->owner->runTrampoline(obj, [p] {
    std::unique_lock<std::mutex> lock(p->mutex);
    for (;;) {
      p->cv.wait(lock, [p] { return p->stopping || !p->queue.empty(); });
      if (p->stopping) return;
      void* item = p->queue.front();
      p->queue.pop_front();
      lock.unlock();
      // A failed item is done too, so that the wait ends; the failure goes
      // to the waiting thread and this thread takes the next item.
      try {
        p->worker(&p->base, item);
      } catch (const RecoveryJump&) {
      } catch (...) {
        p->owner->carryCurrentException("a thread-pool worker");
      }
      lock.lock();
      ++p->done;
      fireIfDone(p);
    }
  });
}

void release(HostPuddle* hp) {
  PuddleImpl* p = impl(hp);
  ThreadServices* s = p->owner;
  std::unique_ptr<PuddleImpl> owned;
  {
    std::lock_guard<std::mutex> lock(s->mutex);
    auto it = s->puddles.find(p);
    if (it == s->puddles.end()) return;
    owned = std::move(it->second);
    s->puddles.erase(it);
  }
  owned->shutdown();
}

int32_t enqueue(HostPuddle* hp, void* item, int64_t, int64_t, int64_t) {
  PuddleImpl* p = impl(hp);
  ThreadServices* s = p->owner;
  if (s->failNth(s->enqueues, s->host().options().failEnqueueAt)) return kKifRefused;
  {
    std::lock_guard<std::mutex> lock(p->mutex);
    if (p->stopping) return kKifRefused;
    p->queue.push_back(item);
    ++p->queued;
  }
  p->cv.notify_one();
  return 0;
}

void shutdown(HostPuddle* hp, int64_t, int64_t, int64_t) { impl(hp)->shutdown(); }

void endWait(HostPuddle*) {}

int32_t arm(HostPuddle* hp, HostEvent* event) {
  PuddleImpl* p = impl(hp);
  if (event == nullptr || p->owner->host().options().failEventArm) return kKifRefused;
  std::lock_guard<std::mutex> lock(p->mutex);
  if (p->stopping) return kKifRefused;
  p->armed.push_back(reinterpret_cast<EventImpl*>(event));
  fireIfDone(p);
  return 0;
}

HostEntryTable poolTable() {
  static const HostEntryTable table = makeEntryTable(puddleentry::kCount, {
      {puddleentry::kRelease, VORN_SERVICE(PuddleReleaseFn, release)},
      {puddleentry::kEnqueue, VORN_SERVICE(PuddleEnqueueFn, enqueue)},
      {puddleentry::kShutdown, VORN_SERVICE(PuddleShutdownFn, shutdown)},
      {puddleentry::kEndWait, VORN_SERVICE(PuddleEndWaitFn, endWait)},
      {puddleentry::kArmCompletion, VORN_SERVICE(PuddleArmFn, arm)},
  });
  return table;
}

HostPuddle* tpdlCreateEntry(HostExtension* x, const PuddleParams* params, int64_t, int64_t) {
  ThreadServices* s = reinterpret_cast<ExtensionImpl*>(x)->owner;
  if (params == nullptr || params->worker == nullptr) return nullptr;
  if (params->threads < 1 || params->threads > kMaxPoolThreads) return nullptr;
  if (s->host().options().failPoolCreate) {
    s->host().noteResourceShortage();
    return nullptr;
  }
  auto p = std::make_unique<PuddleImpl>();
  p->base.entries = poolTable();
  p->owner = s;
  p->worker = params->worker;
  PuddleImpl* raw = p.get();
  try {
    p->objects.reserve(static_cast<size_t>(params->threads));
    p->threads.reserve(static_cast<size_t>(params->threads));
    for (int64_t k = 0; k < params->threads; ++k) {
      p->objects.push_back(std::make_unique<ThreadObjImpl>());
      s->initThreadObj(p->objects.back().get(), true);
      p->threads.emplace_back(&workerLoop, raw, p->objects.back().get());
    }
    std::lock_guard<std::mutex> lock(s->mutex);
    s->puddles.emplace(raw, std::move(p));
  } catch (...) {
    // A thread that cannot be started (or its bookkeeping): the threads
    // already running are joined and the caller gets no pool.
    if (p) p->shutdown();
    s->host().noteResourceShortage();
    return nullptr;
  }
  return &raw->base;
}

HostEntryTable extensionTable() {
  static const HostEntryTable table = makeEntryTable(extentry::kCount, {
      {extentry::kRelease, extensionReleaseEntry()},
      {extentry::kTpdlCreate, VORN_SERVICE(TpdlCreateFn, tpdlCreateEntry)},
  });
  return table;
}

}  // namespace

void PuddleImpl::shutdown() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (stopping) return;  // one shutdown joins; later ones have nothing to do
    stopping = true;
    queue.clear();
  }
  cv.notify_all();
  for (std::thread& t : threads)
    if (t.joinable()) t.join();
  std::lock_guard<std::mutex> lock(mutex);
  joined = true;
}

PuddleImpl::~PuddleImpl() { shutdown(); }

void installPuddle() { registerExtension(u"qvepdl", extensionTable()); }

}  // namespace vorn::threads
