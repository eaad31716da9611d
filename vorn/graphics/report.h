// Drawing a run from its JSON transcript: each graph as an SVG file, and the
// whole run as one self-contained HTML page.
#pragma once
#include <string>

#include <nlohmann/json.hpp>

namespace vorn::graphics {

// DIR/step<k>-<nn>-<name>.svg: step k (from 1), the nn-th graph of the step
// (two digits, from 01), the graph's name reduced to letters, digits, '_'
// and '-'.
std::string svgFileName(const std::string& dir, size_t step, size_t graph, const std::string& name);

// Writes every graph of the transcript as an SVG file in dir (made when
// missing) and records its path in the graph object's "svg". Throws when a
// file cannot be written.
void writeSvgFiles(nlohmann::json& transcript, const std::string& dir);

// One HTML page: per step, every listing object in order (groups as
// sections), the graphs inline, the step's log lines and its data sets.
std::string htmlReport(const nlohmann::json& transcript);
void writeHtml(const nlohmann::json& transcript, const std::string& path);

}  // namespace vorn::graphics
