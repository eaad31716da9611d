// The graphs of a run drawn as they are published: each once, into its SVG
// file (--svg-dir) and into the HTML report (--html), which is written as the
// run goes. What stays in memory is the step's graph numbers and the page's
// open sections; the plot data a later graph needs is the output layer's.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "vorn/core/transcript.h"
#include "vorn/graphics/html_report.h"
#include "vorn/graphics/report.h"

namespace vorn::graphics {

class RunGraphics final : public TranscriptSink {
 public:
  // svgDir or htmlPath may be empty (no files, no page).
  RunGraphics(std::string svgDir, const std::string& htmlPath);

  // Draws the graph; with --svg-dir writes its file and records it in the
  // graph ("svg"), or leaves it out when the file cannot be written.
  void graph(nlohmann::json& graph, const RowSources& sources) override;
  void object(const nlohmann::json& object, const RowSources& sources) override;
  void message(const nlohmann::json& message) override;
  void endStep(const nlohmann::json& step) override;
  // Puts the HTML report in place (nothing without one); throws
  // std::runtime_error saying what failed.
  void finish();

 private:
  std::string svgDir_;
  std::unique_ptr<HtmlReport> page_;
  size_t step_ = 1;
  GraphNumbers numbers_;
  std::optional<std::string> drawn_;  // the last graph's drawing, for the page
};

}  // namespace vorn::graphics
