// The host's string object, as handed to the module by the HostStrings services.
#pragma once
#include <string>

struct HostString {
  std::string text;
};
