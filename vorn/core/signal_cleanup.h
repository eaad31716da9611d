// Temporary files that must not outlive the process: on SIGINT or SIGTERM
// the handler removes every registered file and then lets the signal end the
// process as it would have. SIGXFSZ is ignored, so that a write beyond the
// file-size limit fails with EFBIG and is reported instead of killing us.
#pragma once
#include <string>

namespace vorn {

// Installs the handlers (once per process; later calls do nothing).
void installSignalCleanup();

// Registers a path for removal on a terminating signal; returns its slot,
// -1 when every slot is taken (the file is then only removed by its owner).
int registerTempPath(const std::string& path);
void unregisterTempPath(int slot);

// While one lives, a terminating signal waits for it to end before the
// handler removes anything: a commit of several renames is never cut in the
// middle by our own clean-up. Blocks the signals on this thread meanwhile.
class CleanupHold {
 public:
  CleanupHold();
  ~CleanupHold();
  CleanupHold(const CleanupHold&) = delete;
  CleanupHold& operator=(const CleanupHold&) = delete;

 private:
  bool outer_;
};

}  // namespace vorn
