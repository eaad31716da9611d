// Output-object system: registered by the output module.
#include "vorn/core/host.h"

namespace vorn {
void registerOutputServices(Host&) {}
}  // namespace vorn
