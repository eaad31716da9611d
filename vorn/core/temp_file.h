// Files written whole or not at all: the bytes go to a temporary beside the
// target, `.<name>.<pid>.<random>.tmp`, created with O_EXCL|O_NOFOLLOW (a
// name that exists, a planted link included, is never opened: another name
// is drawn), and the target is replaced by rename once every write, the
// flush, fsync and close have succeeded. The writer holds an flock on its
// temporary while it lives; the temporary is registered for removal on
// SIGINT/SIGTERM (vorn/core/signal_cleanup.h).
#pragma once
#include <cstdint>
#include <functional>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace vorn {

class TempFile {
 public:
  TempFile() = default;
  ~TempFile();  // a temporary not renamed into place is removed
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  // Creates the temporary of `target` in target's folder. False with why.
  bool create(const std::string& target, std::string& why);
  // Buffered; false from the first failed write on (the bytes are then lost).
  bool write(std::string_view bytes);
  // Flushes, syncs and closes. False with why, naming the step that failed.
  bool finish(std::string& why);
  // Puts the finished temporary in place of target.
  bool renameTo(const std::string& target, std::string& why);
  void discard();

  bool isOpen() const { return fd_ >= 0; }
  bool failed() const { return error_ != 0; }
  // What failed first ("writing PATH failed: File too large"), "" for nothing.
  std::string error() const;
  const std::string& path() const { return path_; }
  // Bytes accepted by write().
  uint64_t bytes() const { return bytes_; }

 private:
  bool flushBuffer();
  bool fail(const char* what);

  int fd_ = -1;
  int slot_ = -1;
  std::string path_;
  std::string buf_;
  uint64_t bytes_ = 0;
  int error_ = 0;               // errno of the first failure
  std::string failedStep_;      // "writing", "syncing", "closing"
};

// An ostream over a TempFile (for writers that produce a stream).
class TempFileBuf : public std::streambuf {
 public:
  explicit TempFileBuf(TempFile& f) : file_(f) {}

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;

 private:
  TempFile& file_;
};

// Writes target through a temporary: fill writes the content. False with
// why when anything failed; target is then as it was.
bool writeFileWhole(const std::string& target, const std::function<void(std::ostream&)>& fill, std::string& why);

// Removes the temporaries of `target` left by a process that ended without
// cleaning up: one whose flock can be taken and whose pid is not a running
// process. `removed` is told each one.
void removeStaleTemps(const std::string& target, const std::function<void(const std::string& path)>& removed);

// Makes a second name for the file target (a hard link, named as a
// temporary of target is), so that target can be put back after it was
// replaced. False when the folder cannot hold one.
bool linkAside(const std::string& target, std::string& aside);

// The folder of a path ("." for a bare name) and its last component.
std::string folderOf(const std::string& path);
std::string fileNameOf(const std::string& path);

// Test hook: the random part of temporary names is a counter from 0, so a
// test can plant something at the names a writer will try.
void setCountedTempNames(bool on);

}  // namespace vorn
