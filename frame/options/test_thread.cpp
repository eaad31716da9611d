// Debugging switches that force a section onto or off the threaded path: the
// general macro variable _testthread and one per section, _testthread<name>.
#include <cmath>
#include <cstring>

#include "frame/host_services.h"
#include "frame/options/options.h"
#include "host/pool.h"
#include "host/session.h"

namespace {

constexpr char kPrefix[] = "_testthread";
constexpr int32_t kPrefixLen = sizeof kPrefix - 1;

// -1 when the variable is absent or not a finite number, else 0 or 1.
int32_t switchValue(HostMacroTable* table, const char* name, int32_t length) {
  double v = 0.0;
  if (hostMacroGetNum(table, name, length, &v) < 0 || !std::isfinite(v)) return -1;
  return v != 0.0 ? 1 : 0;
}

}  // namespace

int32_t ztestthread(const char* section, int32_t length) {
  HostMacroTable* table = hostMacroTable(hostSessionHandle());
  int32_t r = switchValue(table, kPrefix, kPrefixLen);
  if (length > 0) {
    // The prefix, the section and the terminator.
    const int32_t size = kPrefixLen + length + 1;
    char* name = static_cast<char*>(zallocz(gHostCtx->pools[0], size));
    if (name) {
      const int32_t n = hostFormatText(name, size, "_testthread%*s", {msgInt(length), msgText(section, length)});
      const int32_t t = switchValue(table, name, n);
      if (t > r) r = t;
      zpoolfree(gHostCtx->pools[0], name);
    }
  }
  hostMacroTableEnd(table);
  return r;
}
