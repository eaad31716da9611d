// HostCore, HostCollate, HostTimer and HostLog services.
#include <chrono>
#include <string>

#include "host/entries.h"
#include "host/services.h"
#include "vorn/catalog/catalog.h"
#include "vorn/core/host.h"
#include "vorn/core/host_string.h"
#include "vorn/core/service_entry.h"

namespace vorn {
namespace {

// An unknown message gives the empty text with length 0, not null. The text is lent, not copied,
// so the caller must not free it; length may be null.
const char* msgTextRef(int32_t catalog, int32_t number, int32_t* length) {
  const CatalogEntry* e = catalogFind(catalog, number);
  const char* t = e ? e->text : "";
  if (length) *length = static_cast<int32_t>(std::char_traits<char>::length(t));
  return t;
}

// Goes through copyToField, so a long text is cut and the result is the count copied, not the full
// length: a 10-character text with capacity 4 returns 4 and leaves no NUL.
int32_t msgTextCopy(int32_t catalog, int32_t number, char* buffer, int32_t capacity) {
  int32_t length = 0;
  const char* t = msgTextRef(catalog, number, &length);
  return copyToField(buffer, capacity, t, static_cast<size_t>(length));
}

double clockNow() {
  // Zero is a valid fixed time; only a negative setting reads the real clock.
  if (currentHost().options().forceClock >= 0) return currentHost().options().forceClock;
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

// Uses the steady clock, so intervals don't jump when the wall clock is set; only differences
// between two calls mean anything. Under forceClock every interval is 0.
double timerSeconds() {
  if (currentHost().options().forceClock >= 0) return currentHost().options().forceClock;
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The locale comparison folds to lower case (unlike the upper-case table, so
// '_' sorts before letters here) and pads the shorter text with blanks.
int64_t collateCompare(const void* a, uint64_t la, const void* b, uint64_t lb, int64_t) {
  auto fold = [](uint8_t c) -> uint8_t { return (c >= 'A' && c <= 'Z') ? static_cast<uint8_t>(c + 32) : c; };
  const uint8_t* pa = static_cast<const uint8_t*>(a);
  const uint8_t* pb = static_cast<const uint8_t*>(b);
  // A null text counts as empty, whatever length came with it.
  if (!pa) la = 0;
  if (!pb) lb = 0;
  uint64_t n = la > lb ? la : lb;
  for (uint64_t i = 0; i < n; ++i) {
    uint8_t ca = i < la ? fold(pa[i]) : ' ';
    uint8_t cb = i < lb ? fold(pb[i]) : ' ';
    // The sign gives the order and the size gives the 1-based position of the first difference:
    // "abc" against "abd" returns -3, while "AB" against "ab  " returns 0.
    if (ca != cb) return ca < cb ? -static_cast<int64_t>(i + 1) : static_cast<int64_t>(i + 1);
  }
  return 0;
}

void logNote(const char* text) { currentHost().logLine(' ', text ? text : ""); }

}  // namespace

// Slots not set here keep the stub that ends the step with 9999.
void registerCoreServices(Host& h) {
  using namespace hostentry;
  h.setEntry(HostCore, kCoreMsgTextRef, VORN_SERVICE(HostMsgTextRefFn, msgTextRef));
  h.setEntry(HostCore, kCoreMsgTextCopy, VORN_SERVICE(HostMsgTextCopyFn, msgTextCopy));
  h.setEntry(HostCore, kCoreClockNow, VORN_SERVICE(HostClockNowFn, clockNow));
  h.setEntry(HostCollate, kCollateCompare, VORN_SERVICE(HostCollateCompareFn, collateCompare));
  h.setEntry(HostTimer, kTimerSeconds, VORN_SERVICE(HostTimerSecondsFn, timerSeconds));
  h.setEntry(HostLog, kLogNote, VORN_SERVICE(HostLogNoteFn, logNote));
}

}  // namespace vorn
