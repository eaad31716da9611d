// The HTML report of a run (--html), written as the run goes: one
// self-contained page, per step every listing object in order (BY groups and
// groups as sections), the graphs inline, the step's log lines and its data
// sets. A step's objects and log lines wait in temporary files until its end
// (the page shows the step's counts of errors and warnings first); the page
// waits in a temporary file of its own until finish puts it in place.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "vorn/core/spool.h"

namespace vorn::graphics {

// An array member of an object by reference (an empty one when absent):
// value() would copy it, and the plot data in it with it.
const nlohmann::json& arrayMember(const nlohmann::json& o, const char* key);

class HtmlReport {
 public:
  explicit HtmlReport(std::string path);

  // An object of the current step; svg: a graph's drawing (nullopt for a
  // graph whose template we do not draw).
  void object(const nlohmann::json& object, const std::optional<std::string>& svg = std::nullopt);
  void message(const nlohmann::json& message);
  // The step's other members (name, program, data sets) end it.
  void endStep(const nlohmann::json& step);
  // Ends the page and puts it in place; throws std::runtime_error saying
  // what failed (the file is then as it was).
  void finish();

 private:
  // A group section, by name, written once something is shown in it.
  struct Open {
    std::string name, head;
    bool written;
  };
  void closeGroups(size_t keep);
  void showing();

  std::string path_;
  std::string why_;  // the first failure
  Spool body_;       // the page so far
  Spool objects_;    // the current step's objects
  Spool log_;        // the current step's log lines
  size_t steps_ = 0;
  size_t errors_ = 0, warnings_ = 0;
  std::vector<Open> open_;
  int64_t byGroup_ = 0;
};

}  // namespace vorn::graphics
