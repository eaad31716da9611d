// HostStrings: string objects kept by the host for the rest of the step, or
// of the BY group they were made in.
#include "host/entries.h"
#include "host/strings.h"
#include "vorn/catalog/catalog.h"
#include "vorn/core/host.h"
#include "vorn/core/host_string.h"
#include "vorn/core/service_entry.h"

namespace vorn {
namespace {

HostString* make(std::string text) { return currentHost().keepString(std::move(text)); }

HostString* strLiteral(const char* text, int32_t length) {
  // Null text gives an empty string whatever the length is; a negative length means the text runs
  // to its zero byte.
  if (!text) return make("");
  return make(length < 0 ? std::string(text) : std::string(text, static_cast<size_t>(length)));
}
HostString* strMsg(int32_t catalog, int32_t number) { return make(catalogFormat(catalog, number, {})); }
HostString* strMsgArgs(int32_t catalog, int32_t number, int32_t argc, const HostMsgArg* args) {
  // A negative argc becomes an empty span, since as an unsigned size it would turn into a huge
  // count.
  return make(catalogFormat(catalog, number, std::span<const HostMsgArg>(args, argc > 0 ? argc : 0)));
}

HostString* strFormat(const char* format, int32_t formatLength, int32_t argc, const HostMsgArg* args) {
  return make(printfText(format, formatLength, argc, args));
}

void* strContext(int32_t) { return &currentHost(); }

}  // namespace

// Rewrites the format so that each conversion left in it takes one argument, then lets
// formatWithArgs do the work. For "%*s=%d" with 3, "abcdef" and 7, the first two arguments fold
// into one text counted as 3 bytes, and the call becomes "%s=%d" with that text and 7.
std::string printfText(const char* format, int32_t formatLength, int32_t argc, const HostMsgArg* args) {
  std::string f = formatLength < 0 ? std::string(format) : std::string(format, static_cast<size_t>(formatLength));
  std::vector<HostMsgArg> merged;
  std::string plain;
  int32_t next = 0;
  for (size_t i = 0; i < f.size(); ++i) {
    // A '%' that ends the format has no conversion after it and is kept as plain text.
    if (f[i] != '%' || i + 1 == f.size()) { plain += f[i]; continue; }
    if (f[i + 1] == '*' && i + 2 < f.size()) {
      // length then text: fold into one counted-text argument
      int64_t len = next < argc && args[next].type == kMsgArgInt ? args[next].i : -1;
      ++next;
      HostMsgArg t = next < argc ? args[next] : msgCStr("");
      ++next;
      // A negative or non-integer length leaves the text uncounted, and an argument that is not
      // text is passed on as it is.
      if (len >= 0 && (t.type == kMsgArgText || t.type == kMsgArgCStr)) t = msgText(t.s, static_cast<int32_t>(len));
      merged.push_back(t);
      plain += "%s";
      i += 2;
      continue;
    }
    plain += f[i];
    plain += f[i + 1];
    // "%%" takes no argument, and once the arguments run out nothing more is added to merged.
    if (f[i + 1] != '%' && next < argc) merged.push_back(args[next++]);
    ++i;
  }
  return formatWithArgs(plain, merged);
}

void registerStringServices(Host& h) {
  using namespace hostentry;
  h.setEntry(HostStrings, kStrLiteral, VORN_SERVICE(HostStrLiteralFn, strLiteral));
  h.setEntry(HostStrings, kStrMsg, VORN_SERVICE(HostStrMsgFn, strMsg));
  h.setEntry(HostStrings, kStrMsgArgs, VORN_SERVICE(HostStrMsgArgsFn, strMsgArgs));
  h.setEntry(HostStrings, kStrFormat, VORN_SERVICE(HostStrFormatFn, strFormat));
  h.setEntry(HostStrings, kStrContext, VORN_SERVICE(HostStrContextFn, strContext));
}

}  // namespace vorn
