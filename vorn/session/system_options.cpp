// System options the procedure reads: THREADS, CPUCOUNT and VALIDVARNAME,
// as the program's options statements left them.
#include <cstring>
#include <string>
#include <thread>

#include "host/entries.h"
#include "host/session.h"
#include "vorn/core/host.h"
#include "vorn/session/session_services.h"
#include "vorn/core/service_entry.h"

namespace vorn {
namespace {

enum OptStatus : int32_t {
  kOptOk = 0,
  kOptUnknown = 1,
  kOptUnreadable = 2,  // the --fail-option test hook
};

// The name is counted and needs no terminator; a null name or a length of 0 or less gives the
// empty string.
std::string upperName(const char* name, int32_t length) {
  std::string n(name ? name : "", name && length > 0 ? static_cast<size_t>(length) : 0);
  for (char& c : n) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return n;
}

// A CPUCOUNT above 0 wins. Otherwise the hardware decides, and since hardware_concurrency may
// return 0 when it cannot tell, the result is kept at 1 or more.
int32_t cpuCount(const HostOptions& o) {
  if (o.cpucount > 0) return o.cpucount;
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? static_cast<int32_t>(n) : 1;
}

int32_t optGetNum(const char* name, int32_t length, int64_t, int64_t, int64_t, double* value, int64_t, int64_t) {
  const HostOptions& o = currentHost().options();
  const std::string n = upperName(name, length);
  // This test comes before the name is looked up, so the chosen option reads as unreadable even if
  // it is not one handled below. Both sides are upper-cased, so the hook's spelling may be in
  // either case.
  if (!o.failOption.empty() && upperName(o.failOption.c_str(), static_cast<int32_t>(o.failOption.size())) == n)
    return kOptUnreadable;
  if (n == "THREADS") {
    *value = o.threads ? 1.0 : 0.0;
  } else if (n == "CPUCOUNT") {
    *value = static_cast<double>(cpuCount(o));
  } else {
    return kOptUnknown;
  }
  return kOptOk;
}

// On entry *size is the room in buffer, on return the number of bytes copied. No terminator is
// added: "V7" with room for 8 gives 2, with room for 1 it gives "V" and 1.
int32_t optGetText(const char* name, int32_t length, char* buffer, int32_t* size) {
  const HostOptions& o = currentHost().options();
  const std::string n = upperName(name, length);
  if (!o.failOption.empty() && upperName(o.failOption.c_str(), static_cast<int32_t>(o.failOption.size())) == n)
    return kOptUnreadable;
  if (n != "VALIDVARNAME" || !size) return kOptUnknown;
  const int32_t len = static_cast<int32_t>(o.validvarname.size());
  const int32_t copy = len < *size ? len : *size;
  if (buffer && copy > 0) std::memcpy(buffer, o.validvarname.data(), static_cast<size_t>(copy));
  *size = copy;
  return kOptOk;
}

}  // namespace

void registerSystemOptionServices(Host& h) {
  using namespace hostentry;
  h.setEntry(HostKernel, kKernOptGetNum, VORN_SERVICE(HostOptGetNumFn, optGetNum));
  h.setEntry(HostKernel, kKernOptGetText, VORN_SERVICE(HostOptGetTextFn, optGetText));
}

}  // namespace vorn
