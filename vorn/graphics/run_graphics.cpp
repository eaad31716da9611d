/*
 * Draws each graph as it arrives and hands the result on in a second call: graph() renders it,
 * writes its file and keeps the SVG in drawn_, and object() for the same graph then moves it to
 * the page. The two calls must therefore follow each other with no other graph between them.
 * endStep() advances the step number and restarts the graph numbers that file names and element
 * ids are built from.
 */
#include "vorn/graphics/run_graphics.h"

#include <exception>

#include "vorn/graphics/templates.h"

namespace vorn::graphics {

RunGraphics::RunGraphics(std::string svgDir, const std::string& htmlPath) : svgDir_(std::move(svgDir)) {
  if (!htmlPath.empty()) page_ = std::make_unique<HtmlReport>(htmlPath);
}

void RunGraphics::graph(nlohmann::json& graph, const RowSources& sources) {
  const int64_t group = graph.value("byGroup", int64_t{0});
  // Taken before drawing, so a graph that is not drawn still uses up its number, as in eachGraph.
  const GraphNumbers::Numbers n = numbers_.next(group);
  std::optional<std::string> svg = renderGraph(graph, graphIdPrefix(step_, n.inStep), sources);
  if (svg && !svgDir_.empty()) {
    const std::string file = svgFileName(svgDir_, step_, group, n.inGroup, graph.value("name", ""));
    try {
      writeSvgFile(file, *svg);
      graph["svg"] = file;
    } catch (const std::exception&) {
      // The listing and the transcript name no file for it.
    }
  }
  if (page_) drawn_ = std::move(svg);
}

void RunGraphics::object(const nlohmann::json& object, const RowSources&) {
  if (!page_) return;
  if (object.value("kind", "") != "graph") {
    page_->object(object);
    return;
  }
  page_->object(object, drawn_);
  drawn_.reset();
}

void RunGraphics::message(const nlohmann::json& message) {
  if (page_) page_->message(message);
}

void RunGraphics::endStep(const nlohmann::json& step) {
  if (page_) page_->endStep(step);
  ++step_;
  numbers_.clear();
}

void RunGraphics::finish() {
  if (page_) page_->finish();
}

}  // namespace vorn::graphics
