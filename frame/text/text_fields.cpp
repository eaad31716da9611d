// Filling, justifying and composing blank-padded fields.
#include <cstdarg>
#include <cstring>

#include "frame/text/text.h"

namespace {
// Places text inside fixed-size fields of the caller, cutting what does not fit and padding with
// blanks or ending with a NUL. zcopyfield and zcatpieces take their capacity from roomOf: a field
// length of 8 gives 8 bytes, -8 gives 7 because one is kept for the NUL. zjustify and zitoafield
// take a plain width and write no NUL.
int32_t roomOf(int32_t fieldLength) { return fieldLength >= 0 ? fieldLength : -fieldLength - 1; }
}  // namespace

void zjustify(char* f, int32_t n, char mode, int32_t* textLength, int32_t* start) {
  int32_t s = 0;
  while (s < n && f[s] == ' ') ++s;
  if (n <= 0 || s == n) {
    if (textLength) *textLength = 0;
    if (start) *start = 0;
    return;
  }
  // The backward scan needs no lower bound, because f[s] is known to be nonblank.
  int32_t last = n - 1;
  while (f[last] == ' ') --last;
  const int32_t t = last - s + 1;
  int32_t to = s;
  switch (mode) {
    case 'L': case 'l': to = 0; break;
    case 'R': case 'r': to = n - t; break;
    case 'C': case 'c': to = (n - t) / 2; break;
    default: break;
  }
  // Old and new places may overlap, hence memmove, and just the vacated bytes are blanked. In a
  // field of 8 with "ab" at 2, 'R' moves it to 6 and blanks 2 to 5.
  if (to != s) {
    std::memmove(f + to, f + s, static_cast<size_t>(t));
    if (to < s) std::memset(f + to + t, ' ', static_cast<size_t>(s + t - (to + t)));
    else std::memset(f + s, ' ', static_cast<size_t>(to - s));
  }
  if (textLength) *textLength = t;
  if (start) *start = to;
}

int32_t zcopyfield(const char* source, int32_t sourceLength, char* field, int32_t fieldLength) {
  const int32_t room = roomOf(fieldLength);
  int32_t n = 0;
  if (source && sourceLength > 0) n = sourceLength < room ? sourceLength : room;
  if (n > 0) std::memmove(field, source, static_cast<size_t>(n));
  if (fieldLength >= 0) std::memset(field + n, ' ', static_cast<size_t>(room - n));
  else field[n] = '\0';
  return n;
}

int32_t zcatpieces(char* field, int32_t fieldLength, int32_t separator, int32_t count, ...) {
  int32_t room = roomOf(fieldLength);
  int32_t written = 0;
  va_list ap;
  va_start(ap, count);
  for (int32_t k = 0; k < count && room > 0; ++k) {
    const char* piece = va_arg(ap, const char*);
    // Lengths are read as int32_t, so callers must pass that type. Joining "abc" and "def" with
    // '*' in a field of 5 gives "abc*d" and returns 5.
    int32_t len = va_arg(ap, int32_t);
    if (len < 0 || !piece) len = 0;
    const int32_t n = len < room ? len : room;
    std::memmove(field + written, piece, static_cast<size_t>(n));
    written += n;
    room -= n;
    // An empty piece still gets its separator, and a cut can leave one at the end.
    if (separator >= 0 && k + 1 < count && room > 0) {
      field[written++] = static_cast<char>(separator);
      --room;
    }
  }
  va_end(ap);
  if (fieldLength >= 0) std::memset(field + written, ' ', static_cast<size_t>(room));
  else field[written] = '\0';
  return written;
}

int32_t zitoafield(int32_t value, char* field, int32_t width) {
  if (width < 1) return kFieldOverflow;
  // Work with the negative magnitude so the most negative value needs no overflow.
  int32_t v = value > 0 ? -value : value;
  int32_t pos = width;
  // Digits are written from the right, and 0 still yields one digit. For -45 in width 5 they fill
  // positions 4 and 3, then the sign goes to 2.
  do {
    if (pos == 0) break;
    field[--pos] = static_cast<char>('0' - v % 10);
    v /= 10;
  } while (v != 0);
  bool fits = v == 0;
  if (fits && value < 0) {
    if (pos == 0) fits = false;
    else field[--pos] = '-';
  }
  // A number that is too long is replaced whole by asterisks, so no cut value can pass for a real
  // one: -123 in width 3 gives "***".
  if (!fits) {
    std::memset(field, '*', static_cast<size_t>(width));
    return kFieldOverflow;
  }
  std::memset(field, ' ', static_cast<size_t>(pos));
  return 0;
}
