// Comparisons of blank-padded texts and of typed sort keys.
#include <bit>
#include <cstring>

#include "frame/text/text.h"
#include "host/ctx.h"
#include "host/services.h"

namespace {

// Orders two values by sign, for texts and for sort keys. zcmppad and zcmpnocase share
// comparePadded, which walks the common length and leaves the rest of the longer text to
// tailAgainstBlanks; their nonzero results also carry the 1-based position of the difference.
// zkeycmp returns just -1, 0 or 1 and picks its comparison by the key type.
constexpr uint64_t kBlanks = 0x2020202020202020ull;

// Tail of the longer text against blanks; aIsLonger picks the sign convention.
int64_t tailAgainstBlanks(const unsigned char* p, uint64_t from, uint64_t to, bool aIsLonger) {
  uint64_t j = from;
  while (j + 8 <= to) {
    uint64_t w;
    std::memcpy(&w, p + j, 8);
    if (w != kBlanks) break;
    j += 8;
  }
  for (; j < to; ++j) {
    if (p[j] == ' ') continue;
    const bool below = p[j] < ' ';
    const int64_t pos = static_cast<int64_t>(j + 1);
    // The sign is from a's side: "ab" against "abc" gives -3, as 'c' at position 3 is above the
    // blank that pads a.
    if (aIsLonger) return below ? -pos : pos;
    return below ? pos : -pos;
  }
  return 0;
}

template <class Map>
int64_t comparePadded(const char* a, uint64_t la, const char* b, uint64_t lb, Map map, bool wordwise) {
  if (!a) la = 0;
  if (!b) lb = 0;
  const auto* pa = reinterpret_cast<const unsigned char*>(a);
  const auto* pb = reinterpret_cast<const unsigned char*>(b);
  const uint64_t common = la < lb ? la : lb;
  uint64_t i = 0;
  // Equal raw words stay equal under the map, so skipping them loses no difference. The byte loop
  // then starts at the first unequal word and finds the exact position.
  if (wordwise) {
    while (i + 8 <= common) {
      uint64_t wa, wb;
      std::memcpy(&wa, pa + i, 8);
      std::memcpy(&wb, pb + i, 8);
      if (wa != wb) break;
      i += 8;
    }
  }
  for (; i < common; ++i) {
    const unsigned ca = map(pa[i]), cb = map(pb[i]);
    if (ca != cb) return ca < cb ? -static_cast<int64_t>(i + 1) : static_cast<int64_t>(i + 1);
  }
  if (la == lb) return 0;
  if (la > lb) return tailAgainstBlanks(pa, common, la, true);
  return tailAgainstBlanks(pb, common, lb, false);
}

// Code of a host missing value: the complement of byte 5 (little-endian).
unsigned missingCode(double x) { return static_cast<unsigned char>(~(std::bit_cast<uint64_t>(x) >> 40)); }
// Tests for an exponent of all ones, so an infinity counts as missing too.
bool isMissing(double x) {
  return (std::bit_cast<uint64_t>(x) & 0x7FF0000000000000ull) == 0x7FF0000000000000ull;
}
// 'A' is 65 and ranks 3, right after '-' and '.'; the other letters follow in code order.
int rankOf(unsigned code) {
  if (code == '-') return 1;
  if (code == '.') return 2;
  return static_cast<int>(code) - 62;
}

}  // namespace

int64_t zcmppad(const char* a, uint64_t la, const char* b, uint64_t lb) {
  return comparePadded(a, la, b, lb, [](unsigned char c) { return static_cast<unsigned>(c); }, true);
}

int64_t zcmpnocase(const char* a, uint64_t la, const char* b, uint64_t lb, int64_t arg) {
  // With an active locale the host's collation decides, and arg matters on this path alone.
  if (gHostCtx->locale && gHostCtx->locale->active) return hostCollateCompare(a, la, b, lb, arg);
  const uint8_t* up = gHostCtx->upcase;
  return comparePadded(a, la, b, lb, [up](unsigned char c) { return static_cast<unsigned>(up[c]); }, false);
}

int32_t zkeycmp(const void* ra, const void* rb, int32_t type, int32_t offset) {
  const auto* a = static_cast<const unsigned char*>(ra) + offset;
  const auto* b = static_cast<const unsigned char*>(rb) + offset;
  if (type > 0) {
    for (int32_t k = 0; k < type; ++k)
      if (a[k] != b[k]) return a[k] < b[k] ? -1 : 1;
    return 0;
  }
  if (type == 0) {
    int32_t x, y;
    std::memcpy(&x, a, 4);
    std::memcpy(&y, b, 4);
    // Compared rather than subtracted, since a difference of two extreme values could overflow.
    return x < y ? -1 : x > y ? 1 : 0;
  }
  double x, y;
  std::memcpy(&x, a, 8);
  std::memcpy(&y, b, 8);
  const bool xm = isMissing(x), ym = isMissing(y);
  // A missing x with a code other than '>' sorts below numbers and below a '>' missing value; two
  // such codes are ordered by rank.
  if (xm && missingCode(x) != '>') {
    if (!ym) return -1;
    if (missingCode(y) == '>') return -1;
    const int rx = rankOf(missingCode(x)), ry = rankOf(missingCode(y));
    return rx < ry ? -1 : rx > ry ? 1 : 0;
  }
  if (ym) return 1;
  if (x > y) return 1;
  if (x < y) return -1;
  return 0;
}
