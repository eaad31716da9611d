/*
 * Ends a run's output in a fixed order: the transcript first, then the HTML report and the JSON
 * writer, and the listing last. Each writer is detached from the transcript once it has been
 * finished, and a failure is logged and remembered while the later ones still get their turn.
 */
#include "vorn/output/run_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>

#include "vorn/catalog/catalog.h"
#include "vorn/core/host.h"
#include "vorn/graphics/run_graphics.h"
#include "vorn/output/json_writer.h"

namespace vorn {
namespace {

constexpr int32_t kMsgRunFileFailed = 130;  // catalogue 0

// The run's steps are over, so the message goes to the log only.
void logFailure(Host& host, const char* what, const std::string& why) {
  const HostMsgArg args[] = {msgCStr(what), msgCStr(why.c_str())};
  host.logLine('E', catalogFormat(0, kMsgRunFileFailed, args), 0, kMsgRunFileFailed);
}

// Turns a std::exception into a log line and false, so that one writer's failure does not keep the
// next from finishing.
bool attempt(Host& host, const char* what, const std::function<void()>& write) {
  try {
    write();
    return true;
  } catch (const std::exception& e) {
    logFailure(host, what, e.what());
    return false;
  }
}

}  // namespace

bool writeRunFiles(Host& host, graphics::RunGraphics* graphics, JsonStream* json, std::ostream& listing) {
  bool ok = true;
  // A step still open (messages after the last one) ends for every writer.
  host.transcript().finish();
  if (graphics) {
    // The call stands left of && so that it runs whatever ok already is.
    ok = attempt(host, "HTML report", [&] { graphics->finish(); }) && ok;
    host.transcript().removeSink(graphics);
  }
  if (json) {
    ok = attempt(host, "JSON transcript", [&] { json->finish(); }) && ok;
    host.transcript().removeSink(json);
  }
  // An errno left by an earlier call would otherwise be logged as the reason.
  errno = 0;
  listing.flush();
  const bool flushed = std::fflush(stdout) == 0;
  if (!listing || !flushed || std::ferror(stdout)) {
    const std::string why = errno != 0 ? std::string("standard output: ") + std::strerror(errno)
                                       : std::string("a write to standard output failed");
    logFailure(host, "listing", why);
    ok = false;
  }
  return ok;
}

}  // namespace vorn
