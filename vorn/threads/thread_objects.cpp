// Thread objects: abort-handler registration, recovery points as a protected
// call (a try/catch, not setjmp), the jump back to one, and event waits.
#include <cstring>

#include "host/threads.h"
#include "vorn/core/host.h"
#include "vorn/extensions/extensions.h"
#include "vorn/threads/services.h"
#include "vorn/core/service_entry.h"

namespace vorn::threads {

namespace {

ThreadObjImpl* impl(HostThreadObj* t) { return reinterpret_cast<ThreadObjImpl*>(t); }

void* registerAbort(HostThreadObj* t, HostAbortHandler handler, void* arg) {
  if (handler == nullptr) return nullptr;
  ThreadObjImpl* obj = impl(t);
  std::lock_guard<std::mutex> lock(obj->mutex);
  obj->handlers.push_back(std::make_unique<AbortRegistration>(AbortRegistration{handler, arg}));
  return obj->handlers.back().get();
}

int32_t unregisterAbort(HostThreadObj* t, void* registration) {
  ThreadObjImpl* obj = impl(t);
  std::lock_guard<std::mutex> lock(obj->mutex);
  for (auto it = obj->handlers.begin(); it != obj->handlers.end(); ++it) {
    if (it->get() == registration) {
      obj->handlers.erase(it);
      return 0;
    }
  }
  return kKifNotFound;
}

AbortRegistration activeHandler(ThreadObjImpl* obj) {
  std::lock_guard<std::mutex> lock(obj->mutex);
  return obj->handlers.empty() ? AbortRegistration{nullptr, nullptr} : *obj->handlers.back();
}

[[noreturn]] void jump(HostThreadObj*, HostRecoveryPoint* point, int32_t value) {
  uint64_t id = 0;
  std::memcpy(&id, point->hostPrivate, sizeof id);
  throw RecoveryJump{id, value};
}

// The injected worker abort of the test hooks: the first (or the k-th)
// recovery call on a module thread in the step behaves as if its body met a
// host abort.
bool injectAbort(ThreadObjImpl* obj) {
  const int32_t code = obj->owner->host().options().injectWorkerAbort;
  if (code == 0 || !obj->moduleThread || !ext::workerAbortDue()) return false;
  return !obj->owner->abortInjected.exchange(true);
}

int32_t recoveryCall(HostThreadObj* t, HostRecoveryPoint* point, HostRecoveryBody body, void* arg,
                     int32_t* result) {
  ThreadObjImpl* obj = impl(t);
  const uint64_t id = ++obj->pointSerial;
  std::memset(point->hostPrivate, 0, sizeof point->hostPrivate);
  std::memcpy(point->hostPrivate, &id, sizeof id);
  // A host abort: the registered handler records it and jumps back.
  auto aborted = [&](int32_t code) {
    obj->lastAbort.store(code);
    const AbortRegistration h = activeHandler(obj);
    if (h.handler != nullptr) h.handler(t, h.arg, code);
  };
  try {
    try {
      if (injectAbort(obj)) throw StepEnded{obj->owner->host().options().injectWorkerAbort};
      const int32_t r = body(arg);
      if (result) *result = r;
      return 0;
    } catch (const StepEnded& e) {
      aborted(e.code);
      throw;
    } catch (const RecoveryJump&) {
      throw;
    } catch (...) {
      // What the body threw itself is a host abort of its kind.
      const int32_t code = obj->owner->host().failed("the body of a recovery call", std::current_exception());
      aborted(code);
      throw StepEnded{code};
    }
  } catch (const RecoveryJump& j) {
    if (j.point != id) throw;
    return j.value == 0 ? 1 : j.value;
  }
}

int32_t waitEvents(HostThreadObj* t, int32_t count, void** events, int32_t* index, uint8_t flag, int32_t timeout) {
  return impl(t)->owner->waitEvents(count, events, index, flag != 0, timeout);
}

HostThreadObj* currentThread(HostKernelIface*) { return &services()->currentThread()->base; }

}  // namespace

void installThreadObjectTable(ThreadObjImpl* obj) {
  static void* table[threadentry::kCount];
  static std::once_flag once;
  std::call_once(once, [] {
    fillMissing(table, threadentry::kCount);
    table[threadentry::kUnregisterAbort] = VORN_SERVICE(ThreadUnregisterAbortFn, unregisterAbort);
    table[threadentry::kRegisterAbort] = VORN_SERVICE(ThreadRegisterAbortFn, registerAbort);
    table[threadentry::kJump] = VORN_SERVICE(ThreadJumpFn, jump);
    table[threadentry::kRecoveryCall] = VORN_SERVICE(ThreadRecoveryCallFn, recoveryCall);
    table[threadentry::kWaitEvents] = VORN_SERVICE(ThreadWaitEventsFn, waitEvents);
  });
  obj->base.entries = table;
}

void installThreadObjects(Host& h) {
  h.setKernelEntry(kifentry::kCurrentThread, VORN_SERVICE(KifCurrentThreadFn, currentThread));
}

}  // namespace vorn::threads
