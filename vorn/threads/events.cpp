// Kernel events: manual reset, set with a status word, test, wait for any or
// all of several; the event-description and wait services of HostKernel.
#include <chrono>

#include "host/entries.h"
#include "host/events.h"
#include "host/threads.h"
#include "vorn/core/host.h"
#include "vorn/threads/services.h"
#include "vorn/core/service_entry.h"

namespace vorn::threads {

namespace {

EventImpl* impl(HostEvent* e) { return reinterpret_cast<EventImpl*>(e); }

void evRelease(HostEvent* e) {
  ThreadServices* s = impl(e)->owner;
  std::lock_guard<std::mutex> lock(s->mutex);
  s->events.erase(impl(e));
}
void evReset(HostEvent* e) { impl(e)->owner->resetEvent(impl(e)); }
void evSet(HostEvent* e, uint32_t status) { impl(e)->owner->setEvent(impl(e), status); }
int32_t evTest(HostEvent* e, uint32_t* status) {
  const bool set = impl(e)->state.load(std::memory_order_acquire);
  if (status) *status = impl(e)->status.load(std::memory_order_acquire);
  return set ? 1 : 0;
}

HostEntryTable eventTable() {
  static const HostEntryTable table = makeEntryTable(evententry::kCount, {
      {evententry::kRelease, VORN_SERVICE(EventReleaseFn, evRelease)},
      {evententry::kReset, VORN_SERVICE(EventResetFn, evReset)},
      {evententry::kSet, VORN_SERVICE(EventSetFn, evSet)},
      {evententry::kTest, VORN_SERVICE(EventTestFn, evTest)},
  });
  return table;
}

HostEvent* createEvent(HostKernelIface*, const HostEventDesc* desc, int64_t, int64_t) {
  ThreadServices* s = services();
  if (desc == nullptr || desc->kind != 0) return nullptr;
  if (s->failNth(s->eventCreates, s->host().options().failEventCreateAt)) {
    s->host().noteResourceShortage();
    return nullptr;
  }
  auto e = std::make_unique<EventImpl>();
  e->base.entries = eventTable();
  e->owner = s;
  EventImpl* raw = e.get();
  std::lock_guard<std::mutex> lock(s->mutex);
  s->events.emplace(raw, std::move(e));
  return &raw->base;
}

void eventDescInit(HostEventDesc* desc) { desc->kind = 0; }

int32_t eventWait(HostThreadObj*, int32_t count, uint8_t waitAll, HostEvent* const* events) {
  int32_t index = 0;
  return services()->waitEvents(count, reinterpret_cast<void* const*>(events), &index, waitAll != 0, -1);
}

}  // namespace

void ThreadServices::setEvent(EventImpl* e, uint32_t status) {
  {
    std::lock_guard<std::mutex> lock(waitMutex_);
    e->status.store(status, std::memory_order_release);
    e->state.store(true, std::memory_order_release);
  }
  // The event is not touched after this point: a poller that saw it set may release it.
  waitCv_.notify_all();
}

void ThreadServices::resetEvent(EventImpl* e) {
  std::lock_guard<std::mutex> lock(waitMutex_);
  e->state.store(false, std::memory_order_release);
  e->status.store(0, std::memory_order_release);
}

// Index of the first set event (any), 0 when all are set (all), else -1.
int32_t ThreadServices::waitEvents(int32_t count, void* const* events, int32_t* index, bool all, int32_t timeoutMs) {
  auto isSet = [&](int32_t k) { return impl(static_cast<HostEvent*>(events[k]))->state.load(std::memory_order_acquire); };
  auto ready = [&]() -> int32_t {
    if (all) {
      for (int32_t k = 0; k < count; ++k)
        if (!isSet(k)) return -1;
      return 0;
    }
    for (int32_t k = 0; k < count; ++k)
      if (isSet(k)) return k;
    return -1;
  };
  int32_t found = -1;
  if (count >= 1 && events != nullptr) {
    std::unique_lock<std::mutex> lock(waitMutex_);
    auto done = [&] { return (found = ready()) >= 0 || stepEnding_; };
    if (timeoutMs < 0)
      waitCv_.wait(lock, done);
    else
      waitCv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), done);
  }
  // The step's thread joins the workers here: a failure one of them carried
  // ends the step now, before anything uses what the failed work left.
  if (host_.onStepThread())
    if (const int32_t code = host_.takeCarried(); code != 0) host_.stepEnd(code);
  if (found < 0) {
    if (index) *index = count;
    return kKifWaitFailed;
  }
  if (index) *index = found;
  return 0;
}

void installEvents(Host& h) {
  h.setKernelEntry(kifentry::kCreateEvent, VORN_SERVICE(KifCreateEventFn, createEvent));
  h.setEntry(HostKernel, hostentry::kKernEventDescInit, VORN_SERVICE(HostEventDescInitFn, eventDescInit));
  h.setEntry(HostKernel, hostentry::kKernEventWait, VORN_SERVICE(HostEventWaitFn, eventWait));
}

}  // namespace vorn::threads
