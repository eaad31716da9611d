// Drawing a run from its JSON transcript: each graph as an SVG file, and the
// whole run as one self-contained HTML page.
#pragma once
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vorn::graphics {

// DIR/step<k>-<nn>-<name>.svg: step k (from 1), the nn-th graph of the step
// (two digits, from 01), the graph's name reduced to letters, digits, '_'
// and '-'. In a step with BY groups, DIR/step<k>-<g>-<nn>-<name>.svg: group
// g (from 1) of the step, the nn-th graph of the group; group 0 is none.
std::string svgFileName(const std::string& dir, size_t step, int64_t group, size_t graph, const std::string& name);
// The number a new graph of the current step gets in its file name: one more
// than the graphs of its BY group (of the step, without groups) so far;
// group -1 counts every graph of the step.
size_t nextGraphNumber(const nlohmann::json& stepObjects, int64_t group);

// The SVG text of every graph of the transcript, per step in graph order;
// nullopt for a graph whose template we do not draw. Each graph is drawn
// once, for its file and for the page alike.
using Drawings = std::vector<std::vector<std::optional<std::string>>>;
Drawings drawGraphs(const nlohmann::json& transcript);

// The prefix of the element ids of the k-th step's n-th graph, unique in a
// page that holds every graph of the run.
std::string graphIdPrefix(size_t step, size_t graph);
// Draws one graph object into file; false when its template is not drawn or
// the file cannot be written.
bool drawGraphFile(const nlohmann::json& graph, size_t step, size_t graphInStep, const std::string& file);

// Writes each drawn graph as an SVG file in dir (made when missing), named
// by svgFileName. Throws when a file cannot be written.
void writeSvgFiles(const nlohmann::json& transcript, const Drawings& drawings, const std::string& dir);
// Records in each graph object the file writeSvgFiles writes it to ("svg").
void addSvgPaths(nlohmann::json& transcript, const std::string& dir);

// One HTML page: per step, every listing object in order (groups as
// sections), the graphs inline, the step's log lines and its data sets.
void writeHtml(const nlohmann::json& transcript, const Drawings& drawings, std::ostream& out);
void writeHtml(const nlohmann::json& transcript, const Drawings& drawings, const std::string& path);

}  // namespace vorn::graphics
