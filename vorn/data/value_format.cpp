/*
 * Turns one value into text according to its type and format. Numbers are printed by formatBest or
 * with fixed decimals, and a fixed result that is too wide goes back to formatBest. Missing values
 * are caught before either print. Character values are cut to the width but not padded, so they
 * can come out shorter.
 */
#include "vorn/data/value_format.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include <strings.h>

#include "vorn/data/missing.h"

namespace vorn {
namespace {

std::string rightJustify(std::string s, int32_t width) {
  if (static_cast<int32_t>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), ' ');
  return s;
}

// 1e+20 -> 1E20, 1e-05 -> 1E-5.
std::string compactExponent(const std::string& s) {
  const size_t e = s.find('e');
  if (e == std::string::npos) return s;
  std::string mant = s.substr(0, e), exp = s.substr(e + 1);
  const bool neg = !exp.empty() && exp[0] == '-';
  if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) exp.erase(0, 1);
  while (exp.size() > 1 && exp[0] == '0') exp.erase(0, 1);
  return mant + "E" + (neg ? "-" : "") + exp;
}

std::string missingText(double v) {
  const char c = missingCode(v);
  return c == '.' ? "." : std::string(1, c);
}

bool isBestName(const char* name) { return name != nullptr && strcasecmp(name, "BEST") == 0; }

}  // namespace

// Drops significant digits until the text fits: 1234.5678 in width 6 is tried as 1234.57, which
// takes seven characters, then as 1234.6, which fits. The exponent is compacted before measuring,
// so it costs as few digits as possible.
std::string formatBest(double v, int32_t width) {
  if (width < 1) width = 12;
  if (isMissing(v)) return rightJustify(missingText(v), width);
  char buf[64];
  for (int32_t p = width < 15 ? width : 15; p >= 1; --p) {
    std::snprintf(buf, sizeof buf, "%.*g", static_cast<int>(p), v);
    std::string s = compactExponent(buf);
    if (static_cast<int32_t>(s.size()) <= width) return rightJustify(s, width);
  }
  // Reached when even one digit is too wide, as for 1E20 in width 3.
  return std::string(static_cast<size_t>(width), '*');
}

std::string formatValue(const HostVarInfo& info, double number, std::string_view text) {
  const bool hasFormat = info.formatWord != 0 || info.formatWord2 != 0;
  if (info.type == kVarCharacter) {
    std::string s(text);
    const int32_t width = hasFormat && info.formatWidth > 0 ? info.formatWidth : info.storedLength;
    if (static_cast<int32_t>(s.size()) > width) s.resize(static_cast<size_t>(width));
    return s;
  }
  if (!hasFormat) return formatBest(number, 12);
  const int32_t width = info.formatWidth > 0 ? info.formatWidth : 12;
  if (isBestName(info.formatName) && info.formatName != nullptr && info.formatName[0] != '\0')
    return formatBest(number, width);
  if (isMissing(number)) return rightJustify(missingText(number), width);
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", static_cast<int>(info.formatDecimals), number);
  std::string s = buf;
  // With width 6 and 2 decimals, 123456.789 prints as 123456.79, nine characters, so formatBest
  // gives 123457 instead.
  if (static_cast<int32_t>(s.size()) > width) return formatBest(number, width);
  return rightJustify(s, width);
}

}  // namespace vorn
