// The host's missing values: NaN bit patterns whose sixth byte is the
// complement of the missing-value code ('.' ordinary, 'A'-'Z' and '_' special).
#pragma once
#include <cstdint>
#include <cstring>
#include <string_view>

namespace vorn {

inline double missingValue(char code = '.') {
  const uint64_t bits = 0xFFFF000000000000ull | (static_cast<uint64_t>(static_cast<uint8_t>(~code)) << 40);
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

inline bool isMissing(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return (bits & 0x7FF0000000000000ull) == 0x7FF0000000000000ull;
}

// The code of a missing value ('.' for anything that is not one of ours).
inline char missingCode(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return static_cast<char>(~static_cast<uint8_t>(bits >> 40));
}

// "" and "." are the ordinary missing value, ".A"-".Z" (either case) and "._"
// the special ones. Sets code and returns true when text is one of them.
inline bool parseMissingText(std::string_view text, char* code) {
  if (text.empty() || text == ".") {
    *code = '.';
    return true;
  }
  if (text.size() == 2 && text[0] == '.') {
    char c = text[1];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if ((c >= 'A' && c <= 'Z') || c == '_') {
      *code = c;
      return true;
    }
  }
  return false;
}

}  // namespace vorn
