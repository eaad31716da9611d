// The host's naming rules for variable names.
#pragma once

namespace vorn {

class Host;

void registerNameServices(Host& h);

}  // namespace vorn
