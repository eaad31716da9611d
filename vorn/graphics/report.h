// Drawing a run's graphs: the names of their SVG files, their numbers in a
// step, and a saved JSON transcript drawn whole (`vorn render`).
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vorn::graphics {

// DIR/step<k>-<nn>-<name>.svg: step k (from 1), the nn-th graph of the step
// (two digits, from 01), the graph's name reduced to letters, digits, '_'
// and '-'. In a step with BY groups, DIR/step<k>-<g>-<nn>-<name>.svg: group
// g (from 1) of the step, the nn-th graph of the group; group 0 is none.
std::string svgFileName(const std::string& dir, size_t step, int64_t group, size_t graph, const std::string& name);

// The numbers of a step's graphs as they come, each from 1: in the step (for
// the element ids) and in its BY group (for the file name; group 0 is none).
class GraphNumbers {
 public:
  struct Numbers {
    size_t inStep, inGroup;
  };
  Numbers next(int64_t group);
  void clear();

 private:
  size_t inStep_ = 0;
  std::map<int64_t, size_t> inGroup_;
};

// The prefix of the element ids of the k-th step's n-th graph, unique in a
// page that holds every graph of the run.
std::string graphIdPrefix(size_t step, size_t graph);
// Writes one drawing; throws std::runtime_error when it cannot.
void writeSvgFile(const std::string& path, const std::string& svg);

// The SVG text of every graph of the transcript, per step in graph order;
// nullopt for a graph whose template we do not draw. Each graph is drawn
// once, for its file and for the page alike.
using Drawings = std::vector<std::vector<std::optional<std::string>>>;
Drawings drawGraphs(const nlohmann::json& transcript);

// Writes each drawn graph as an SVG file in dir (made when missing), named
// by svgFileName. Throws when a file cannot be written.
void writeSvgFiles(const nlohmann::json& transcript, const Drawings& drawings, const std::string& dir);
// Records in each graph object the file writeSvgFiles writes it to ("svg").
void addSvgPaths(nlohmann::json& transcript, const std::string& dir);
// The HTML report of the transcript (as HtmlReport writes it for a run).
// Throws std::runtime_error saying what failed.
void writeHtml(const nlohmann::json& transcript, const Drawings& drawings, const std::string& path);

}  // namespace vorn::graphics
