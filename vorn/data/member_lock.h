// The advisory lock of a data set: an flock on `.<member>.csv.lock` beside
// its CSV file. A writer holds it exclusively while it puts the CSV file and
// its sidecar in place; a reader holds it shared while it reads the pair, so
// that it never sees one file of the new pair with one of the old. The lock
// file is never removed (removing it would let two holders lock different
// files).
#pragma once
#include <string>

namespace vorn {

class MemberLock {
 public:
  MemberLock() = default;
  ~MemberLock() { release(); }
  MemberLock(const MemberLock&) = delete;
  MemberLock& operator=(const MemberLock&) = delete;

  // Waits for the lock of the data set whose CSV file is csvPath. A writer
  // creates the lock file; a reader never creates a file, so where there is
  // none (a data set no writer of ours has put in place) it reads unlocked.
  // False with why when a lock file cannot be opened or locked.
  bool acquire(const std::string& csvPath, bool exclusive, std::string& why);
  void release();

 private:
  int fd_ = -1;
};

}  // namespace vorn
