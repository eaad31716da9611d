// Utility stores of HostUtilFiles: byte streams that live for the run, kept
// in memory and spilled to a temporary file past a size threshold.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/ctx.h"
#include "host/entries.h"

struct HostStore;

// Attribute block of hostStoreOpen: 0xF0 bytes, zero but for the mode word.
struct HostStoreAttr {
  uint8_t reserved0[0x50];
  uint32_t mode;  // 0x50: 0x80000008 for a store of 8-byte aligned records
  uint8_t reserved1[0xF0 - 0x54];
};
static_assert(offsetof(HostStoreAttr, mode) == 0x50);
static_assert(sizeof(HostStoreAttr) == 0xF0);

inline constexpr uint32_t kStoreModeRecords = 0x80000008u;

// Store positions: a byte position >= 0, or -2.0 to empty the store.
inline constexpr double kStoreTruncate = -2.0;

using HostStoreOpenFn = int32_t(const HostStoreAttr* attr, HostStore** slot);
using HostStoreSeekFn = int32_t(HostStore* store, double position);
using HostStoreReadFn = int32_t(HostStore* store, void* buffer, int64_t bytes);
using HostStoreWriteFn = int32_t(HostStore* store, const void* buffer, int64_t bytes);
using HostStoreRewindFn = int32_t(HostStore* store, int32_t mode);
using HostStoreCloseFn = int32_t(HostStore* store, int32_t discard);

// 0 on success, *slot the new store.
inline int32_t hostStoreOpen(const HostStoreAttr* attr, HostStore** slot) {
  return zhostcall<HostStoreOpenFn>(HostUtilFiles, hostentry::kUtilStoreOpen, attr, slot);
}
inline int32_t hostStoreSeek(HostStore* store, double position) {
  return zhostcall<HostStoreSeekFn>(HostUtilFiles, hostentry::kUtilStoreSeek, store, position);
}
// 0 when all bytes were read.
inline int32_t hostStoreRead(HostStore* store, void* buffer, int64_t bytes) {
  return zhostcall<HostStoreReadFn>(HostUtilFiles, hostentry::kUtilStoreRead, store, buffer, bytes);
}
// 0 when all bytes were written.
inline int32_t hostStoreWrite(HostStore* store, const void* buffer, int64_t bytes) {
  return zhostcall<HostStoreWriteFn>(HostUtilFiles, hostentry::kUtilStoreWrite, store, buffer, bytes);
}
inline int32_t hostStoreRewind(HostStore* store, int32_t mode) {
  return zhostcall<HostStoreRewindFn>(HostUtilFiles, hostentry::kUtilStoreRewind, store, mode);
}
// discard 1 throws the contents away.
inline int32_t hostStoreClose(HostStore* store, int32_t discard) {
  return zhostcall<HostStoreCloseFn>(HostUtilFiles, hostentry::kUtilStoreClose, store, discard);
}
