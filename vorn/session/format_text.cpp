// hostFormatText: the formatting of the host's string service, into the
// caller's buffer (no string object is made: the text is copied at once).
#include <cstring>

#include "host/entries.h"
#include "host/session.h"
#include "vorn/core/host.h"
#include "vorn/core/host_string.h"
#include "vorn/session/session_services.h"
#include "vorn/core/service_entry.h"

namespace vorn {
namespace {

int32_t formatText(char* buffer, int32_t size, const char* format, int32_t argc, const HostMsgArg* args) {
  if (!buffer || size <= 0 || !format) return 0;
  const std::string text = printfText(format, -1, argc, args);
  return copyToField(buffer, size, text.data(), text.size());
}

}  // namespace

void registerFormatServices(Host& h) {
  h.setEntry(HostKernel, hostentry::kKernFormatText, VORN_SERVICE(HostFormatTextFn, formatText));
}

}  // namespace vorn
