/*
 * Collects bytes in an unnamed temporary file and later streams them in order to another spool, an
 * ostream or a target path. Copying rewinds, reads in 64 KiB pieces and returns to the end, so
 * that later writes append again. After a short write the spool refuses further bytes and copies
 * until clear starts a new file.
 */
#include "vorn/core/spool.h"

#include "vorn/core/temp_file.h"

namespace vorn {

Spool::Spool() : file_(std::tmpfile()) {}

Spool::~Spool() {
  if (file_) std::fclose(file_);
}

void Spool::write(std::string_view bytes) {
  if (!file_ || failed_) return;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) failed_ = true;
}

template <class Put>
bool Spool::copy(Put put) {
  // Flushing first brings out a write error that stdio's buffer still hides, before anything is
  // copied.
  if (!ok() || std::fflush(file_) != 0 || std::ferror(file_)) return false;
  std::rewind(file_);
  char buf[1 << 16];
  bool taken = true;
  // put stands left of &&, so it gets every piece even after it has refused one.
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, file_)) > 0;) taken = put(std::string_view(buf, n)) && taken;
  const bool read = !std::ferror(file_);
  std::fseek(file_, 0, SEEK_END);
  return read && taken;
}

bool Spool::copyTo(Spool& out) {
  return copy([&](std::string_view s) {
    out.write(s);
    return out.ok();
  });
}

bool Spool::copyTo(std::ostream& out) {
  return copy([&](std::string_view s) {
    out.write(s.data(), static_cast<std::streamsize>(s.size()));
    return static_cast<bool>(out);
  });
}

void Spool::clear() {
  if (file_) std::fclose(file_);
  file_ = std::tmpfile();
  failed_ = false;
}

bool putInPlace(Spool& body, const std::string& path, std::string& why) {
  removeStaleTemps(path, [](const std::string&) {});
  TempFile out;
  if (!out.create(path, why)) return false;
  TempFileBuf buf(out);
  std::ostream os(&buf);
  const bool copied = body.copyTo(os) && os.flush();
  if (!out.finish(why)) return false;  // names a failed write of the file itself
  if (!copied) {
    why = "the temporary copy of " + path + " could not be read back";
    out.discard();
    return false;
  }
  return out.renameTo(path, why);
}

}  // namespace vorn
