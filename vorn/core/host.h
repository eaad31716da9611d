// Our host: one per process. It builds the HostCtx the module is given, fills
// the service vectors, and keeps the state of the current step.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "host/ctx.h"
#include "host/kernel.h"
#include "host/kernel_iface.h"
#include "vorn/core/host_string.h"
#include "vorn/core/options.h"
#include "vorn/core/service_entry.h"
#include "vorn/core/transcript.h"

namespace vorn {

class PoolImpl;

// Thrown by hostStepEnd once the termination handler has run; caught around
// procMain.
struct StepEnded : HostUnwind {
  explicit StepEnded(int32_t c) : code(c) {}
  int32_t code;
};

// The abort codes of a failure that no service reported itself.
inline constexpr int32_t kCodeOutOfMemory = 1016;
inline constexpr int32_t kCodeInternal = 9999;

class Host {
 public:
  explicit Host(HostOptions options = {});
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  HostCtx* ctx() { return &ctx_; }
  HostOptions& options() { return options_; }
  Transcript& transcript() { return transcript_; }
  HostProcRecord& procRecord() { return procRecord_; }

  // Fills entry `entry` of vector `vector`. The host's services register
  // themselves through this at construction.
  void setEntry(int vector, int entry, void* fn);
  void* entry(int vector, int entry) const;
  void setKernelEntry(int entry, void* fn);
  // Run when a step ends, whatever the path (joins threads, closes stores).
  void addStepEndHook(std::function<void()> hook) { stepEndHooks_.push_back(std::move(hook)); }

  // Step lifecycle.
  void beginStep(const std::string& name);
  // Runs body (which calls the module); returns the step's code.
  int32_t runStep(const std::function<void()>& body);
  void endStep(int32_t code);
  // The code of the step being ended, while the step-end hooks run.
  int32_t endingCode() const { return endingCode_; }
  [[noreturn]] void stepEnd(int32_t code);
  void setTermHandler(HostTermHandler h) { termHandler_ = h; }
  bool onStepThread() const;

  // The one place where an exception that escaped a service, a thread body
  // or the runner becomes a message: out of memory is abort 1016 with the
  // host's end-of-step message, anything else an internal error naming
  // `where` (abort 9999). Returns the code; safe on any thread.
  int32_t failed(const std::string& where, std::exception_ptr e);
  // A worker's failure, kept for the thread that joins the workers: the
  // first one counts. takeCarried returns it (0 when none) and clears it.
  void carry(int32_t code);
  int32_t takeCarried() { return carried_.exchange(0); }
  // A thread, thread pool or event could not be created in this step: an
  // end with 1012 then says that resources ran out.
  void noteResourceShortage() { resourceShortage_ = true; }
  // The output-row test hook: the k-th row of the step throws bad_alloc.
  bool failThisOutputRow();

  // Pools of the step: destroyed when the step ends, whatever the path.
  HostPool* createPool(int64_t initial, int64_t increment, uint32_t flags);
  void destroyPool(HostPool* pool);
  // The failable-request hook: a request with flags 0x2xxx of at least the
  // hook's size, from a pool of the step, is refused.
  bool failWorkAllocation(int64_t size, uint32_t flags) const {
    return options_.failWorkAllocMin > 0 && (flags & 0xF000u) == 0x2000u && size >= options_.failWorkAllocMin;
  }
  bool failThisAllocation();  // the fail-the-k-th-allocation test hook
  bool failThisStoreOpen();   // the fail-the-k-th-store-open test hook
  void releaseStepResources();

  // Log and messages.
  int32_t issue(int32_t catalog, int32_t number, std::span<const HostMsgArg> args);
  // While set, the place ("Line 3, column 9") that the procedure's own
  // errors and warnings are about: the statement parser sets it for the
  // token its action runs at, so that a semantic error names its line.
  void setMessagePlace(std::function<std::string()> place) { messagePlace_ = std::move(place); }
  void logLine(char severity, const std::string& text, int32_t catalog = -1, int32_t number = -1);
  void fpCondition(uint32_t code);

  // Called by services (stores, data set definitions, output) to keep objects
  // alive for the step.
  template <class T, class... A>
  T* keep(A&&... a) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto p = std::make_unique<Holder<T>>(std::forward<A>(a)...);
    T* raw = &p->value;
    kept_.push_back(std::move(p));
    return raw;
  }
  void clearKept();

  // The string objects handed to the module. One made while a BY group is
  // current lives until the next group starts (the module keeps none across
  // groups); any other for the rest of the step.
  HostString* keepString(std::string text);
  // A BY group starts (inGroup) or the walk over the groups ends: the
  // strings of the group before go.
  void startGroupStrings(bool inGroup);

  int32_t highestCode() const { return highestCode_; }
  // ERROR lines logged in this run so far.
  int64_t errorLines() const { return errorLines_.load(); }
  std::mutex& mutex() { return mutex_; }

 private:
  struct HolderBase {
    virtual ~HolderBase() = default;
  };
  template <class T>
  struct Holder : HolderBase {
    template <class... A>
    explicit Holder(A&&... a) : value(std::forward<A>(a)...) {}
    T value;
  };

  HostOptions options_;
  Transcript transcript_;
  HostCtx ctx_{};
  std::vector<std::vector<void*>> tables_;
  std::vector<HostEntryTable> vectorArray_;
  std::array<uint8_t, kHostVectorCount> used_{};
  HostSessionRecord sessionRecord_{};
  HostProcRecord procRecord_{};
  HostSession session_{};
  HostLocale locale_{};
  std::array<uint8_t, 256> upcase_{};
  HostKernelIface kernelIface_{};
  std::vector<void*> kernelEntries_;
  HostPool* runPools_[2] = {nullptr, nullptr};

  HostTermHandler termHandler_ = nullptr;
  std::vector<std::unique_ptr<PoolImpl>> pools_;
  int64_t allocationCount_ = 0;
  int64_t storeOpenCount_ = 0;
  int64_t outputRowCount_ = 0;
  std::vector<std::unique_ptr<HolderBase>> kept_;
  std::deque<HostString> stepStrings_;
  std::deque<HostString> groupStrings_;
  bool stringsInGroup_ = false;
  std::vector<uint32_t> fpReported_;
  int32_t highestCode_ = 0;
  std::atomic<bool> errorLogged_{false};  // an ERROR line was written in this step
  std::atomic<int32_t> carried_{0};
  std::atomic<bool> resourceShortage_{false};
  std::atomic<int64_t> errorLines_{0};
  std::mutex mutex_;
  bool inStep_ = false;
  int32_t endingCode_ = 0;
  std::vector<std::function<void()>> stepEndHooks_;
  std::function<std::string()> messagePlace_;
};

// The current host (services are plain functions and find it here).
Host& currentHost();
bool haveHost();

// Registration of each service family (one file each).
void registerKernelServices(Host& h);
void registerStringServices(Host& h);
void registerCoreServices(Host& h);
void registerOutputServices(Host& h);  // vorn/output
void registerThreadServices(Host& h);  // vorn/threads

}  // namespace vorn
