// The VALIDVARNAME rule as the naming of design columns reads it, and the
// name prefix of a name record.
#include <algorithm>
#include <cstring>

#include "frame/text/text.h"
#include "host/session.h"
#include "model/names/col_names.h"

namespace {

constexpr char kOption[] = "VALIDVARNAME";
constexpr int32_t kOptionBuffer = 8;

// The option compared with `value` without regard to case or trailing blanks.
bool optionIs(const char* value) {
  char buf[kOptionBuffer];
  int32_t length = kOptionBuffer;
  if (hostOptGetText(kOption, static_cast<int32_t>(sizeof kOption - 1), buf, &length) != 0) return false;
  const auto want = static_cast<uint64_t>(std::strlen(value));
  if (length < 0) length = 0;
  if (length > kOptionBuffer) length = kOptionBuffer;
  if (static_cast<uint64_t>(length) == want) return zcmpnocase(buf, want, value, want, 0) == 0;
  const uint64_t trimmed = zlentrim(buf, static_cast<uint64_t>(length));
  return trimmed == want && zcmpnocase(buf, trimmed, value, want, 0) == 0;
}

}  // namespace

int32_t znamelimit() { return optionIs("V6") ? 8 : kNameWidth; }

int32_t zvalidvarany() { return optionIs("ANY") ? 1 : 0; }

int32_t znameprefix(const NameRec* r, int32_t limit) {
  int32_t p = r->cprefix >= 0 ? r->cprefix : limit - std::min(std::max(r->fmtWidth, 2), limit);
  if (p != 0) p = std::min(p, static_cast<int32_t>(zlentrim(r->name, kNameWidth)));
  return p;
}
