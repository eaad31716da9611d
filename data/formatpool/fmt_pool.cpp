// Building and releasing the Format pool.
#include <cstring>

#include "data/formatpool/format_pool.h"
#include "frame/text/text.h"
#include "host/encoding.h"
#include "host/formats.h"
#include "host/kernel_pools.h"
#include "host/records.h"
#include "host/session.h"

namespace {

// Sets up what several threads need to format values of the same variables: shared descriptions of
// the variables, and for each thread a slot with its own format instances and text buffers.
// zfmtpool creates the kernel pool, places the FormatPool inside it and lets build fill it step by
// step. resolveAll must come before buffers, because it finds the longest widths that size them. A
// failure at any step of build goes through zfmtpoolfree, which therefore copes with a half-built
// pool.
constexpr char16_t kPoolName[] = u"Format pool";
constexpr int32_t kPropertyInt64 = 3;
constexpr int32_t kResolveFormatted = 70;
constexpr int32_t kUnformattedNumericWidth = 12;
constexpr int32_t kTruncateDefaultWidth = 16;

// At least one byte is requested, so a null result means failure and not an empty request.
void* take(FormatPool* p, int64_t bytes) { return kpoolAlloc(p->memory, bytes > 0 ? bytes : 1, 0x2); }

bool hasFormat(const HostVarInfo* info) { return info->formatWord != 0 || info->formatWord2 != 0; }

// The width a value of the variable is formatted to, by the width option.
int32_t outputWidth(const HostVarInfo* info, int32_t option) {
  // Option 0 gives 16 and a positive option is the width itself. A negative one follows the
  // variable: its format's width if it has a format, otherwise the length of a character variable
  // or 12 for a numeric one.
  if (option == 0) return kTruncateDefaultWidth;
  if (option > 0) return option;
  if (hasFormat(info)) return info->formatWidth;
  return info->type == kVarCharacter ? info->length : kUnformattedNumericWidth;
}

bool readEncoding(FormatPool* p) {
  int64_t size = sizeof p->encoding;
  return kifProperty(kSessionEncodingKey, static_cast<int32_t>(zwcslen(kSessionEncodingKey)), kPropertyInt64,
                     &p->encoding, &size) == 0;
}

void describe(FormatPool* p, int32_t i, const HostVarInfo* info, int32_t option) {
  p->types[i] = info->type == kVarCharacter ? 2 : 1;
  p->outWidths[i] = outputWidth(info, option);
  p->fmtWidths[i] = info->formatWidth;
  p->fmtDecimals[i] = info->formatDecimals;
  // These maxima run over the variables and later size one buffer per slot that fits the longest
  // of them.
  if (p->outWidths[i] > p->longestOut) p->longestOut = p->outWidths[i];
  if (info->storedLength > p->longestIn) p->longestIn = info->storedLength;
}

// The format instances of every slot; status 1 on the first one missing.
int32_t resolveAll(FormatPool* p, int32_t option) {
  for (int32_t t = 0; t < p->threads; ++t) {
    FmtSlot& s = p->slots[t];
    s.header = p;
    s.instances = static_cast<HostFmtInstance**>(take(p, 8 * static_cast<int64_t>(p->varCount)));
    if (s.instances == nullptr) return kFmtPoolFailed;
    for (int32_t i = 0; i < p->varCount; ++i) {
      const HostVarInfo* info = nullptr;
      if (hostVarInfo(p->ds, p->varNumbers[i], &info) != 0 || info == nullptr) return kFmtPoolFailed;
      // The slots cover the same variables, so the shared description is filled only during the
      // first pass.
      if (t == 0) describe(p, i, info, option);
      s.instances[i] = hostVarFmtResolve(hostSessionHandle(), p->encoding, p->ds, kResolveFormatted,
                                         p->varNumbers[i], 1, 0, p->fmtExt);
      if (s.instances[i] == nullptr) return kFmtPoolFailed;
    }
  }
  return kFmtPoolReady;
}

int32_t buffers(FormatPool* p) {
  bool anyChar = false;
  for (int32_t i = 0; i < p->varCount; ++i) anyChar = anyChar || p->types[i] == 2;
  // The wide buffer must hold either direction: with longest input 20 and longest output 16 it
  // gets 20 characters, or 40 bytes.
  const int32_t wide = p->longestOut > p->longestIn ? p->longestOut : p->longestIn;
  for (int32_t t = 0; t < p->threads; ++t) {
    FmtSlot& s = p->slots[t];
    // One block holds the input, one spare byte and the output. With 20 and 16 that is 37 bytes,
    // and outText starts at offset 21; it points into this block and must not be freed on its own.
    s.charIn = static_cast<char*>(take(p, static_cast<int64_t>(p->longestIn) + 1 + p->longestOut));
    s.work = static_cast<char16_t*>(take(p, 2 * static_cast<int64_t>(p->longestOut)));
    if (anyChar) s.wideIn = static_cast<char16_t*>(take(p, 2 * static_cast<int64_t>(wide)));
    if (s.charIn == nullptr || s.work == nullptr || (anyChar && s.wideIn == nullptr)) return kFmtPoolFailed;
    s.outText = s.charIn + p->longestIn + 1;
  }
  return kFmtPoolReady;
}

int32_t build(FormatPool* p, const int32_t* numbers, int32_t option) {
  p->types = static_cast<int32_t*>(take(p, 4 * static_cast<int64_t>(p->varCount)));
  p->outWidths = static_cast<int32_t*>(take(p, 4 * static_cast<int64_t>(p->varCount)));
  p->fmtWidths = static_cast<int32_t*>(take(p, 4 * static_cast<int64_t>(p->varCount)));
  p->fmtDecimals = static_cast<int32_t*>(take(p, 4 * static_cast<int64_t>(p->varCount)));
  p->varNumbers = static_cast<int32_t*>(take(p, 4 * static_cast<int64_t>(p->varCount)));
  p->slots = static_cast<FmtSlot*>(take(p, static_cast<int64_t>(sizeof(FmtSlot)) * p->threads));
  if (!p->types || !p->outWidths || !p->fmtWidths || !p->fmtDecimals || !p->varNumbers || !p->slots)
    return kFmtPoolFailed;
  // The numbers are copied, so the caller's array need not outlive this call. They are in place
  // before the extension is loaded, which the release loop in zfmtpoolfree depends on.
  std::memcpy(p->varNumbers, numbers, 4 * static_cast<size_t>(p->varCount));
  // Comes before resolveAll, which passes the encoding to each format lookup. Its failure has a
  // status of its own.
  if (!readEncoding(p)) return kFmtPoolNoEncoding;
  p->fmtExt = qvExtensionLoad(u"qvefmt", 6);
  if (p->fmtExt == nullptr) return kFmtPoolFailed;
  p->encSvc = kifEncodingService();
  p->context = fmtContextCreate(p->fmtExt);
  if (p->context == nullptr) return kFmtPoolFailed;
  fmtContextSetEncoding(p->context, hostSessionEncoding());
  const int32_t st = resolveAll(p, option);
  return st != kFmtPoolReady ? st : buffers(p);
}

}  // namespace

FormatPool* zfmtpool(HostDataSet* ds, const int32_t* numbers, int32_t v, int32_t threads, int32_t* status,
                     int32_t widthOption) {
  *status = kFmtPoolBadArgs;
  if (numbers == nullptr || v < 1 || threads < 1) return nullptr;
  *status = kFmtPoolFailed;
  HostKernelPool* memory = kifCreateKernelPool(kPoolName, static_cast<int32_t>(zwcslen(kPoolName)), 0);
  if (memory == nullptr) return nullptr;
  auto* p = static_cast<FormatPool*>(kpoolAlloc(memory, sizeof(FormatPool), 0x2));
  // Until p exists there is nothing for zfmtpoolfree to work on, so the memory is released
  // directly.
  if (p == nullptr) {
    kpoolRelease(memory);
    return nullptr;
  }
  p->memory = memory;
  // Only the pointer is kept, and zfmtpoolfree uses it again, so the data set must outlive the
  // pool.
  p->ds = ds;
  // Both counts are set before build runs, because the release loops are bounded by them.
  p->threads = threads;
  p->varCount = v;
  *status = build(p, numbers, widthOption);
  if (*status != kFmtPoolReady) {
    zfmtpoolfree(&p);
    return nullptr;
  }
  return p;
}

// Accepts a null argument or a null pool, and clears the caller's pointer, so a second call does
// nothing. Pointers are tested before use because build may have stopped anywhere.
void zfmtpoolfree(FormatPool** pool) {
  FormatPool* p = pool != nullptr ? *pool : nullptr;
  if (p == nullptr) return;
  for (int32_t t = 0; p->slots != nullptr && t < p->threads; ++t) {
    FmtSlot& s = p->slots[t];
    for (int32_t i = 0; s.instances != nullptr && i < p->varCount; ++i)
      if (s.instances[i] != nullptr) fmtRelease(s.instances[i]);
    if (s.instances != nullptr) kpoolFree(p->memory, s.instances);
    s.instances = nullptr;
    if (s.outTc != nullptr) tcRelease(s.outTc);
    if (s.inTc != nullptr) tcRelease(s.inTc);
    s.outTc = s.inTc = nullptr;
  }
  if (p->context != nullptr) fmtContextRelease(p->context);
  if (p->fmtExt != nullptr) {
    // Done once per variable, not per slot, and only if the extension was loaded.
    for (int32_t i = 0; p->varNumbers != nullptr && i < p->varCount; ++i) {
      const HostVarInfo* info = nullptr;
      if (hostVarInfo(p->ds, p->varNumbers[i], &info) == 0 && info != nullptr) hostVarFmtRelease(info);
      hostDsVarsPrepare(hostViewOf(p->ds), kDsPrepFormat, p->varNumbers[i], 1);
    }
    extRelease(p->fmtExt);
  }
  // Last, since p itself lives in this memory and may not be touched afterwards. The text buffers
  // and description arrays were taken from it too and have no release of their own.
  kpoolRelease(p->memory);
  *pool = nullptr;
}
