// Searching buffers for bytes, sets and patterns.
#include <cstring>

#include "frame/text/text.h"

// Scans buffers by explicit length, so a NUL is ordinary data there. The position searches return
// a zero-based offset or -1, while zallchar answers 1 or 0.
int32_t zindexc(const char* buffer, int32_t length, int c) {
  if (!buffer || length < 1) return -1;
  const void* p = std::memchr(buffer, c, static_cast<size_t>(length));
  return p ? static_cast<int32_t>(static_cast<const char*>(p) - buffer) : -1;
}

// Returns the first byte outside the set, so -1 means that none was found, or that the buffer is
// empty.
int64_t zverify(const char* buffer, int64_t length, const char* set, int64_t setLength) {
  if (!buffer || length <= 0) return -1;
  if (!set || setLength <= 0) return 0;
  bool in[256] = {};
  for (int64_t k = 0; k < setLength; ++k) in[static_cast<unsigned char>(set[k])] = true;
  for (int64_t i = 0; i < length; ++i)
    if (!in[static_cast<unsigned char>(buffer[i])]) return i;
  return -1;
}

int32_t zallchar(int c, const char* buffer, int32_t length) {
  // An empty or null buffer counts as consisting of c.
  if (!buffer || length <= 0) return 1;
  for (int32_t i = 0; i < length; ++i)
    if (static_cast<unsigned char>(buffer[i]) != static_cast<unsigned char>(c)) return 0;
  return 1;
}

int32_t zindexstr(const char* buffer, int32_t length, const char* pattern, int32_t patternLength) {
  int64_t m = patternLength;
  if (!pattern) m = 0;
  else if (patternLength < 0) m = static_cast<int64_t>(std::strlen(pattern));
  // An empty pattern matches at 0, even in a null buffer, so this test must precede the buffer
  // check.
  if (m == 0) return 0;
  if (!buffer || length <= 0 || m > length) return -1;
  // Candidates by the pattern's first byte (memchr scans in wide blocks).
  const char* end = buffer + (length - m) + 1;
  // end is one past the last possible start: length 10 and m 3 allow starts 0 to 7, which keeps
  // memcmp inside the buffer.
  for (const char* p = buffer; p < end;) {
    p = static_cast<const char*>(std::memchr(p, pattern[0], static_cast<size_t>(end - p)));
    if (!p) return -1;
    if (std::memcmp(p, pattern, static_cast<size_t>(m)) == 0) return static_cast<int32_t>(p - buffer);
    ++p;
  }
  return -1;
}
