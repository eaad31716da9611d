// The thread services of a host: registration, the calling thread's object,
// the trampoline of our threads, and the end of a step.
#include "vorn/threads/services.h"

#include "vorn/core/host.h"

namespace vorn::threads {

namespace {
std::atomic<ThreadServices*> gServices{nullptr};
std::atomic<uint64_t> gGeneration{0};

// The calling thread's object, valid for the services of one generation.
struct CurrentObj {
  uint64_t generation = 0;
  ThreadObjImpl* obj = nullptr;
};
thread_local CurrentObj tlCurrent;

void missingEntry() {
  Host& h = currentHost();
  h.logLine('E', "Internal error: the module called a kernel object entry that this host does not provide.", 0, 9);
  h.stepEnd(9999);
}
}  // namespace

ThreadServices* services() { return gServices.load(); }

void fillMissing(void** table, int n) {
  for (int i = 0; i < n; ++i) table[i] = reinterpret_cast<void*>(&missingEntry);
}

HostEntryTable makeEntryTable(int n, std::initializer_list<std::pair<int, void*>> entries) {
  void** table = new void*[n];  // lives as long as the process, like the entries it holds
  fillMissing(table, n);
  for (const auto& [k, fn] : entries) table[k] = fn;
  return table;
}

ThreadServices::ThreadServices(Host& host) : host_(host), generation_(++gGeneration) {}

ThreadServices::~ThreadServices() {
  stepEnded();
  ThreadServices* self = this;
  gServices.compare_exchange_strong(self, nullptr);
}

void ThreadServices::initThreadObj(ThreadObjImpl* obj, bool moduleThread) {
  obj->owner = this;
  obj->moduleThread = moduleThread;
  installThreadObjectTable(obj);
}

void ThreadServices::setCurrentThread(ThreadObjImpl* obj) {
  tlCurrent.obj = obj;
  tlCurrent.generation = obj ? obj->owner->generation() : 0;
}

ThreadObjImpl* ThreadServices::currentThread() {
  if (tlCurrent.obj != nullptr && tlCurrent.generation == generation_) return tlCurrent.obj;
  auto obj = std::make_unique<ThreadObjImpl>();
  initThreadObj(obj.get(), false);
  ThreadObjImpl* raw = obj.get();
  {
    std::lock_guard<std::mutex> lock(mutex);
    foreignObjects.push_back(std::move(obj));
  }
  setCurrentThread(raw);
  return raw;
}

// A host abort that no recovery point took ends the thread's body here; the
// code stays readable through the item query.
void ThreadServices::runTrampoline(ThreadObjImpl* obj, const std::function<void()>& body) {
  setCurrentThread(obj);
  try {
    body();
  } catch (const RecoveryJump&) {
    // a jump to a recovery point that is no longer active
  } catch (...) {
    obj->lastAbort.store(carryCurrentException("a thread of the procedure"));
  }
  setCurrentThread(nullptr);
}

int32_t ThreadServices::carryCurrentException(const char* where) {
  int32_t code = 0;
  try {
    throw;
  } catch (const StepEnded& e) {
    code = e.code;
  } catch (...) {
    code = host_.failed(where, std::current_exception());
  }
  host_.carry(code);
  return code;
}

void ThreadServices::stepEnded() {
  {
    std::lock_guard<std::mutex> lock(waitMutex_);
    stepEnding_ = true;
  }
  waitCv_.notify_all();

  // Pools first (their threads may hold armed events), then our threads.
  std::unordered_map<PuddleImpl*, std::unique_ptr<PuddleImpl>> pools;
  std::unordered_map<ThreadImpl*, std::unique_ptr<ThreadImpl>> started;
  {
    std::lock_guard<std::mutex> lock(mutex);
    pools.swap(puddles);
    started.swap(threads);
  }
  for (auto& [p, owned] : pools) p->shutdown();
  pools.clear();
  for (auto& [t, owned] : started)
    if (t->thread.joinable()) t->thread.join();
  started.clear();

  {
    std::lock_guard<std::mutex> lock(mutex);
    extensions.clear();
    kernelPools.clear();
    events.clear();
    for (auto& obj : foreignObjects) {
      std::lock_guard<std::mutex> olock(obj->mutex);
      obj->handlers.clear();
      obj->lastAbort.store(0);
    }
  }
  eventCreates.store(0);
  threadCreates.store(0);
  enqueues.store(0);
  abortInjected.store(false);
  {
    std::lock_guard<std::mutex> lock(waitMutex_);
    stepEnding_ = false;
  }
}

}  // namespace vorn::threads

namespace vorn {

void registerThreadServices(Host& h) {
  auto svc = std::make_shared<threads::ThreadServices>(h);
  threads::gServices.store(svc.get());
  threads::installEvents(h);
  threads::installThreadObjects(h);
  threads::installThreads(h);
  threads::installKernelPools(h);
  threads::installExtensions(h);
  threads::installPuddle();
  threads::installProperties(h);
  h.addStepEndHook([svc] { svc->stepEnded(); });
}

}  // namespace vorn
