/*
 * Resolves one list item to variable numbers of a data set. Depending on the form, it looks up a
 * name, counts from one numbered name to another, takes a stretch of positions, or scans the
 * variables by prefix or type. The numbers gather in a local vector and reach the caller's only
 * when the whole item has resolved; a failure leaves its reason in `why`. Numbers start at 1,
 * which lets 0 from find mean that the name is absent.
 */
#include "vorn/data/varlist.h"

#include <cctype>

#include "vorn/data/dataset.h"

namespace vorn {

namespace {

// Splits a name into its text prefix and numeric suffix ("x01" -> "x", "01").
bool splitSuffix(std::string_view name, std::string_view& prefix, std::string_view& digits) {
  size_t i = name.size();
  while (i > 0 && std::isdigit(static_cast<unsigned char>(name[i - 1]))) --i;
  // Rejects a name without trailing digits and one made of digits alone.
  if (i == name.size() || i == 0) return false;
  prefix = name.substr(0, i);
  digits = name.substr(i);
  // Nine digits keep the later stol and the loop counter within even a 32-bit long.
  return digits.size() <= 9;
}

bool prefixMatch(std::string_view prefix, std::string_view name) {
  if (name.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(prefix[i])) != std::toupper(static_cast<unsigned char>(name[i])))
      return false;
  return true;
}

bool needVar(const DataSet& ds, std::string_view name, int32_t& number, std::string& why) {
  number = ds.find(name);
  if (number == 0) why = "variable " + std::string(name) + " not found in " + ds.displayName();
  return number != 0;
}

bool numbered(const DataSet& ds, std::string_view first, std::string_view second, std::vector<int32_t>& add,
              std::string& why) {
  std::string_view p1, d1, p2, d2;
  // Equal prefix lengths are required first, which turns prefixMatch into a full comparison that
  // ignores case.
  if (!splitSuffix(first, p1, d1) || !splitSuffix(second, p2, d2) || p1.size() != p2.size() || !prefixMatch(p1, p2)) {
    why = "in the list " + std::string(first) + "-" + std::string(second) +
          " both names must be one prefix followed by a number";
    return false;
  }
  const long lo = std::stol(std::string(d1)), hi = std::stol(std::string(d2));
  if (lo > hi) {
    why = "in the list " + std::string(first) + "-" + std::string(second) + " the first number exceeds the second";
    return false;
  }
  for (long k = lo; k <= hi; ++k) {
    std::string digits = std::to_string(k);
    // Pads to the digit count of the first name: x08-x10 looks for x08, x09 and x10, while x8-x10
    // looks for x8, x9 and x10.
    if (digits.size() < d1.size()) digits.insert(0, d1.size() - digits.size(), '0');
    int32_t n;
    // A gap in the sequence fails the whole item; absent names are not skipped.
    if (!needVar(ds, std::string(p1) + digits, n, why)) return false;
    add.push_back(n);
  }
  return true;
}

bool positional(const DataSet& ds, int form, std::string_view first, std::string_view second,
                std::vector<int32_t>& add, std::string& why) {
  int32_t a, b;
  if (!needVar(ds, first, a, why) || !needVar(ds, second, b, why)) return false;
  if (a > b) {
    why = "in the list " + std::string(first) + "--" + std::string(second) + " " + std::string(second) +
          " comes before " + std::string(first) + " in " + ds.displayName();
    return false;
  }
  for (int32_t n = a; n <= b; ++n) {
    const bool num = ds.isNumeric(n);
    // The type filter applies to the two end variables too, which may be of either type, so a
    // typed range can succeed and add nothing.
    if (form == kFormDoubleDash || (form == kFormNumRange && num) || (form == kFormCharRange && !num))
      add.push_back(n);
  }
  return true;
}

}  // namespace

// Appends without looking at what `out` already holds, so a variable covered by two items appears
// twice.
bool expandVarList(const DataSet& ds, int form, std::string_view first, std::string_view second,
                   std::vector<int32_t>& out, std::string& why) {
  std::vector<int32_t> add;
  switch (form) {
    case kFormSingle: {
      int32_t n;
      if (!needVar(ds, first, n, why)) return false;
      add.push_back(n);
      break;
    }
    case kFormRange:
      if (!numbered(ds, first, second, add, why)) return false;
      break;
    case kFormDoubleDash:
    case kFormNumRange:
    case kFormCharRange:
      if (!positional(ds, form, first, second, add, why)) return false;
      break;
    case kFormPrefix:
      for (int32_t n = 1; n <= ds.varCount(); ++n)
        if (prefixMatch(first, ds.name(n))) add.push_back(n);
      // A prefix that matches nothing is an error, whereas the type and all forms below accept an
      // empty result.
      if (add.empty()) {
        why = "no variable of " + ds.displayName() + " begins with " + std::string(first);
        return false;
      }
      break;
    case kFormNumeric:
    case kFormCharacter:
    case kFormAll:
      for (int32_t n = 1; n <= ds.varCount(); ++n) {
        const bool num = ds.isNumeric(n);
        if (form == kFormAll || (form == kFormNumeric && num) || (form == kFormCharacter && !num))
          add.push_back(n);
      }
      break;
    default:
      why = "unknown variable list form " + std::to_string(form);
      return false;
  }
  out.insert(out.end(), add.begin(), add.end());
  return true;
}

}  // namespace vorn
