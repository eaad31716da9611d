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

// A cell; numbers right-aligned and never broken inside.
std::string valueCell(const json& v) {
  return std::string(v.is_number() ? "<td class=\"num\">" : "<td>") + xmlEscape(cell(v)) + "</td>";
}

std::string titleOf(const json& o) {
  const std::string label = o.value("label", "");
  return label.empty() ? o.value("name", "") : label;
}

// A table's title above it, as wide as the page allows rather than the table.
std::string captionHtml(const json& o) { return "<p class=\"caption\">" + xmlEscape(titleOf(o)) + "</p>\n"; }

std::string tableHtml(const json& o) {
  std::string h = captionHtml(o) + "<table class=\"table\"><tr>";
  for (const json& c : o["columns"]) {
    const std::string label = c.value("label", "");
    h += "<th>" + xmlEscape(label.empty() ? c.value("name", "") : label) + "</th>";
  }
  h += "</tr>\n";
  for (const json& r : o["rows"]) {
    h += "<tr>";
    for (const json& v : r) h += valueCell(v);
    h += "</tr>\n";
  }
  return h + "</table>\n";
}

std::string factoidHtml(const json& o) {
  std::string h = captionHtml(o) + "<table class=\"factoid\">\n";
  for (const json& e : o["entries"]) {
    h += "<tr><th>" + xmlEscape(e.value("label", "")) + "</th>" + valueCell(e["value"]);
    if (e.contains("value2")) h += valueCell(e["value2"]);
    h += "</tr>\n";
  }
  return h + "</table>\n";
}

std::string matrixHtml(const json& o) {
  std::string h = captionHtml(o) + "<table class=\"matrix\"><tr><th></th>";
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
  if (member(o, "equations").empty()) return "";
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

// "1 warning", "2 errors".
std::string counted(size_t n, const char* word) { return fmt::format("{} {}{}", n, word, n == 1 ? "" : "s"); }

void stepHtml(const json& step, size_t k, const std::vector<std::optional<std::string>>& graphs, std::ostream& out) {
  size_t graph = 0;
  std::string h = "<section class=\"step\">\n<h2>" + xmlEscape(fmt::format("Step {}: {}", k, step.value("name", ""))) + "</h2>\n";
  size_t errors = 0, warnings = 0;
  for (const json& m : member(step, "messages")) {
    errors += m.value("severity", "") == "error";
    warnings += m.value("severity", "") == "warning";
  }
  h += fmt::format("<p class=\"logcount\"><span class=\"{}\">{}</span>, <span class=\"{}\">{}</span> in the log</p>\n",
                   errors ? "error" : "none", counted(errors, "error"), warnings ? "warning" : "none",
                   counted(warnings, "warning"));
  if (step.contains("program") && step["program"].is_string())
    h += "<pre class=\"program\">" + xmlEscape(step["program"].get<std::string>()) + "</pre>\n";
  // Open group sections, by name, outermost first, inside the section of
  // the BY group when the step has BY groups. A group's section is written
  // when something is shown in it: a group with nothing to show is left out.
  struct Open {
    std::string name, head;
    bool written;
  };
  std::vector<Open> open;
  int64_t byGroup = 0;
  auto closeGroups = [&](size_t keep) {
    while (open.size() > keep) {
      if (open.back().written) h += "</section>\n";
      open.pop_back();
    }
  };
  auto showing = [&] {
    for (Open& g : open)
      if (!g.written) {
        h += g.head;
        g.written = true;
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
    while (keep < open.size() && keep < path.size() && open[keep].name == path[keep]) ++keep;
    closeGroups(keep);
    if (o.value("kind", "") == "group") {
      open.push_back({o.value("name", ""), "<section class=\"group\"><h3>" + xmlEscape(titleOf(o)) + "</h3>\n", false});
      continue;
    }
    if (o.value("kind", "") == "graph") {
      showing();
      out << h;
      h.clear();
      graphHtml(o, graph < graphs.size() ? graphs[graph] : std::nullopt, out);
      ++graph;
      continue;
    }
    const std::string shown = objectHtml(o);
    if (shown.empty()) continue;
    showing();
    h += shown;
  }
  closeGroups(0);
  if (byGroup != 0) h += "</section>\n";
  h += "<h3>Log</h3>\n<pre class=\"log\">";
  for (const json& m : member(step, "messages")) {
    const std::string sev = m.value("severity", "");
    const std::string line = xmlEscape(fmt::format("{}: {}", severityWord(sev), m.value("text", "")));
    h += sev == "error" || sev == "warning" ? "<span class=\"" + sev + "\">" + line + "</span>\n" : line + "\n";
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
      if (d.contains("obs"))
        line += ": " + counted(d["obs"].is_number() ? static_cast<size_t>(d["obs"].get<long long>()) : 0, "observation");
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
  out << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>vorn run</title>\n<style>\n"
         "body{font-family:sans-serif;margin:1em 2em;background:#fff;color:#000}\n"
         "table{border-collapse:collapse;margin:0 0 1em 0}p.caption{font-weight:bold;margin:1em 0 .2em 0}\n"
         "th,td{border:1px solid #bbb;padding:2px 6px}td.num{text-align:right;white-space:nowrap}\n"
         "section.group{border-left:3px solid #ccc;padding-left:1em}\n"
         "figure.graph{margin:1em 0;max-width:640px}figure.graph svg{width:100%;height:auto;display:block}\n"
         "pre{white-space:pre-wrap;overflow-wrap:anywhere}pre.log{background:#f4f4f4;padding:.5em}\n"
         "pre.program{background:#eef3fa;padding:.5em;border-left:3px solid #8fa8c8}\n"
         "span.error{color:#b00000;font-weight:bold}span.warning{color:#9a5b00;font-weight:bold}\n"
         "p.logcount span.none{color:#555}\n"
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
