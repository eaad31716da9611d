/*
 * Draws a saved transcript in two stages: drawGraphs renders the graph objects to SVG text, and
 * the writers then place that text in files or in the HTML page without drawing again. The stages
 * are tied by position alone: drawings[k][n] belongs to graph n + 1 of step k + 1, so the drawings
 * must come from the same transcript with its objects in the same order. writeSvgFiles and
 * addSvgPaths share the walk in eachGraph and so derive the same file names.
 */
#include "vorn/graphics/report.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <fmt/format.h>

#include "vorn/graphics/html_report.h"
#include "vorn/graphics/templates.h"

namespace vorn::graphics {

using nlohmann::json;

std::string svgFileName(const std::string& dir, size_t step, int64_t group, size_t graph, const std::string& name) {
  std::string clean;
  for (char c : name)
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-') clean += c;
  // Without this a name such as "***" would give a file name ending in a bare hyphen.
  if (clean.empty()) clean = "graph";
  // Graph 1 of group 2 in step 3, named "Fit Plot", becomes step3-2-01-FitPlot.svg; with group 0
  // it is step3-01-FitPlot.svg.
  const std::string file = group > 0 ? fmt::format("step{}-{}-{:02}-{}.svg", step, group, graph, clean)
                                     : fmt::format("step{}-{:02}-{}.svg", step, graph, clean);
  return (std::filesystem::path(dir) / file).string();
}

// operator[] starts a new group at 0, so graphs of groups 1, 1, 2 get {1,1}, {2,2}, {3,1}.
GraphNumbers::Numbers GraphNumbers::next(int64_t group) { return {++inStep_, ++inGroup_[group]}; }

void GraphNumbers::clear() {
  inStep_ = 0;
  inGroup_.clear();
}

std::string graphIdPrefix(size_t step, size_t graph) { return fmt::format("s{}g{}-", step, graph); }

void writeSvgFile(const std::string& path, const std::string& svg) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << svg;
  // Pushes the buffered bytes out before the test; an error in the destructor's own flush would go
  // unnoticed.
  f.flush();
  if (!f) throw std::runtime_error("cannot write " + path);
}

Drawings drawGraphs(const json& transcript) {
  Drawings d;
  size_t k = 0;
  for (const json& step : arrayMember(transcript, "steps")) {
    ++k;
    // A step without graphs gets an empty list too, which keeps list k in line with step k + 1.
    d.emplace_back();
    for (const json& o : arrayMember(step, "objects"))
      if (o.value("kind", "") == "graph")
        d.back().push_back(renderGraph(o, graphIdPrefix(k, d.back().size() + 1)));
  }
  return d;
}

// Calls f(step number, graph number in the step, file name, graph object)
// for each graph.
template <class J, class F>
void eachGraph(J& transcript, const std::string& dir, F f) {
  size_t k = 0;
  for (auto& step : transcript["steps"]) {
    ++k;
    GraphNumbers numbers;
    for (auto& o : step["objects"])
      if (o.value("kind", "") == "graph") {
        const int64_t g = o.value("byGroup", int64_t{0});
        const GraphNumbers::Numbers n = numbers.next(g);
        f(k, n.inStep, svgFileName(dir, k, g, n.inGroup, o.value("name", "")), o);
      }
  }
}

void writeSvgFiles(const json& transcript, const Drawings& drawings, const std::string& dir) {
  std::filesystem::create_directories(dir);
  if (!transcript.contains("steps")) return;
  eachGraph(transcript, dir, [&](size_t k, size_t nn, const std::string& file, const json&) {
    // The numbers count from 1 and the lists from 0; at() throws when the drawings do not match
    // the transcript.
    const auto& svg = drawings.at(k - 1).at(nn - 1);
    if (svg) writeSvgFile(file, *svg);
  });
}

void addSvgPaths(json& transcript, const std::string& dir) {
  if (!transcript.contains("steps")) return;
  eachGraph(transcript, dir, [&](size_t, size_t, const std::string& file, json& o) { o["svg"] = file; });
}

void writeHtml(const json& transcript, const Drawings& drawings, const std::string& path) {
  HtmlReport page(path);
  size_t k = 0;
  for (const json& step : arrayMember(transcript, "steps")) {
    size_t graph = 0;
    for (const json& o : arrayMember(step, "objects")) {
      if (o.value("kind", "") != "graph") {
        page.object(o);
        continue;
      }
      const bool drawn = k < drawings.size() && graph < drawings[k].size();
      page.object(o, drawn ? drawings[k][graph] : std::nullopt);
      ++graph;
    }
    for (const json& m : arrayMember(step, "messages")) page.message(m);
    page.endStep(step);
    ++k;
  }
  page.finish();
}

}  // namespace vorn::graphics
