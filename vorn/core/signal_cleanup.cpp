#include "vorn/core/signal_cleanup.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace vorn {
namespace {

constexpr int kSlots = 64;
constexpr size_t kPathBytes = 4096;

// A slot's path is written only while `armed` is false; the handler reads
// armed slots only. Changes happen inside a CleanupHold, which the handler
// waits out, so it never reads a path that is being rewritten.
struct Slot {
  std::atomic<bool> armed{false};
  char path[kPathBytes];
};
Slot gSlots[kSlots];
std::mutex gSlotsMutex;

std::atomic<int> gHolds{0};            // CleanupHolds alive, over all threads
std::atomic<bool> gTerminating{false};  // a handler has begun
thread_local int tDepth = 0;
thread_local sigset_t tMaskBefore;  // this thread's mask before its outermost hold

const int kSignals[] = {SIGINT, SIGTERM};

void onTerminate(int sig) {
  gTerminating.store(true);
  while (gHolds.load() > 0) {
  }
  for (Slot& s : gSlots)
    if (s.armed.load()) ::unlink(s.path);
  // SA_RESETHAND restored the default action: the signal ends the process.
  ::raise(sig);
}


}  // namespace

void installSignalCleanup() {
  static std::once_flag once;
  std::call_once(once, [] {
    ::signal(SIGXFSZ, SIG_IGN);
    for (int s : kSignals) {
      struct sigaction old{};
      sigaction(s, nullptr, &old);
      if (old.sa_handler == SIG_IGN) continue;  // ignored by whoever started us: keep it so
      struct sigaction sa{};
      sa.sa_handler = &onTerminate;
      sigemptyset(&sa.sa_mask);
      sa.sa_flags = SA_RESETHAND | SA_NODEFER;
      sigaction(s, &sa, nullptr);
    }
  });
}

CleanupHold::CleanupHold() : outer_(tDepth++ == 0) {
  if (!outer_) return;
  sigset_t set;
  sigemptyset(&set);
  for (int s : kSignals) sigaddset(&set, s);
  pthread_sigmask(SIG_BLOCK, &set, &tMaskBefore);
  gHolds.fetch_add(1);
  if (gTerminating.load()) {
    // A handler on another thread is removing the files: let it finish and
    // end the process.
    gHolds.fetch_sub(1);
    for (;;) ::pause();
  }
}

CleanupHold::~CleanupHold() {
  --tDepth;
  if (!outer_) return;
  gHolds.fetch_sub(1);
  pthread_sigmask(SIG_SETMASK, &tMaskBefore, nullptr);
}

int registerTempPath(const std::string& path) {
  if (path.size() >= kPathBytes) return -1;
  CleanupHold hold;
  std::lock_guard<std::mutex> lock(gSlotsMutex);
  for (int k = 0; k < kSlots; ++k) {
    Slot& s = gSlots[k];
    if (s.armed.load()) continue;
    std::memcpy(s.path, path.c_str(), path.size() + 1);
    s.armed.store(true);
    return k;
  }
  return -1;
}

void unregisterTempPath(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  CleanupHold hold;
  std::lock_guard<std::mutex> lock(gSlotsMutex);
  gSlots[slot].armed.store(false);
}

}  // namespace vorn
