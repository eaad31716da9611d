/*
 * Opens the lock file beside a CSV file and keeps an flock on its descriptor, which is the
 * object's only state, until release closes it.
 */
#include "vorn/data/member_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "vorn/core/temp_file.h"

namespace vorn {

bool MemberLock::acquire(const std::string& csvPath, bool exclusive, std::string& why) {
  // flock treats two opens of one file as separate holders, so an object that kept its old lock
  // could wait for itself here.
  release();
  const std::string dir = folderOf(csvPath);
  const std::string path = (dir == "/" ? std::string() : dir) + "/." + fileNameOf(csvPath) + ".lock";
  const int fd = exclusive ? ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666)
                           : ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && !exclusive && errno == ENOENT) return true;
  if (fd < 0) {
    why = "cannot open the lock file " + path + ": " + std::strerror(errno);
    return false;
  }
  while (::flock(fd, exclusive ? LOCK_EX : LOCK_SH) != 0) {
    // A signal may interrupt the wait; it is simply resumed.
    if (errno == EINTR) continue;
    why = "cannot lock " + path + ": " + std::strerror(errno);
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

void MemberLock::release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace vorn
