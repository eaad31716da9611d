// Our host's kernel objects for the module's threads: events, thread handles
// and thread objects, kernel memory pools, extensions and the qvepdl thread
// pool. One ThreadServices per Host; every object it hands out is freed, and
// every thread it started is joined, when a step ends.
#pragma once
#include <initializer_list>
#include <utility>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "host/kernel_pools.h"
#include "host/thread_pool.h"
#include "host/threads.h"
#include "vorn/core/service_entry.h"

namespace vorn {
class Host;
}

namespace vorn::threads {

class ThreadServices;

struct EventImpl {
  HostEvent base;  // first: the module sees a HostEvent*
  ThreadServices* owner;
  std::atomic<bool> state{false};
  std::atomic<uint32_t> status{0};
};

struct AbortRegistration {
  HostAbortHandler handler;
  void* arg;
};

// A thread object: abort-handler registrations, recovery points and waits.
struct ThreadObjImpl {
  HostThreadObj base;  // first
  ThreadServices* owner;
  bool moduleThread = false;  // started for the module (not the procedure's thread)
  std::mutex mutex;
  std::vector<std::unique_ptr<AbortRegistration>> handlers;  // the last one is active
  uint64_t pointSerial = 0;
  std::atomic<int32_t> lastAbort{0};  // code of the last host abort on this thread
};

struct ThreadImpl {
  HostThread base;  // first: the thread handle
  ThreadObjImpl obj;
  HostThreadRoutine routine = nullptr;
  void* arg = nullptr;
  HostEvent* exitEvent = nullptr;
  std::thread thread;
  std::atomic<bool> finished{false};
};

struct KernelPoolImpl {
  HostKernelPool base;  // first
  ThreadServices* owner;
  std::u16string name;
  std::mutex mutex;
  std::unordered_map<void*, int64_t> blocks;
  ~KernelPoolImpl();
};

struct ExtensionImpl {
  HostExtension base;  // first
  ThreadServices* owner;
  std::u16string name;
};

struct PuddleImpl {
  HostPuddle base;  // first
  ThreadServices* owner;
  PuddleWorkerFn* worker = nullptr;
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<void*> queue;
  int64_t queued = 0;
  int64_t done = 0;
  std::vector<EventImpl*> armed;  // set when done reaches queued
  bool stopping = false;
  bool joined = false;
  std::vector<std::unique_ptr<ThreadObjImpl>> objects;
  std::vector<std::thread> threads;
  void shutdown();
  ~PuddleImpl();
};

// Thrown by a thread object's jump; caught by the recovery call that made the point.
struct RecoveryJump : HostUnwind {
  RecoveryJump(uint64_t p, int32_t v) : point(p), value(v) {}
  uint64_t point;
  int32_t value;
};

class ThreadServices {
 public:
  explicit ThreadServices(Host& host);
  ~ThreadServices();
  ThreadServices(const ThreadServices&) = delete;
  ThreadServices& operator=(const ThreadServices&) = delete;

  Host& host() { return host_; }
  uint64_t generation() const { return generation_; }

  // Ends the step for the module's threads: wakes every wait, shuts every pool
  // down, joins every thread, frees every object.
  void stepEnded();

  // Waits (events.cpp).
  int32_t waitEvents(int32_t count, void* const* events, int32_t* index, bool all, int32_t timeoutMs);
  void setEvent(EventImpl* e, uint32_t status);
  void resetEvent(EventImpl* e);

  // Counters of the k-th-occurrence test hooks; true when this one fails.
  bool failNth(std::atomic<int64_t>& counter, int64_t k) { return k > 0 && ++counter == k; }

  // The calling thread's object (made on first use for threads not ours).
  ThreadObjImpl* currentThread();
  static void setCurrentThread(ThreadObjImpl* obj);
  void initThreadObj(ThreadObjImpl* obj, bool moduleThread);
  // Runs body on a thread we started: the trampoline's outer catch. What
  // the body throws ends it and is carried to the thread that joins it.
  void runTrampoline(ThreadObjImpl* obj, const std::function<void()>& body);
  // The code of the exception being handled on a thread of ours (a host
  // abort's own, or the failure's numbered message), carried to the step's
  // thread.
  int32_t carryCurrentException(const char* where);

  // A new object of the extension registered under name, or null.
  HostExtension* loadExtension(const std::u16string& name);

  std::mutex mutex;  // guards the registries below
  std::unordered_map<EventImpl*, std::unique_ptr<EventImpl>> events;
  std::unordered_map<ThreadImpl*, std::unique_ptr<ThreadImpl>> threads;
  std::unordered_map<KernelPoolImpl*, std::unique_ptr<KernelPoolImpl>> kernelPools;
  std::unordered_map<ExtensionImpl*, std::unique_ptr<ExtensionImpl>> extensions;
  std::unordered_map<PuddleImpl*, std::unique_ptr<PuddleImpl>> puddles;
  std::vector<std::unique_ptr<ThreadObjImpl>> foreignObjects;  // threads not started by us

  std::atomic<int64_t> eventCreates{0};
  std::atomic<int64_t> threadCreates{0};
  std::atomic<int64_t> enqueues{0};
  std::atomic<bool> abortInjected{false};

 private:
  Host& host_;
  uint64_t generation_;
  std::mutex waitMutex_;
  std::condition_variable waitCv_;
  bool stepEnding_ = false;
};

// The services of the current host (null when none).
ThreadServices* services();

// Entry installers, one per file.
void installEvents(Host& h);
void installThreadObjects(Host& h);
void installThreads(Host& h);
void installKernelPools(Host& h);
void installExtensions(Host& h);
void installPuddle();
void installProperties(Host& h);

// Points a thread object at the thread-object entry table.
void installThreadObjectTable(ThreadObjImpl* obj);

// Fills an entry table of n slots with the missing-entry stub.
void fillMissing(void** table, int n);
// A process-lived entry table of n slots: the given entries, the
// missing-entry stub in every other slot.
HostEntryTable makeEntryTable(int n, std::initializer_list<std::pair<int, void*>> entries);
// Extensions by name, for every host of the process: each brings its own entry
// table, whose slot 2 must be extensionReleaseEntry().
void registerExtension(const std::u16string& name, HostEntryTable table);
void* extensionReleaseEntry();

}  // namespace vorn::threads

namespace vorn {
void registerThreadServices(Host& h);
}
