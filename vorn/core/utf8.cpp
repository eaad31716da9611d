/*
 * Finds bytes that break UTF-8 and re-encodes just those as Latin-1 characters. Both public
 * functions step through the text by the length sequenceAt reports, where 0 marks a byte outside a
 * sequence. The conversion copies the well-formed prefix whole, then goes on sequence by sequence,
 * so valid characters after a bad byte survive.
 */
#include "vorn/core/utf8.h"

#include <cstdint>

namespace vorn {

namespace {

// Bytes of the well-formed UTF-8 sequence at s[i] (RFC 3629: no overlong
// forms, no surrogates, at most U+10FFFF), 0 when there is none.
size_t sequenceAt(std::string_view s, size_t i) {
  const auto at = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  const uint8_t c = at(i);
  if (c < 0x80) return 1;
  size_t n;
  uint8_t lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    // E0 80 80 would spell U+0000 in three bytes and ED A0 80 the surrogate U+D800, so the second
    // byte's range narrows.
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  if (at(i + 1) < lo || at(i + 1) > hi) return 0;
  for (size_t k = 2; k < n; ++k)
    if (at(i + k) < 0x80 || at(i + k) > 0xBF) return 0;
  return n;
}

}  // namespace

size_t firstNonUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    if (static_cast<uint8_t>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const size_t n = sequenceAt(text, i);
    if (n == 0) return i;
    i += n;
  }
  return std::string_view::npos;
}

std::string utf8FromLatin1Bytes(std::string_view text) {
  size_t i = firstNonUtf8(text);
  if (i == std::string_view::npos) return std::string(text);
  std::string out(text.substr(0, i));
  while (i < text.size()) {
    const size_t n = sequenceAt(text, i);
    if (n > 0) {
      out.append(text.substr(i, n));
      i += n;
      continue;
    }
    const uint8_t c = static_cast<uint8_t>(text[i++]);
    // Byte E9 becomes C3 A9: 0xC0 | 3, then 0x80 | 0x29.
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  return out;
}

}  // namespace vorn
