/*
 * Keeps byte streams with one position shared by reads and writes, in a vector until a write would
 * end past the threshold, then in a temporary file. The service functions look each handle up in
 * gOpen before using it, so a handle whose store has been closed gets an error code. openStore
 * adds to that set and close removes from it, both under gMutex, which does not cover a store's
 * own contents. In a spilled store, write and read first call place, which seeks when the position
 * or the kind of access has changed.
 */
#include "vorn/data/stores.h"

#include <cstring>
#include <mutex>
#include <set>

#include <unistd.h>

#include "vorn/core/host.h"
#include "vorn/data/access_services.h"
#include "vorn/core/service_entry.h"

namespace vorn {
namespace {

std::mutex gMutex;
std::set<UtilStore*> gOpen;
// 67,108,864 bytes; write compares with a strict greater-than, so a store that ends exactly there
// stays in memory.
int64_t gThreshold = 64 << 20;

}  // namespace

void setStoreSpillThreshold(int64_t bytes) { gThreshold = bytes; }
int64_t storeSpillThreshold() { return gThreshold; }

UtilStore::~UtilStore() { close(true); }

// The passes read a store sequentially in blocks of a few kilobytes: a large
// buffer and no seek between consecutive blocks keep that from costing two
// system calls a block.
constexpr size_t kFileBuffer = 1 << 20;

bool UtilStore::spill() {
  file_ = std::tmpfile();
  if (file_ == nullptr) return false;
  // setvbuf has to precede the first transfer on the stream; given a null buffer, the library
  // allocates the space itself.
  std::setvbuf(file_, nullptr, _IOFBF, kFileBuffer);
  if (size_ > 0 && std::fwrite(mem_.data(), 1, static_cast<size_t>(size_), file_) != static_cast<size_t>(size_))
    return false;
  // The copy leaves the file at its end in write mode, so an append that follows passes place
  // without a seek.
  filePos_ = size_;
  fileWriting_ = true;
  // Swapping with an empty vector gives the capacity back, which clear() need not do.
  std::vector<uint8_t>().swap(mem_);
  return true;
}

bool UtilStore::place(bool writing) {
  if (filePos_ == pos_ && fileWriting_ == writing) return true;
  if (fseeko(file_, pos_, SEEK_SET) != 0) {
    // pos_ is never negative, so -1 matches no position and forces the next access to seek again.
    filePos_ = -1;
    return false;
  }
  filePos_ = pos_;
  fileWriting_ = writing;
  return true;
}

int32_t UtilStore::write(const void* data, int64_t bytes) {
  if (!open_ || bytes < 0) return 1;
  if (bytes == 0) return 0;
  const int64_t end = pos_ + bytes;
  // The end of the write decides, before any byte is stored: under the default threshold, 8 bytes
  // at 67,108,860 would end at 67,108,868, so the contents move first and the 8 bytes go to the
  // file. From then on the store stays on file until it is closed, even if truncated.
  if (file_ == nullptr && end > gThreshold && !spill()) return 2;
  if (file_ != nullptr) {
    if (!place(true)) return 2;
    if (std::fwrite(data, 1, static_cast<size_t>(bytes), file_) != static_cast<size_t>(bytes)) {
      filePos_ = -1;
      return 2;
    }
    filePos_ = end;
  } else {
    if (static_cast<int64_t>(mem_.size()) < end) mem_.resize(static_cast<size_t>(end));
    std::memcpy(mem_.data() + pos_, data, static_cast<size_t>(bytes));
  }
  pos_ = end;
  // Overwriting inside the contents leaves the size alone: 20 bytes at position 40 of 100 move
  // pos_ to 60 and keep size_ at 100.
  if (end > size_) size_ = end;
  return 0;
}

int32_t UtilStore::read(void* data, int64_t bytes) {
  if (!open_ || bytes < 0) return 1;
  // A short read still delivers what there is: with 10 bytes left and 16 asked for, 10 are copied,
  // pos_ reaches the end and the result is 1.
  const int64_t have = size_ - pos_ < bytes ? size_ - pos_ : bytes;
  if (have > 0) {
    if (file_ != nullptr) {
      if (!place(false)) return 2;
      if (std::fread(data, 1, static_cast<size_t>(have), file_) != static_cast<size_t>(have)) {
        filePos_ = -1;
        return 2;
      }
      filePos_ = pos_ + have;
    } else {
      std::memcpy(data, mem_.data() + pos_, static_cast<size_t>(have));
    }
    pos_ += have;
  }
  return have == bytes ? 0 : 1;
}

int32_t UtilStore::seek(double position) {
  if (!open_) return 1;
  if (position == kStoreTruncate) {
    size_ = 0;
    pos_ = 0;
    mem_.clear();
    // The stream still stands at its old offset, so the next transfer has to seek to the new
    // start.
    filePos_ = -1;
    // Buffered bytes go out before the cut; flushed after it, they would make the file grow again.
    if (file_ != nullptr && (std::fflush(file_) != 0 || ftruncate(fileno(file_), 0) != 0)) return 2;
    return 0;
  }
  // The negated test also rejects NaN, for which every ordered comparison is false. A position
  // equal to size_ is allowed, since that is where an append starts.
  if (!(position >= 0) || position > static_cast<double>(size_)) return 1;
  pos_ = static_cast<int64_t>(position);
  return 0;
}

int32_t UtilStore::rewind() {
  if (!open_) return 1;
  pos_ = 0;
  return 0;
}

// A second call returns 1 and changes nothing, so the destructor can follow an explicit close.
int32_t UtilStore::close(bool) {
  // A store never outlives its step, so closing always discards the contents.
  if (!open_) return 1;
  open_ = false;
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  std::vector<uint8_t>().swap(mem_);
  size_ = pos_ = 0;
  std::lock_guard<std::mutex> lock(gMutex);
  gOpen.erase(this);
  return 0;
}

// The cast pointer is only compared with the addresses in gOpen, not read through, so a handle
// that is not open gives null.
UtilStore* storeFromHandle(HostStore* handle) {
  auto* s = reinterpret_cast<UtilStore*>(handle);
  std::lock_guard<std::mutex> lock(gMutex);
  return gOpen.count(s) ? s : nullptr;
}

UtilStore* openStore() {
  Host& h = currentHost();
  if (h.failThisStoreOpen()) return nullptr;
  UtilStore* s = h.keep<UtilStore>();
  std::lock_guard<std::mutex> lock(gMutex);
  gOpen.insert(s);
  return s;
}

namespace {

int32_t storeOpen(const HostStoreAttr*, HostStore** slot) {
  if (slot == nullptr) return 1;
  UtilStore* s = openStore();
  *slot = s ? s->handle() : nullptr;
  return s ? 0 : 1;
}
int32_t storeSeek(HostStore* st, double position) {
  UtilStore* s = storeFromHandle(st);
  return s ? s->seek(position) : 1;
}
int32_t storeRead(HostStore* st, void* buffer, int64_t bytes) {
  UtilStore* s = storeFromHandle(st);
  return s ? s->read(buffer, bytes) : 1;
}
int32_t storeWrite(HostStore* st, const void* buffer, int64_t bytes) {
  UtilStore* s = storeFromHandle(st);
  return s ? s->write(buffer, bytes) : 1;
}
int32_t storeRewind(HostStore* st, int32_t) {
  UtilStore* s = storeFromHandle(st);
  return s ? s->rewind() : 1;
}
int32_t storeClose(HostStore* st, int32_t discard) {
  UtilStore* s = storeFromHandle(st);
  return s ? s->close(discard != 0) : 1;
}

}  // namespace

void registerStoreServices(Host& h) {
  h.setEntry(HostUtilFiles, hostentry::kUtilStoreOpen, VORN_SERVICE(HostStoreOpenFn, storeOpen));
  h.setEntry(HostUtilFiles, hostentry::kUtilStoreSeek, VORN_SERVICE(HostStoreSeekFn, storeSeek));
  h.setEntry(HostUtilFiles, hostentry::kUtilStoreRead, VORN_SERVICE(HostStoreReadFn, storeRead));
  h.setEntry(HostUtilFiles, hostentry::kUtilStoreWrite, VORN_SERVICE(HostStoreWriteFn, storeWrite));
  h.setEntry(HostUtilFiles, hostentry::kUtilStoreRewind, VORN_SERVICE(HostStoreRewindFn, storeRewind));
  h.setEntry(HostUtilFiles, hostentry::kUtilStoreClose, VORN_SERVICE(HostStoreCloseFn, storeClose));
}

}  // namespace vorn
