// HostOutputRoot: the step's root output object, from which the procedure
// creates its output manager.
#include "host/entries.h"
#include "host/services.h"
#include "vorn/core/host.h"
#include "vorn/output/objects.h"
#include "vorn/output/status.h"
#include "vorn/core/service_entry.h"

namespace vorn {
namespace {

int32_t outRootGet(void** slot, int32_t) {
  if (!slot) return out::kOmBadValue;
  *slot = out::OutputStep::current().root();
  return 0;
}

}  // namespace

void registerOutputServices(Host& h) {
  h.setEntry(HostOutputRoot, hostentry::kOutRootGet, VORN_SERVICE(HostOutRootGetFn, outRootGet));
}

}  // namespace vorn
