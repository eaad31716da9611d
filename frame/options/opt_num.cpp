// Reading one slot of a statement node with a default.
#include <cmath>
#include <cstdint>
#include <limits>

#include "frame/options/options.h"
#include "host/grammar.h"

double zoptnum(const StmtNode* node, int32_t k, double dflt) {
  const StmtSlot* s = node ? stmtSlot(node, k) : nullptr;
  return s ? s->v.number : dflt;
}

// The conversion of a double outside the i32 range is undefined, so such a
// value is held at the range's ends first; what the caller then checks (a
// seed outside 1..2147483646, say) sees it as out of range.
int32_t ztruncint(double value, int32_t dflt) {
  if (std::isnan(value)) return dflt;
  constexpr double lo = static_cast<double>(std::numeric_limits<int32_t>::min());
  constexpr double hi = static_cast<double>(std::numeric_limits<int32_t>::max());
  if (value <= lo) return std::numeric_limits<int32_t>::min();
  if (value >= hi) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value);
}

int32_t zoptint(const StmtNode* node, int32_t k, int32_t dflt) {
  return ztruncint(zoptnum(node, k, static_cast<double>(dflt)), dflt);
}
