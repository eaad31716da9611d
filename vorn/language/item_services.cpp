// The name and the value of a parse item, from the token record the parser
// hands the module.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/entries.h"
#include "host/model_parse.h"
#include "vorn/core/host.h"
#include "vorn/core/host_string.h"
#include "vorn/language/language.h"
#include "vorn/core/service_entry.h"

namespace vorn {
namespace {

// A name literal 'x y'N stands for the characters between its quotes.
void nameOf(const HostToken* item, const char** text, int32_t* length) {
  const char* t = item->text ? item->text : "";
  int32_t n = item->text ? item->length : 0;
  if (n > 2 && (t[0] == '"' || t[0] == '\'') && (t[n - 1] == 'N' || t[n - 1] == 'n') && t[n - 2] == t[0]) {
    ++t;
    n -= 3;
  }
  *text = t;
  *length = n;
}

int32_t itemText(const HostToken* item, char* buffer, int32_t size, int32_t) {
  if (!item || !buffer || size <= 0) return -1;
  const char* t = nullptr;
  int32_t n = 0;
  nameOf(item, &t, &n);
  return copyToField(buffer, size, t, static_cast<size_t>(n));
}

bool numericKind(int32_t kind) {
  return kind == kTokInt || kind == kTokNbr || kind == kTokDate || kind == kTokTime || kind == kTokDateTime ||
         kind == kTokMissing;
}

// 0 with the value of a numeric item; 1 (and 0) for any other item.
int32_t parseNumber(const HostToken* item, double* value) {
  if (!value) return 1;
  *value = 0.0;
  if (!item) return 1;
  if (numericKind(item->kind)) {
    *value = item->number;
    return 0;
  }
  return 1;
}

}  // namespace

void registerItemServices(Host& h) {
  h.setEntry(HostLanguage, hostentry::kLangParseItemText, VORN_SERVICE(HostParseItemTextFn, itemText));
  h.setEntry(HostLanguage, hostentry::kLangParseNumber, VORN_SERVICE(HostParseNumberFn, parseNumber));
}

}  // namespace vorn
