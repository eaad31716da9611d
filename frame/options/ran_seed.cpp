// The run's random seed: a usable seed lies in 1..2147483646; anything else
// is replaced from the clock. SYSRANDOM shows the seed used, SYSRANEND the
// seed as the run left it.
#include <cmath>
#include <cstring>

#include "frame/options/options.h"
#include "host/services.h"
#include "host/session.h"

namespace {

constexpr int32_t kSeedLimit = 2147483647;  // 2^31 - 1, not itself usable

void setMacro(HostMacroTable* table, const char* name, int32_t seed) {
  hostMacroSetNum(table, name, static_cast<int32_t>(std::strlen(name)), static_cast<double>(seed));
}

// A seed in 1..1000000000 from the fraction of the clock in thousands of
// seconds.
int32_t clockSeed() {
  const double t = hostClockNow();
  const double x = t * 0.001;
  const double f = x - std::floor(x);
  return static_cast<int32_t>(std::floor(f * 1000000000.0) + 1.0);
}

}  // namespace

void zranseed(int32_t* seed, int32_t mode) {
  HostMacroTable* table = mode != kSeedRepair ? hostMacroTable(hostSessionHandle()) : nullptr;
  if (mode == kSeedPublishEnd) {
    setMacro(table, "SYSRANEND", *seed);
    hostMacroTableEnd(table);
    return;
  }
  if (*seed < 1 || *seed >= kSeedLimit) *seed = clockSeed();
  if (mode == kSeedPublish) {
    setMacro(table, "SYSRANDOM", *seed);
    hostMacroTableEnd(table);
  }
}
