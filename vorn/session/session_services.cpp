/*
 * Installs the session services on one host by calling each group's registration function.
 */
#include "vorn/session/session_services.h"

namespace vorn {

void registerSessionServices(Host& h) {
  registerStmtBufferServices(h);
  registerMacroServices(h);
  registerSystemOptionServices(h);
  registerFormatServices(h);
  registerSessionDataSetServices(h);
}

}  // namespace vorn
