// Level lookup of a formatted value, and the centre and half-range of a
// continuous variable.
#include <cstring>
#include <limits>

#include "data/levels/levels.h"
#include "frame/text/text.h"

// Finds a level by halving the sorted lookup texts while more than six candidates remain, then
// scanning the rest, and returns -1 if none matches. The text is justified in place, so it must be
// writable and fmtWidth bytes long.
int32_t zlevfind(void*, VarRec* v, char* text) {
  const int32_t width = v->fmtWidth;
  if (!v->keepLeadingBlanks) zjustify(text, width, 'l', nullptr, nullptr);
  int32_t lo = 0, hi = v->levelCount - 1;
  if (v->levelCount >= 7) {
    do {
      const int32_t mid = (lo + hi) / 2;
      const int c = std::memcmp(text, v->lookupTexts[mid], static_cast<size_t>(width));
      if (c == 0) return v->lookupIdx[mid];
      if (c < 0)
        hi = mid;
      else
        lo = mid;
    } while (hi - lo > 5);
  }
  for (int32_t i = lo; i <= hi; ++i)
    if (std::memcmp(text, v->lookupTexts[i], static_cast<size_t>(width)) == 0) return v->lookupIdx[i];
  return -1;
}

int32_t zmidrange(void*, LevAccum* acc, void*, int32_t j, double* out) {
  // A minimum still at its start value means no observation was counted; out is then left unset.
  // Limits 2 and 10 give centre 6, half-range 4 and result 2, a constant variable gives 1.
  if (acc->minimum[j] == std::numeric_limits<double>::max()) return 0;
  out[0] = (acc->maximum[j] + acc->minimum[j]) / 2;
  out[1] = (acc->maximum[j] - acc->minimum[j]) / 2;
  return out[1] == 0 ? 1 : 2;
}
