// Shell sort of key records by a typed key description. It is not stable;
// the level order of tied levels depends on exactly this sequence of moves.
#include <cstring>

#include "data/levels/levels.h"
#include "frame/text/text.h"
#include "numeric/basic.h"

namespace {

// A sort key read from a short text: "-D" gives descending and 'D', "L" gives ascending and 'L'. A
// null or empty text leaves type ' ', under which all records compare equal and none moves.
struct KeySpec {
  bool descending;
  char type;  // 'L', 'D', 'S', 'X' or ' '
};

KeySpec parseSpec(const char* spec) {
  KeySpec k{false, ' '};
  if (spec == nullptr) return k;
  if (*spec == '-') {
    k.descending = true;
    ++spec;
  }
  if (*spec != '\0') k.type = *spec;
  return k;
}

// The bytes are copied out because a key may sit at any offset in a record. Comparing rather than
// subtracting avoids overflow at the ends of the range.
int compareI64(const char* a, const char* b) {
  int64_t x, y;
  std::memcpy(&x, a, 8);
  std::memcpy(&y, b, 8);
  return x < y ? -1 : x > y ? 1 : 0;
}

// Missing values lie below every number; two missing values are equal.
int compareDouble(const char* a, const char* b) {
  double x, y;
  std::memcpy(&x, a, 8);
  std::memcpy(&y, b, 8);
  const bool xm = zismiss(x) != 0, ym = zismiss(y) != 0;
  if (xm || ym) return xm && ym ? 0 : xm ? -1 : 1;
  return x < y ? -1 : x > y ? 1 : 0;
}

// Blank types, and 'X' when it reaches here as a secondary type, compare equal.
int compareTyped(char type, const char* a, const char* b, int32_t length) {
  switch (type) {
    case 'L': return compareI64(a, b);
    case 'D': return compareDouble(a, b);
    case 'S': return length > 0 ? zkeycmp(a, b, length, 0) : 0;
    default: return 0;
  }
}

// Reversal applies to missing values too, so a descending 'D' key puts them last.
int directed(int c, bool descending) { return descending ? -c : c; }

// Record a must come after record b.
bool after(const char* a, const char* b, const KeySpec& p, const KeySpec& s, int32_t keyLength) {
  // An 'X' key is an 8-byte integer followed by the secondary key, which decides only between
  // equal integers. With keyLength 24 the secondary key has 16 bytes.
  if (p.type == 'X') {
    const int c = compareI64(a, b);
    if (c != 0) return directed(c, p.descending) > 0;
    return directed(compareTyped(s.type, a + 8, b + 8, keyLength - 8), s.descending) > 0;
  }
  return directed(compareTyped(p.type, a, b, keyLength), p.descending) > 0;
}

}  // namespace

// Only the key bytes change places; whatever a record holds beyond them up to the stride stays
// put. For 'L' and 'D' that is 8 bytes whatever keyLength says.
void zkeyswap(void* a, void* b, char primaryType, char, int32_t keyLength) {
  const int32_t n = primaryType == 'L' || primaryType == 'D' ? 8 : keyLength;
  char tmp[256];
  auto* pa = static_cast<char*>(a);
  auto* pb = static_cast<char*>(b);
  for (int32_t done = 0; done < n;) {
    const int32_t m = n - done < static_cast<int32_t>(sizeof tmp) ? n - done : static_cast<int32_t>(sizeof tmp);
    std::memcpy(tmp, pa + done, m);
    std::memcpy(pa + done, pb + done, m);
    std::memcpy(pb + done, tmp, m);
    done += m;
  }
}

void zshellkeys(void* records, int32_t n, int64_t* idx, const char* primary, const char* secondary,
                int32_t keyLength, int32_t stride) {
  const KeySpec p = parseSpec(primary), s = parseSpec(secondary);
  auto* base = static_cast<char*>(records);
  auto rec = [base, stride](int32_t i) { return base + static_cast<int64_t>(i) * stride; };
  // For n = 10 the gaps are 5, 2 and 1. With fewer than two records no pass runs.
  for (int32_t gap = n / 2; gap >= 1; gap /= 2) {
    for (int32_t i = gap; i < n; ++i) {
      for (int32_t j = i - gap; j >= 0 && after(rec(j), rec(j + gap), p, s, keyLength); j -= gap) {
        zkeyswap(rec(j), rec(j + gap), p.type, s.type, keyLength);
        // The index entry travels with its key, so an idx filled with 0..n-1 beforehand ends up
        // giving each sorted key's original position.
        const int64_t t = idx[j];
        idx[j] = idx[j + gap];
        idx[j + gap] = t;
      }
    }
  }
}
