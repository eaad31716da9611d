/*
 * Turns the JSON objects and messages of a run into one HTML page. object and message append
 * markup to two per-step spools while tracking the open sections and the counts; endStep writes
 * the step's heading with those counts into the page spool, copies both spools in behind it and
 * resets the step's state. finish then closes the page and puts it at its path. A spool failure
 * does not stop the flow: the first is kept in why_ and thrown by finish. Text from the JSON goes
 * through xmlEscape, whereas a graph's drawing is inserted as markup.
 */
#include "vorn/graphics/html_report.h"

#include <stdexcept>

#include <fmt/format.h>

#include "vorn/core/transcript.h"
#include "vorn/graphics/svg.h"
#include "vorn/output/listing.h"

namespace vorn::graphics {

using nlohmann::json;

// Also gives the empty array when o is no object or the member has another type. The result refers
// into o, so o must outlive it; the static array lets the fallback outlive the call too.
const json& arrayMember(const json& o, const char* key) {
  static const json kEmpty = json::array();
  if (!o.is_object()) return kEmpty;
  const auto it = o.find(key);
  return it != o.end() && it->is_array() ? *it : kEmpty;
}

namespace {

constexpr char kPageHead[] =
    "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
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

// A cell; numbers right-aligned and never broken inside.
std::string valueCell(const json& v) {
  // The JSON type decides, so a number held as a string gets a plain cell.
  return std::string(v.is_number() ? "<td class=\"num\">" : "<td>") + xmlEscape(cellText(v)) + "</td>";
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
  for (const json& c : o["colNames"]) h += "<th>" + xmlEscape(cellText(c)) + "</th>";
  h += "</tr>\n";
  const json& names = o["rowNames"];
  for (size_t i = 0; i < o["values"].size(); ++i) {
    // Rows beyond the names are numbered from 1: with two names and three rows of values, the
    // third is headed 3.
    h += "<tr><th>" + xmlEscape(i < names.size() ? cellText(names[i]) : std::to_string(i + 1)) + "</th>";
    for (const json& v : o["values"][i]) h += "<td class=\"num\">" + xmlEscape(cellText(v)) + "</td>";
    h += "</tr>\n";
  }
  return h + "</table>\n";
}

std::string equationHtml(const json& o) {
  // An empty result makes object write nothing at all, not even the heads of waiting groups.
  if (arrayMember(o, "equations").empty()) return "";
  std::string h = "<div class=\"equation\"><h4>" + xmlEscape(titleOf(o)) + "</h4>\n";
  for (const json& e : o["equations"]) {
    std::string line = e.value("lhs", "") + " =";
    // A term with an empty name shows its coefficient alone.
    for (const json& t : e["terms"]) line += " " + cellText(t["coef"]) + (t.value("name", "").empty() ? "" : " * " + t.value("name", ""));
    h += "<p>" + xmlEscape(line) + "</p>\n";
  }
  return h + "</div>\n";
}

std::string graphHtml(const json& o, const std::optional<std::string>& svg) {
  std::string h = "<figure class=\"graph\">\n";
  if (svg) h += *svg;
  else h += "<p>" + xmlEscape(fmt::format("Graph \"{}\" ({}): no template to draw it.", titleOf(o), o.value("template", ""))) + "</p>\n";
  return h + "</figure>\n";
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

std::string datasetsHtml(const json& step) {
  if (!step.contains("datasets") || step["datasets"].empty()) return "";
  std::string h = "<h3>Data sets</h3>\n<ul class=\"datasets\">\n";
  for (const json& d : step["datasets"]) {
    if (!d.is_object()) continue;
    std::string line = d.value("name", "");
    if (d.contains("path")) line += fmt::format(" ({})", d.value("path", ""));
    // Without obs no count is shown; an obs that is not a number shows as 0 observations.
    if (d.contains("obs"))
      line += ": " + counted(d["obs"].is_number() ? static_cast<size_t>(d["obs"].get<long long>()) : 0, "observation");
    if (d.contains("written") && !d.value("written", false)) line += ", not written";
    h += "<li>" + xmlEscape(line) + "</li>\n";
  }
  return h + "</ul>\n";
}

}  // namespace

HtmlReport::HtmlReport(std::string path) : path_(std::move(path)) {
  // Noted, not thrown: finish reports it.
  if (!body_.ok() || !objects_.ok() || !log_.ok()) why_ = "no temporary file for the HTML report " + path_;
  body_.write(kPageHead);
}

// Pops the innermost groups first until the keep outermost are left. A group whose head never went
// out gets no closing tag, which keeps the sections balanced.
void HtmlReport::closeGroups(size_t keep) {
  while (open_.size() > keep) {
    if (open_.back().written) objects_.write("</section>\n");
    open_.pop_back();
  }
}

// Writes the waiting heads from the outermost in, so that the sections nest. Afterwards the whole
// stack is written, so unwritten groups can only lie at its inner end.
void HtmlReport::showing() {
  for (Open& g : open_)
    if (!g.written) {
      objects_.write(g.head);
      g.written = true;
    }
}

void HtmlReport::object(const json& o, const std::optional<std::string>& svg) {
  // A new BY group ends everything inside the old one first, because group sections lie within the
  // BY section. Number 0 means no BY group: going from 1 to 2 closes one section and opens the
  // next, going from 2 to 0 only closes.
  if (const int64_t g = o.value("byGroup", int64_t{0}); g != byGroup_) {
    closeGroups(0);
    if (byGroup_ != 0) objects_.write("</section>\n");
    if (g != 0) objects_.write("<section class=\"bygroup\"><h3 class=\"byline\">" + xmlEscape(o.value("byLine", "")) + "</h3>\n");
    byGroup_ = g;
  }
  std::vector<std::string> path;
  for (const json& g : arrayMember(o, "group")) path.push_back(cellText(g));
  // Groups shared with the object's path stay open. With A and B open, a path of A, C gives keep 1
  // and closes B; C is opened only by its own object of kind group.
  size_t keep = 0;
  while (keep < open_.size() && keep < path.size() && open_[keep].name == path[keep]) ++keep;
  closeGroups(keep);
  const std::string kind = o.value("kind", "");
  if (kind == "group") {
    open_.push_back({o.value("name", ""), "<section class=\"group\"><h3>" + xmlEscape(titleOf(o)) + "</h3>\n", false});
    return;
  }
  const std::string shown = kind == "graph" ? graphHtml(o, svg) : objectHtml(o);
  // Leaving before showing keeps a group that holds nothing visible from producing an empty
  // section.
  if (shown.empty()) return;
  showing();
  objects_.write(shown);
}

void HtmlReport::message(const json& m) {
  const std::string sev = m.value("severity", "");
  errors_ += sev == "error";
  warnings_ += sev == "warning";
  const std::string line = xmlEscape(fmt::format("{}: {}", severityWord(sev), m.value("text", "")));
  log_.write(sev == "error" || sev == "warning" ? "<span class=\"" + sev + "\">" + line + "</span>\n" : line + "\n");
  if (sev != "note" && m.contains("byLine"))
    log_.write(xmlEscape("NOTE: " + byGroupLogText(m.value("byLine", ""))) + "\n");
}

void HtmlReport::endStep(const json& step) {
  // Sections still open are closed into objects_ before it is copied, or their end tags would be
  // missing from the step.
  closeGroups(0);
  if (byGroup_ != 0) objects_.write("</section>\n");
  std::string h = "<section class=\"step\">\n<h2>" + xmlEscape(fmt::format("Step {}: {}", ++steps_, step.value("name", ""))) + "</h2>\n";
  h += fmt::format("<p class=\"logcount\"><span class=\"{}\">{}</span>, <span class=\"{}\">{}</span> in the log</p>\n",
                   errors_ ? "error" : "none", counted(errors_, "error"), warnings_ ? "warning" : "none",
                   counted(warnings_, "warning"));
  if (step.contains("program") && step["program"].is_string())
    h += "<pre class=\"program\">" + xmlEscape(step["program"].get<std::string>()) + "</pre>\n";
  body_.write(h);
  bool copied = objects_.copyTo(body_);
  body_.write("<h3>Log</h3>\n<pre class=\"log\">");
  // copyTo stands first in the expression so that the log is copied even when the objects could
  // not be.
  copied = log_.copyTo(body_) && copied;
  body_.write("</pre>\n" + datasetsHtml(step) + "</section>\n");
  if (!copied && why_.empty()) why_ = "a temporary file of the HTML report " + path_ + " could not be written";
  objects_.clear();
  log_.clear();
  if ((!objects_.ok() || !log_.ok()) && why_.empty()) why_ = "no temporary file for the HTML report " + path_;
  errors_ = warnings_ = 0;
  open_.clear();
  // Back to 0, or the next step's first object with the same BY group number would open no section
  // of its own.
  byGroup_ = 0;
}

// The file's own temporary is made only now, as for the other run files.
void HtmlReport::finish() {
  // A failure noted in an earlier step skips the placing altogether. The test below is separate
  // because putInPlace is handed why_ and may set it.
  if (why_.empty()) {
    body_.write("</body></html>\n");
    putInPlace(body_, path_, why_);
  }
  if (!why_.empty()) throw std::runtime_error(why_);
}

}  // namespace vorn::graphics
