// hostNameNormalize: makes a blank-padded name valid under the session's
// VALIDVARNAME rule, in place and at its length. V7: every character outside
// letters, digits and underscore becomes an underscore, and so does a
// leading digit. V6: the same, and a name longer than 8 characters is cut
// to 8 (the rest becomes padding). ANY: the name stays as it is. Trailing
// blanks are padding and stay.
#include <cctype>
#include <string>

#include "host/entries.h"
#include "host/names.h"
#include "vorn/core/host.h"
#include "vorn/names/names.h"
#include "vorn/core/service_entry.h"

namespace vorn {
namespace {

constexpr int32_t kV6Length = 8;

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

bool nameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

void nameNormalize(int32_t, char* name, int32_t length) {
  if (name == nullptr || length <= 0) return;
  const std::string rule = upper(currentHost().options().validvarname);
  if (rule == "ANY") return;
  int32_t n = length;
  while (n > 0 && name[n - 1] == ' ') --n;
  if (rule == "V6" && n > kV6Length) {
    for (int32_t i = kV6Length; i < n; ++i) name[i] = ' ';
    n = kV6Length;
  }
  for (int32_t i = 0; i < n; ++i)
    if (!nameChar(name[i])) name[i] = '_';
  if (n > 0 && std::isdigit(static_cast<unsigned char>(name[0]))) name[0] = '_';
}

}  // namespace

void registerNameServices(Host& h) {
  h.setEntry(HostKernel, hostentry::kKernNameNormalize, VORN_SERVICE(HostNameNormalizeFn, nameNormalize));
}

}  // namespace vorn
