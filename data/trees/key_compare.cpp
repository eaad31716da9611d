/*
 * Orders two tree nodes by the key each holds at a given byte offset, either a run of integers or
 * a blank-padded text, for use as a sort tree's compare routine.
 */
#include "data/trees/key_compare.h"

#include <cstring>

#include "frame/text/text.h"

int32_t zcmpintkey(const void* a, const void* b, int32_t keyLength, int32_t keyOffset) {
  const char* pa = static_cast<const char*>(a) + keyOffset;
  const char* pb = static_cast<const char*>(b) + keyOffset;
  for (int32_t i = 0; i < keyLength / 4; ++i) {
    int32_t x, y;
    std::memcpy(&x, pa + 4 * i, 4);
    std::memcpy(&y, pb + 4 * i, 4);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

int32_t zcmpstrkey(const void* a, const void* b, int32_t, int32_t keyOffset) {
  const char* pa = static_cast<const char*>(a) + keyOffset;
  const char* pb = static_cast<const char*>(b) + keyOffset;
  const int64_t c = zcmppad(pa, std::strlen(pa), pb, std::strlen(pb));
  // Reduced to a sign first, since narrowing the 64-bit result could lose it.
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}
