// Lengths of strings and fields.
#include <cstring>

#include "frame/text/text.h"

namespace {
constexpr uint64_t kBlanks = 0x2020202020202020ull;
}

int64_t zsafestrlen(const char* s) { return s ? static_cast<int64_t>(std::strlen(s)) : 0; }

int64_t zwcslen(const char16_t* s) {
  if (!s) return 0;
  int64_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

uint64_t zlentrim(const char* text, uint64_t length) {
  if (!text || length == 0) return 0;
  uint64_t n = length;
  // Blank runs eight bytes at a time, then byte by byte.
  while (n >= 8) {
    uint64_t w;
    std::memcpy(&w, text + n - 8, 8);
    if (w != kBlanks) break;
    n -= 8;
  }
  while (n > 0 && text[n - 1] == ' ') --n;
  return n;
}
