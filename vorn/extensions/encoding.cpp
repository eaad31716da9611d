// The encoding service and its transcoders (session bytes <-> 16-bit text),
// the session encoding, and the memory figure of the kernel vector.
#include <unistd.h>

#include "host/encoding.h"
#include "host/entries.h"
#include "host/formats.h"
#include "host/session.h"
#include "vorn/core/host.h"
#include "vorn/extensions/extensions.h"
#include "vorn/threads/services.h"
#include "vorn/core/service_entry.h"

namespace vorn::ext {

namespace {

// The direction is the only state: makeTranscoder checks the encoding asked for but does not store
// it, so both known encodings run the same conversion.
struct Transcoder : Object {
  Face<HostTranscoder, Transcoder> face;
  bool toWide = false;
};

Transcoder* impl(HostTranscoder* t) { return selfOf<Transcoder>(t); }

void tcReleaseEntry(HostTranscoder* t) { release(impl(t)); }

// Single-byte text is Latin-1: each byte is one 16-bit unit; a unit above
// 0xFF has no byte and becomes '?'. A target too small takes what fits.
int32_t tcRunEntry(HostTranscoder* t, const void* source, int32_t units, void* target, int32_t capacity,
                   int32_t* produced) {
  // Zeroed first so that a failed call reports no output.
  if (produced) *produced = 0;
  // Null pointers are accepted when units is 0, since nothing is then read or written.
  if (units < 0 || capacity < 0 || (units > 0 && (source == nullptr || target == nullptr))) return kFmtFailed;
  // Both counts are in units, not bytes, so a wide target needs 2 * capacity bytes. With units 10
  // and capacity 4, four units are converted, produced is 4 and the result is kFmtTruncated.
  const int32_t n = units < capacity ? units : capacity;
  if (impl(t)->toWide) {
    const auto* s = static_cast<const unsigned char*>(source);
    auto* d = static_cast<char16_t*>(target);
    // The source is read as unsigned char so that byte 0xE9 becomes 0x00E9; a signed char would
    // extend to 0xFFE9.
    for (int32_t i = 0; i < n; ++i) d[i] = s[i];
  } else {
    const auto* s = static_cast<const char16_t*>(source);
    auto* d = static_cast<char*>(target);
    for (int32_t i = 0; i < n; ++i) d[i] = s[i] < 0x100 ? static_cast<char>(s[i]) : '?';
  }
  if (produced) *produced = n;
  return n < units ? kFmtTruncated : 0;
}

HostEntryTable tcTable() {
  static const HostEntryTable table = threads::makeEntryTable(tcentry::kCount, {
      {tcentry::kRelease, VORN_SERVICE(TcReleaseFn, tcReleaseEntry)},
      {tcentry::kRun, VORN_SERVICE(TcRunFn, tcRunEntry)},
  });
  return table;
}

bool knownEncoding(int64_t e) { return e == kEncodingNative || e == kEncodingWide; }

HostTranscoder* makeTranscoder(int64_t encoding, bool toWide) {
  if (!knownEncoding(encoding)) return nullptr;
  auto* t = new Transcoder();
  t->face = {{tcTable()}, t};
  t->toWide = toWide;
  keep(t);
  return &t->face.base;
}
HostTranscoder* inputTranscoder(HostEncodingSvc*, int64_t encoding) { return makeTranscoder(encoding, true); }
HostTranscoder* outputTranscoder(HostEncodingSvc*, int64_t encoding) { return makeTranscoder(encoding, false); }

HostEncodingSvc* encodingService(HostKernelIface*) {
  static void* table[encentry::kCount];
  static HostEncodingSvc service{};
  static std::once_flag once;
  // The one service is static and not in the object registry, so the end of a step leaves it
  // alone. fillMissing runs before the two real entries are set, so nothing it writes can replace
  // them.
  std::call_once(once, [] {
    threads::fillMissing(table, encentry::kCount);
    table[encentry::kInputTranscoder] = VORN_SERVICE(EncTranscoderFn, inputTranscoder);
    table[encentry::kOutputTranscoder] = VORN_SERVICE(EncTranscoderFn, outputTranscoder);
    service.entries = table;
  });
  return &service;
}

int64_t sessionEncodingEntry() { return sessionEncoding(); }

// The memory figure in kilobytes: the host option when set, else the machine's.
int64_t memInfo() {
  const int64_t forced = currentHost().options().memKilobytes;
  if (forced > 0) return forced;
  const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
  // sysconf answers -1 when it cannot tell; the figure is then one gigabyte, in kilobytes.
  if (pages <= 0 || size <= 0) return 1024 * 1024;
  // Dividing before multiplying keeps the product small but drops up to 1023 pages: 4194304 pages
  // of 4096 bytes give 4096 * 4096 = 16777216 kilobytes.
  return static_cast<int64_t>(pages) / 1024 * static_cast<int64_t>(size);
}

}  // namespace

void installEncoding(Host& h) {
  h.setKernelEntry(kifentry::kEncodingService, VORN_SERVICE(KifEncodingServiceFn, encodingService));
  h.setEntry(HostKernel, hostentry::kKernSessionEncoding, VORN_SERVICE(HostSessionEncodingFn, sessionEncodingEntry));
  h.setEntry(HostKernel, hostentry::kKernMemInfo, VORN_SERVICE(HostMemInfoFn, memInfo));
}

}  // namespace vorn::ext
