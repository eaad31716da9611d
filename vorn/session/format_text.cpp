// hostFormatText: the formatting of the host's string service, into the
// caller's buffer.
#include <cstring>

#include "host/entries.h"
#include "host/session.h"
#include "host/strings.h"
#include "vorn/core/host.h"
#include "vorn/core/host_string.h"
#include "vorn/session/session_services.h"
#include "vorn/core/service_entry.h"

namespace vorn {
namespace {

int32_t formatText(char* buffer, int32_t size, const char* format, int32_t argc, const HostMsgArg* args) {
  if (!buffer || size <= 0 || !format) return 0;
  auto* fn = reinterpret_cast<HostStrFormatFn*>(currentHost().entry(HostStrings, hostentry::kStrFormat));
  const HostString* s = fn(format, -1, argc, args);
  return s ? copyToField(buffer, size, s->text.data(), s->text.size()) : copyToField(buffer, size, "", 0);
}

}  // namespace

void registerFormatServices(Host& h) {
  h.setEntry(HostKernel, hostentry::kKernFormatText, VORN_SERVICE(HostFormatTextFn, formatText));
}

}  // namespace vorn
