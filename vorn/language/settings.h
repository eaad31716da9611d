// Host settings the module reads by name (DEBUG): set from the command line
// or by a test; a setting never set reads as absent.
#pragma once
#include <string>

namespace vorn {

void setHostSetting(const std::string& name, const std::string& value);
void clearHostSetting(const std::string& name);

}  // namespace vorn
