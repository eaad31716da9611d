// Compare routines of sort trees keyed by CLASS level indexes or by texts.
#pragma once
#include <cstdint>

// keyLength/4 signed 32-bit integers at keyOffset, lexicographically; -1, 0, 1.
int32_t zcmpintkey(const void* a, const void* b, int32_t keyLength, int32_t keyOffset);
// The NUL-terminated texts at keyOffset as blank-padded texts; -1, 0, 1.
int32_t zcmpstrkey(const void* a, const void* b, int32_t ignored, int32_t keyOffset);
