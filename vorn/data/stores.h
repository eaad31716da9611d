// Utility stores: byte streams of a step, in memory until they grow past a
// threshold, then in a temporary file.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

#include "host/stores.h"

namespace vorn {

class UtilStore {
 public:
  UtilStore() = default;
  ~UtilStore();
  UtilStore(const UtilStore&) = delete;
  UtilStore& operator=(const UtilStore&) = delete;

  // All return 0 on success.
  int32_t write(const void* data, int64_t bytes);
  int32_t read(void* data, int64_t bytes);  // nonzero when fewer bytes remain
  int32_t seek(double position);            // byte position, or kStoreTruncate
  int32_t rewind();
  int32_t close(bool discard);

  bool isOpen() const { return open_; }
  bool spilled() const { return file_ != nullptr; }
  int64_t size() const { return size_; }

  HostStore* handle() { return reinterpret_cast<HostStore*>(this); }

 private:
  bool spill();
  // Moves the file to pos_ unless it is there already for the same kind of
  // access (a read after a write, or the reverse, needs the seek).
  bool place(bool writing);

  std::vector<uint8_t> mem_;
  std::FILE* file_ = nullptr;
  int64_t pos_ = 0;
  int64_t filePos_ = -1;  // where the file stands, -1 when unknown
  bool fileWriting_ = false;
  int64_t size_ = 0;
  bool open_ = true;
};

// The step's open store behind a handle, or null.
UtilStore* storeFromHandle(HostStore* handle);
// Opens a new store for the step; null when the open fails.
UtilStore* openStore();

}  // namespace vorn
