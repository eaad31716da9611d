/*
 * Builds a file under a hidden temporary name beside its target, renames it over the target once
 * complete, and clears away temporaries whose process is gone. The order of calls is create,
 * write, finish, renameTo; discard drops the temporary at any point before the rename and also
 * runs from the destructor. TempFile keeps its first failure and refuses later writes, so a writer
 * may stream everything and learn the outcome from finish. The process id in each name is what
 * removeStaleTemps reads back.
 */
#include "vorn/core/temp_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "vorn/core/signal_cleanup.h"

namespace vorn {
namespace {

constexpr size_t kBufferBytes = size_t{256} << 10;
constexpr int kNameTries = 100;
constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t kRandomChars = 6;

std::atomic<bool> gCounted{false};
std::atomic<uint64_t> gCounter{0};

std::string randomPart() {
  std::string s(kRandomChars, '0');
  if (gCounted.load()) {
    std::string n = std::to_string(gCounter.fetch_add(1));
    // Pads the counter with zeros on the left: 42 keeps four of the six zeros and gives "000042".
    return s.substr(n.size() < s.size() ? n.size() : s.size()) + n;
  }
  unsigned char bytes[kRandomChars];
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    // No entropy source: O_EXCL still keeps the name ours, only less hidden.
    const uint64_t v = gCounter.fetch_add(1) ^ static_cast<uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ull;
    for (size_t i = 0; i < kRandomChars; ++i) bytes[i] = static_cast<unsigned char>(v >> (8 * i));
  }
  // The array's size counts its closing zero, hence the minus one: the divisor is 36, and a byte
  // of 37 picks 'b'.
  for (size_t i = 0; i < kRandomChars; ++i) s[i] = kAlphabet[bytes[i] % (sizeof kAlphabet - 1)];
  return s;
}

// "/data/out.txt" gives "/data/.out.txt.", and a bare "out.txt" gives "./.out.txt.". The root
// folder is dropped here because the slash is added anyway.
std::string tempPrefix(const std::string& target) {
  const std::string dir = folderOf(target);
  return (dir == "/" ? std::string() : dir) + "/." + fileNameOf(target) + ".";
}

// "<pid>.<random>.tmp": the pid, or -1 when the name is not one of ours.
long pidOfTempName(std::string_view rest) {
  const size_t dot = rest.find('.');
  if (dot == 0 || dot == std::string_view::npos) return -1;
  long pid = 0;
  for (size_t i = 0; i < dot; ++i) {
    if (rest[i] < '0' || rest[i] > '9' || pid > 1'000'000'000) return -1;
    pid = pid * 10 + (rest[i] - '0');
  }
  const std::string_view tail = rest.substr(dot + 1);
  // The rest must be exactly six characters and ".tmp": "812.k3x9qa.tmp" yields 812, while a
  // longer or shorter random part yields -1.
  if (tail.size() != kRandomChars + 4 || tail.substr(kRandomChars) != ".tmp") return -1;
  // strchr also finds the alphabet's closing zero, so a zero character is ruled out separately.
  for (size_t i = 0; i < kRandomChars; ++i)
    if (std::strchr(kAlphabet, tail[i]) == nullptr || tail[i] == '\0') return -1;
  return pid;
}

// Signal 0 delivers nothing and only tests whether the process exists; EPERM means that it does
// but belongs to another user.
bool processRuns(long pid) { return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM); }

}  // namespace

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string fileNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void setCountedTempNames(bool on) { gCounted = on; }

TempFile::~TempFile() { discard(); }

// The link is not registered for removal on a signal, and the caller has to remove it. link never
// replaces an existing name, so a taken one only leads to another draw; any other error ends the
// attempts.
bool linkAside(const std::string& target, std::string& aside) {
  const std::string prefix = tempPrefix(target) + std::to_string(::getpid()) + ".";
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    const std::string path = prefix + randomPart() + ".tmp";
    if (::link(target.c_str(), path.c_str()) == 0) {
      aside = path;
      return true;
    }
    if (errno != EEXIST) break;
  }
  aside.clear();
  return false;
}

bool TempFile::create(const std::string& target, std::string& why) {
  // Drops a temporary left from an earlier use, so that one object can serve several files in
  // turn.
  discard();
  const std::string prefix = tempPrefix(target) + std::to_string(::getpid()) + ".";
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    const std::string path = prefix + randomPart() + ".tmp";
    // O_CLOEXEC keeps a program started by exec from inheriting the descriptor, which would hold
    // the lock after we are gone.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      why = "cannot create " + path + ": " + std::strerror(errno);
      return false;
    }
    // Held while we live: what tells a later run that this file is in use.
    ::flock(fd, LOCK_EX);
    fd_ = fd;
    path_ = path;
    slot_ = registerTempPath(path_);
    buf_.clear();
    buf_.reserve(kBufferBytes);
    bytes_ = 0;
    error_ = 0;
    return true;
  }
  why = "cannot create a temporary file beside " + target + ": every name tried exists";
  return false;
}

bool TempFile::fail(const char* what) {
  if (error_ == 0) {
    // error_ must not stay 0 after a failure, since 0 means that nothing failed; EIO stands in
    // when errno says nothing.
    error_ = errno != 0 ? errno : EIO;
    failedStep_ = what;
  }
  return false;
}

// One write call may take only part of the buffer, so done advances by what was taken and the loop
// sends the rest. The buffer ends up empty on failure too.
bool TempFile::flushBuffer() {
  size_t done = 0;
  while (done < buf_.size()) {
    const ssize_t r = ::write(fd_, buf_.data() + done, buf_.size() - done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      if (r == 0) errno = EIO;
      buf_.clear();
      return fail("writing");
    }
    done += static_cast<size_t>(r);
  }
  buf_.clear();
  return true;
}

bool TempFile::write(std::string_view bytes) {
  if (error_ != 0 || fd_ < 0) return false;
  buf_.append(bytes);
  bytes_ += bytes.size();
  if (buf_.size() >= kBufferBytes) return flushBuffer();
  return true;
}

bool TempFile::finish(std::string& why) {
  if (fd_ >= 0) {
    if (error_ == 0) flushBuffer();
    // The contents are synced before renameTo can run, so the target's name does not come to stand
    // for data that never reached the disk.
    if (error_ == 0 && ::fsync(fd_) != 0) fail("syncing");
    if (::close(fd_) != 0 && errno != EINTR) fail("closing");
    fd_ = -1;
  }
  if (error_ == 0) return true;
  why = error();
  return false;
}

std::string TempFile::error() const {
  return error_ == 0 ? std::string() : failedStep_ + " " + path_ + " failed: " + std::strerror(error_);
}

bool TempFile::renameTo(const std::string& target, std::string& why) {
  if (::rename(path_.c_str(), target.c_str()) != 0) {
    why = "cannot rename " + path_ + " to " + target + ": " + std::strerror(errno);
    return false;
  }
  // Clearing the slot and the path keeps a later discard from removing anything. When the rename
  // fails both stay set, and discard still removes the temporary.
  unregisterTempPath(slot_);
  slot_ = -1;
  path_.clear();
  return true;
}

void TempFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!path_.empty()) ::unlink(path_.c_str());
  path_.clear();
  // Unregistered only after the unlink, so that a signal in between still finds the file listed.
  // With every field reset, a second discard does nothing.
  unregisterTempPath(slot_);
  slot_ = -1;
}

// The stream has no buffer of its own, so single characters arrive here and strings in xsputn;
// TempFile does the buffering. An eof argument carries no character and counts as success.
TempFileBuf::int_type TempFileBuf::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char ch = traits_type::to_char_type(c);
  return file_.write(std::string_view(&ch, 1)) ? c : traits_type::eof();
}

std::streamsize TempFileBuf::xsputn(const char* s, std::streamsize n) {
  return file_.write(std::string_view(s, static_cast<size_t>(n))) ? n : 0;
}

bool writeFileWhole(const std::string& target, const std::function<void(std::ostream&)>& fill, std::string& why) {
  removeStaleTemps(target, [](const std::string&) {});
  TempFile f;
  if (!f.create(target, why)) return false;
  TempFileBuf buf(f);
  std::ostream os(&buf);
  fill(os);
  os.flush();
  // f remembers a failed write, so finish reports it whatever state the stream is in.
  if (!f.finish(why)) return false;
  return f.renameTo(target, why);
}

void removeStaleTemps(const std::string& target, const std::function<void(const std::string& path)>& removed) {
  const std::string dir = folderOf(target);
  const std::string prefix = "." + fileNameOf(target) + ".";
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name(e->d_name);
    if (name.substr(0, prefix.size()) != prefix) continue;
    const long pid = pidOfTempName(name.substr(prefix.size()));
    // Our own process runs, so its temporaries are passed over here.
    if (pid < 0 || processRuns(pid)) continue;
    const std::string path = (dir == "/" ? std::string() : dir) + "/" + std::string(name);
    // O_NONBLOCK keeps the open from waiting on a FIFO of that name, and O_NOFOLLOW makes it fail
    // on a symbolic link.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st{};
    // A lock that cannot be had at once means a writer still holds the file, even if its pid was
    // not found. The unlink happens while we hold the lock.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::unlink(path.c_str()) == 0)
      removed(path);
    ::close(fd);
  }
  ::closedir(d);
}

}  // namespace vorn
