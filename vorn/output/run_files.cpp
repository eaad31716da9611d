#include "vorn/output/run_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>

#include "vorn/catalog/catalog.h"
#include "vorn/core/host.h"
#include "vorn/graphics/report.h"
#include "vorn/output/json_writer.h"

namespace vorn {
namespace {

constexpr int32_t kMsgRunFileFailed = 130;  // catalogue 0

// The run's steps are over, so the message goes to the log only.
void logFailure(Host& host, const char* what, const std::string& why) {
  const HostMsgArg args[] = {msgCStr(what), msgCStr(why.c_str())};
  host.logLine('E', catalogFormat(0, kMsgRunFileFailed, args), 0, kMsgRunFileFailed);
}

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

bool writeRunFiles(Host& host, const std::string& svgDir, const std::string& htmlPath, JsonStream* json,
                   std::ostream& listing) {
  bool ok = true;
  // The drawing works from the transcript alone, as `vorn render` does; the
  // graph objects already name their files.
  const nlohmann::json& doc = host.transcript().document();
  if (!svgDir.empty() || !htmlPath.empty()) {
    const graphics::Drawings drawings = graphics::drawGraphs(doc);
    if (!svgDir.empty())
      ok = attempt(host, "graph files", [&] { graphics::writeSvgFiles(doc, drawings, svgDir); }) && ok;
    if (!htmlPath.empty())
      ok = attempt(host, "HTML report", [&] { graphics::writeHtml(doc, drawings, htmlPath); }) && ok;
  }
  if (json) {
    ok = attempt(host, "JSON transcript", [&] {
      host.transcript().finish();
      host.transcript().setSink(nullptr);
      json->finish();
    }) && ok;
  }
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
