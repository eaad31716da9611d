// Drawing a run from its JSON transcript: each graph as an SVG file, and the
// whole run as one self-contained HTML page.
#pragma once
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vorn::graphics {

// DIR/step<k>-<nn>-<name>.svg: step k (from 1), the nn-th graph of the step
// (two digits, from 01), the graph's name reduced to letters, digits, '_'
// and '-'.
std::string svgFileName(const std::string& dir, size_t step, size_t graph, const std::string& name);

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

// One HTML page: per step, every listing object in order (groups as
// sections), the graphs inline, the step's log lines and its data sets.
void writeHtml(const nlohmann::json& transcript, const Drawings& drawings, std::ostream& out);
void writeHtml(const nlohmann::json& transcript, const Drawings& drawings, const std::string& path);

}  // namespace vorn::graphics
