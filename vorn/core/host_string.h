// The host's string object, as handed to the module by the HostStrings services.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

#include "host/msgarg.h"

struct HostString {
  std::string text;
};

namespace vorn {

// The text of hostStrFormat: printf-like, %d %i %g %f %s; %*s and %*v take a
// length argument first (given as an integer) and then the text.
std::string printfText(const char* format, int32_t formatLength, int32_t argc, const HostMsgArg* args);

// Copies a text into a caller's field of size characters: as much as fits,
// all of it when the size equals its length (the module fills fixed-width
// fields that way), and a NUL after it only when room is left. Returns the
// number of characters copied.
inline int32_t copyToField(char* buffer, int32_t size, const char* text, size_t length) {
  if (!buffer || size <= 0) return 0;
  const size_t n = length < static_cast<size_t>(size) ? length : static_cast<size_t>(size);
  if (n > 0) std::memcpy(buffer, text, n);
  if (n < static_cast<size_t>(size)) buffer[n] = '\0';
  return static_cast<int32_t>(n);
}

}  // namespace vorn
