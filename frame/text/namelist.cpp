// Names of a parsed statement's NameList: a chain of blocks of length-prefixed names.
#include <cstring>

#include "frame/text/text.h"

// Finds a name by its zero-based index, using the last index stored in each block to pass over
// whole blocks; *text points into the list itself.
int32_t znameget(const void* list, int32_t index, const char** text, int32_t* length) {
  if (!list) return 1;
  if (index < 0) index = 0;
  int32_t first = 0;
  for (const auto* block = static_cast<const unsigned char*>(list); block;) {
    int32_t last;
    std::memcpy(&last, block + 0x14, 4);
    if (index <= last) {
      const unsigned char* p = block + 0x18;
      // Blocks ending at 2 and 5 with index 4: first is 3, so one name is stepped over.
      for (int32_t k = first; k < index; ++k) p += 1 + p[0];
      *text = reinterpret_cast<const char*>(p + 1);
      *length = p[0];
      return 0;
    }
    first = last + 1;
    const void* next;
    std::memcpy(&next, block + 8, sizeof next);
    block = static_cast<const unsigned char*>(next);
  }
  return 1;
}
