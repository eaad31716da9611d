// qvefmt: format contexts and per-thread format instances. An instance
// formats with the host's one value formatter, so that a value comes out byte
// for byte as a formatted read (conversion 4) puts it into a field of the run's
// width. In the wide session encoding its output (and a character input) is
// 16-bit text for the module to transcode; a numeric output is then the
// format's own text, which the module right-justifies.
#include <cstring>
#include <string>

#include "host/entries.h"
#include "host/extensions.h"
#include "host/formats.h"
#include "vorn/core/host.h"
#include "vorn/data/library.h"
#include "vorn/data/value_format.h"
#include "vorn/extensions/extensions.h"
#include "vorn/threads/services.h"
#include "vorn/core/service_entry.h"

namespace vorn::ext {

namespace {

struct FmtContext : Object {
  Face<HostFmtContext, FmtContext> face;
  int64_t encoding = 0;
};

struct FmtInstance : Object {
  Face<HostFmtInstance, FmtInstance> face;
  const HostVarInfo* info = nullptr;
  uint32_t kinds = 0;
};

template <class T, class B>
T* implOf(B* b) {
  return selfOf<T>(b);
}

void contextRelease(HostFmtContext* c) { release(implOf<FmtContext>(c)); }
int32_t contextSetEncoding(HostFmtContext* c, int64_t encoding) {
  implOf<FmtContext>(c)->encoding = encoding;
  return 0;
}

HostEntryTable contextTable() {
  static const HostEntryTable table = threads::makeEntryTable(fmtctxentry::kCount, {
      {fmtctxentry::kRelease, VORN_SERVICE(FmtCtxReleaseFn, contextRelease)},
      {fmtctxentry::kSetEncoding, VORN_SERVICE(FmtCtxSetEncodingFn, contextSetEncoding)},
  });
  return table;
}

HostFmtContext* contextCreate(HostExtension*) {
  auto* c = new FmtContext();
  c->face = {{contextTable()}, c};
  keep(c);
  return &c->face.base;
}

void instanceRelease(HostFmtInstance* f) { release(implOf<FmtInstance>(f)); }
uint32_t instanceKinds(HostFmtInstance* f) { return implOf<FmtInstance>(f)->kinds; }

std::string inputText(const FmtInstance& f, const void* input, int32_t length) {
  if (input == nullptr || length <= 0) return std::string();
  if (!(f.kinds & kFmtInputWide)) return std::string(static_cast<const char*>(input), static_cast<size_t>(length));
  std::string s;
  const auto* u = static_cast<const char16_t*>(input);
  for (int32_t i = 0; i < length; ++i) s.push_back(u[i] < 0x100 ? static_cast<char>(u[i]) : '?');
  return s;
}

int32_t instanceRun(HostFmtInstance* fi, int32_t width, int32_t, const void* input, int32_t inputLength, void* output,
                    int32_t capacity, int32_t* produced) {
  FmtInstance& f = *implOf<FmtInstance>(fi);
  if (produced) *produced = 0;
  if (output == nullptr || width < 1 || f.info == nullptr) return kFmtFailed;
  const bool numeric = f.info->type == kVarNumeric;
  double number = 0.0;
  if (numeric) {
    if (input == nullptr || inputLength < 8) return kFmtFailed;
    std::memcpy(&number, input, 8);
  }
  const std::string text = formatValue(*f.info, number, numeric ? std::string() : inputText(f, input, inputLength));
  if (!(f.kinds & kFmtOutputWide)) {
    if (capacity < width) return kFmtFailed;
    putFormatted(static_cast<uint8_t*>(output), width, *f.info, text);
    if (produced) *produced = width;
    return 0;
  }
  // Wide: a number is the format's text as it stands; a character value fills the width.
  std::string out = text;
  if (!numeric) {
    out.assign(static_cast<size_t>(width), ' ');
    putBlankPadded(reinterpret_cast<uint8_t*>(out.data()), width, text);
  }
  const int32_t n = static_cast<int32_t>(out.size()) < capacity ? static_cast<int32_t>(out.size()) : capacity;
  auto* u = static_cast<char16_t*>(output);
  for (int32_t i = 0; i < n; ++i) u[i] = static_cast<unsigned char>(out[static_cast<size_t>(i)]);
  if (produced) *produced = n;
  return n < static_cast<int32_t>(out.size()) ? kFmtTruncated : 0;
}

HostEntryTable instanceTable() {
  static const HostEntryTable table = threads::makeEntryTable(fmtentry::kCount, {
      {fmtentry::kRelease, VORN_SERVICE(FmtReleaseFn, instanceRelease)},
      {fmtentry::kKinds, VORN_SERVICE(FmtKindsFn, instanceKinds)},
      {fmtentry::kRun, VORN_SERVICE(FmtRunFn, instanceRun)},
  });
  return table;
}

constexpr int32_t kResolveFormatted = 70;

HostFmtInstance* varFmtResolve(void*, int64_t encoding, HostDataSet* ds, int32_t code, int32_t number, int32_t count,
                               int32_t, HostExtension* fmtExt) {
  if (fmtExt == nullptr || code != kResolveFormatted || count != 1) return nullptr;
  DataSet* d = dataLibrary().fromHandle(ds);
  if (d == nullptr) return nullptr;
  const HostVarInfo* info = d->info(number);
  if (info == nullptr) return nullptr;
  auto* f = new FmtInstance();
  f->face = {{instanceTable()}, f};
  f->info = info;
  if (encoding == kEncodingWide) f->kinds = kFmtOutputWide | (info->type == kVarNumeric ? 0u : kFmtInputWide);
  keep(f);
  return &f->face.base;
}

// Resolved formats hold nothing per variable in this host.
void varFmtRelease(const HostVarInfo*) {}

HostEntryTable extensionTable() {
  static const HostEntryTable table = threads::makeEntryTable(extentry::kCount, {
      {extentry::kRelease, threads::extensionReleaseEntry()},
      {extentry::kTpdlCreate, VORN_SERVICE(FmtCtxCreateFn, contextCreate)},
  });
  return table;
}

}  // namespace

void installFmt(Host& h) {
  threads::registerExtension(u"qvefmt", extensionTable());
  h.setEntry(HostKernel, hostentry::kKernVarFmtResolve, VORN_SERVICE(HostVarFmtResolveFn, varFmtResolve));
  h.setEntry(HostKernel, hostentry::kKernVarFmtRelease, VORN_SERVICE(HostVarFmtReleaseFn, varFmtRelease));
}

}  // namespace vorn::ext
