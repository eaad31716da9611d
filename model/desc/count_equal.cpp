/*
 * Linear search on raw bytes: a result below n is a hit, and an empty list's 0 is not.
 */
#include <cstring>

#include "model/desc/model_desc_build.h"

int32_t zcountequal(const void* records, int32_t n, const void* key, int32_t size) {
  if (n < 1) return 0;
  const auto* p = static_cast<const char*>(records);
  for (int32_t i = 0; i < n; ++i)
    if (std::memcmp(p + static_cast<int64_t>(i) * size, key, static_cast<size_t>(size)) == 0) return i;
  return n;
}
