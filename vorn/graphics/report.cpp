#include "vorn/graphics/report.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>

#include <fmt/format.h>

#include "vorn/core/temp_file.h"
#include "vorn/core/transcript.h"
#include "vorn/graphics/svg.h"
#include "vorn/graphics/templates.h"
#include "vorn/output/listing.h"

namespace vorn::graphics {

using nlohmann::json;

namespace {

// A member array by reference (an empty one when absent): value() would
// copy it, and the plot data in it with it.
const json& member(const json& o, const char* key) {
  static const json kEmpty = json::array();
  if (!o.is_object()) return kEmpty;
  const auto it = o.find(key);
  return it != o.end() && it->is_array() ? *it : kEmpty;
}

void writeFile(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << text;
  f.flush();
  if (!f) throw std::runtime_error("cannot write " + path);
}

std::string cell(const json& v) {
  if (v.is_number_float()) return formatNumber(v.get<double>());
  if (v.is_number()) return v.dump();
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
  return "";
}

std::string titleOf(const json& o) {
  const std::string label = o.value("label", "");
  return label.empty() ? o.value("name", "") : label;
}

std::string tableHtml(const json& o) {
  std::string h = "<table class=\"table\"><caption>" + xmlEscape(titleOf(o)) + "</caption><tr>";
  for (const json& c : o["columns"]) {
    const std::string label = c.value("label", "");
    h += "<th>" + xmlEscape(label.empty() ? c.value("name", "") : label) + "</th>";
  }
  h += "</tr>\n";
  for (const json& r : o["rows"]) {
    h += "<tr>";
    for (const json& v : r) h += std::string(v.is_number() ? "<td class=\"num\">" : "<td>") + xmlEscape(cell(v)) + "</td>";
    h += "</tr>\n";
  }
  return h + "</table>\n";
}

std::string factoidHtml(const json& o) {
  std::string h = "<table class=\"factoid\"><caption>" + xmlEscape(titleOf(o)) + "</caption>\n";
  for (const json& e : o["entries"]) {
    h += "<tr><th>" + xmlEscape(e.value("label", "")) + "</th><td>" + xmlEscape(cell(e["value"])) + "</td>";
    if (e.contains("value2")) h += "<td>" + xmlEscape(cell(e["value2"])) + "</td>";
    h += "</tr>\n";
  }
  return h + "</table>\n";
}

std::string matrixHtml(const json& o) {
  std::string h = "<table class=\"matrix\"><caption>" + xmlEscape(titleOf(o)) + "</caption><tr><th></th>";
  for (const json& c : o["colNames"]) h += "<th>" + xmlEscape(cell(c)) + "</th>";
  h += "</tr>\n";
  const json& names = o["rowNames"];
  for (size_t i = 0; i < o["values"].size(); ++i) {
    h += "<tr><th>" + xmlEscape(i < names.size() ? cell(names[i]) : std::to_string(i + 1)) + "</th>";
    for (const json& v : o["values"][i]) h += "<td class=\"num\">" + xmlEscape(cell(v)) + "</td>";
    h += "</tr>\n";
  }
  return h + "</table>\n";
}

std::string equationHtml(const json& o) {
  std::string h = "<div class=\"equation\"><h4>" + xmlEscape(titleOf(o)) + "</h4>\n";
  for (const json& e : o["equations"]) {
    std::string line = e.value("lhs", "") + " =";
    for (const json& t : e["terms"]) line += " " + cell(t["coef"]) + (t.value("name", "").empty() ? "" : " * " + t.value("name", ""));
    h += "<p>" + xmlEscape(line) + "</p>\n";
  }
  return h + "</div>\n";
}

void graphHtml(const json& o, const std::optional<std::string>& svg, std::ostream& out) {
  out << "<figure class=\"graph\">\n";
  if (svg) out << *svg;
  else out << "<p>" << xmlEscape(fmt::format("Graph \"{}\" ({}): no template to draw it.", titleOf(o), o.value("template", ""))) << "</p>\n";
  out << "</figure>\n";
}

std::string objectHtml(const json& o) {
  const std::string kind = o.value("kind", "");
  if (kind == "title") return "<h3 class=\"title\">" + xmlEscape(o.value("text", "")) + "</h3>\n";
  if (kind == "note") return "<p class=\"note\">" + xmlEscape(o.value("text", "")) + "</p>\n";
  if (kind == "table") return tableHtml(o);
  if (kind == "factoid") return factoidHtml(o);
  if (kind == "matrix") return matrixHtml(o);
  if (kind == "equation") return equationHtml(o);
  return "";  // plot data shows through its graphs; groups open sections
}

const char* severityWord(const std::string& s) {
  if (s == "error") return "ERROR";
  if (s == "warning") return "WARNING";
  return "NOTE";
}

void stepHtml(const json& step, size_t k, const std::vector<std::optional<std::string>>& graphs, std::ostream& out) {
  size_t graph = 0;
  std::string h = "<section class=\"step\">\n<h2>" + xmlEscape(fmt::format("Step {}: {}", k, step.value("name", ""))) + "</h2>\n";
  // Open group sections, by name, outermost first, inside the section of
  // the BY group when the step has BY groups.
  std::vector<std::string> open;
  int64_t byGroup = 0;
  auto closeGroups = [&](size_t keep) {
    while (open.size() > keep) {
      h += "</section>\n";
      open.pop_back();
    }
  };
  for (const json& o : step["objects"]) {
    if (const int64_t g = o.value("byGroup", int64_t{0}); g != byGroup) {
      closeGroups(0);
      if (byGroup != 0) h += "</section>\n";
      if (g != 0) h += "<section class=\"bygroup\"><h3 class=\"byline\">" + xmlEscape(o.value("byLine", "")) + "</h3>\n";
      byGroup = g;
    }
    std::vector<std::string> path;
    for (const json& g : member(o, "group")) path.push_back(cell(g));
    size_t keep = 0;
    while (keep < open.size() && keep < path.size() && open[keep] == path[keep]) ++keep;
    closeGroups(keep);
    if (o.value("kind", "") == "group") {
      h += "<section class=\"group\"><h3>" + xmlEscape(titleOf(o)) + "</h3>\n";
      open.push_back(o.value("name", ""));
      continue;
    }
    if (o.value("kind", "") == "graph") {
      out << h;
      h.clear();
      graphHtml(o, graph < graphs.size() ? graphs[graph] : std::nullopt, out);
      ++graph;
      continue;
    }
    h += objectHtml(o);
  }
  closeGroups(0);
  if (byGroup != 0) h += "</section>\n";
  h += "<h3>Log</h3>\n<pre class=\"log\">";
  for (const json& m : member(step, "messages")) {
    const std::string sev = m.value("severity", "");
    h += xmlEscape(fmt::format("{}: {}", severityWord(sev), m.value("text", ""))) + "\n";
    if (sev != "note" && m.contains("byLine"))
      h += xmlEscape("NOTE: " + byGroupLogText(m.value("byLine", ""))) + "\n";
  }
  h += "</pre>\n";
  if (step.contains("datasets") && !step["datasets"].empty()) {
    h += "<h3>Data sets</h3>\n<ul class=\"datasets\">\n";
    for (const json& d : step["datasets"]) {
      if (!d.is_object()) continue;
      std::string line = d.value("name", "");
      if (d.contains("path")) line += fmt::format(" ({})", d.value("path", ""));
      if (d.contains("obs")) line += fmt::format(": {} observations", d["obs"].is_number() ? d["obs"].get<long long>() : 0);
      if (d.contains("written") && !d.value("written", false)) line += ", not written";
      h += "<li>" + xmlEscape(line) + "</li>\n";
    }
    h += "</ul>\n";
  }
  out << h << "</section>\n";
}

}  // namespace

std::string svgFileName(const std::string& dir, size_t step, int64_t group, size_t graph, const std::string& name) {
  std::string clean;
  for (char c : name)
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-') clean += c;
  if (clean.empty()) clean = "graph";
  const std::string file = group > 0 ? fmt::format("step{}-{}-{:02}-{}.svg", step, group, graph, clean)
                                     : fmt::format("step{}-{:02}-{}.svg", step, graph, clean);
  return (std::filesystem::path(dir) / file).string();
}

size_t nextGraphNumber(const json& stepObjects, int64_t group) {
  size_t n = 0;
  for (const json& o : stepObjects)
    n += o.value("kind", "") == "graph" && (group < 0 || o.value("byGroup", int64_t{0}) == group);
  return n + 1;
}

std::string graphIdPrefix(size_t step, size_t graph) { return fmt::format("s{}g{}-", step, graph); }

bool drawGraphFile(const json& graph, size_t step, size_t graphInStep, const std::string& file) {
  const std::optional<std::string> svg = renderGraph(graph, graphIdPrefix(step, graphInStep));
  if (!svg) return false;
  try {
    writeFile(file, *svg);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

Drawings drawGraphs(const json& transcript) {
  Drawings d;
  size_t k = 0;
  for (const json& step : member(transcript, "steps")) {
    ++k;
    d.emplace_back();
    for (const json& o : member(step, "objects"))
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
    size_t nn = 0;
    std::map<int64_t, size_t> inGroup;
    for (auto& o : step["objects"])
      if (o.value("kind", "") == "graph") {
        const int64_t g = o.value("byGroup", int64_t{0});
        f(k, ++nn, svgFileName(dir, k, g, ++inGroup[g], o.value("name", "")), o);
      }
  }
}

void writeSvgFiles(const json& transcript, const Drawings& drawings, const std::string& dir) {
  std::filesystem::create_directories(dir);
  if (!transcript.contains("steps")) return;
  eachGraph(transcript, dir, [&](size_t k, size_t nn, const std::string& file, const json&) {
    const auto& svg = drawings.at(k - 1).at(nn - 1);
    if (svg) writeFile(file, *svg);
  });
}

void addSvgPaths(json& transcript, const std::string& dir) {
  if (!transcript.contains("steps")) return;
  eachGraph(transcript, dir, [&](size_t, size_t, const std::string& file, json& o) { o["svg"] = file; });
}

void writeHtml(const json& transcript, const Drawings& drawings, std::ostream& out) {
  out << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>vorn run</title>\n<style>\n"
         "body{font-family:sans-serif;margin:1em 2em;background:#fff;color:#000}\n"
         "table{border-collapse:collapse;margin:1em 0}caption{font-weight:bold;text-align:left}\n"
         "th,td{border:1px solid #bbb;padding:2px 6px}td.num{text-align:right}\n"
         "section.group{border-left:3px solid #ccc;padding-left:1em}\n"
         "figure.graph{margin:1em 0}pre.log{background:#f4f4f4;padding:.5em}\n"
         "</style></head><body>\n";
  size_t k = 0;
  for (const json& step : member(transcript, "steps")) {
    stepHtml(step, k + 1, k < drawings.size() ? drawings[k] : std::vector<std::optional<std::string>>{}, out);
    ++k;
  }
  out << "</body></html>\n";
}

void writeHtml(const json& transcript, const Drawings& drawings, const std::string& path) {
  std::string why;
  if (!writeFileWhole(path, [&](std::ostream& os) { writeHtml(transcript, drawings, os); }, why))
    throw std::runtime_error(why);
}

}  // namespace vorn::graphics
