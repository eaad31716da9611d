/*
 * Turns published objects, held as JSON, into aligned plain text, each written to a stream as it
 * comes. The listener that enableListing sets on the host's transcript writes a BY line when a new
 * group starts, then passes the object to writeListing, which picks a writer by the object's kind.
 * Tables, factoids and matrices become text columns, with cells made by cellText, for
 * out::writeGrid to lay out; the other kinds write their lines directly. The writers share
 * gLineWidth, so setListingWidth must run before the output it is meant to shape.
 */
#include "vorn/output/listing.h"

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <memory>

#include <fmt/format.h>

#include "vorn/core/host.h"
#include "vorn/output/text_grid.h"

namespace vorn {

namespace {

using nlohmann::json;
using out::TextColumn;

constexpr size_t kDefaultLineWidth = 100;
// The width the listing is written in (options linesize=, --linesize).
size_t gLineWidth = kDefaultLineWidth;

// Pads on the left only: 20 characters in a width of 100 get 40 spaces. Text as wide as the line
// is returned as it is, which also keeps the unsigned subtraction from wrapping.
std::string centred(const std::string& s) {
  return s.size() >= gLineWidth ? s : std::string((gLineWidth - s.size()) / 2, ' ') + s;
}

// A p-value: 4 decimals, "<.0001" below 0.0001.
std::string pValueText(const json& v) {
  // A missing value can arrive as text such as ".A", so anything but a number is shown as an
  // ordinary cell.
  if (!v.is_number()) return cellText(v);
  const double p = v.get<double>();
  if (std::isnan(p)) return cellText(v);
  return p < 1e-4 ? "<.0001" : fmt::format("{:.4f}", p);
}

// Pads the numbers of a column on the right so that their decimal points
// (or, without one, their last digits) line up once the column is
// right-aligned.
void alignPoints(std::vector<std::string>& cells) {
  // Counts the point and what follows it: "1.25" gives 3 and "12" gives 0, so beside "1.25" the
  // "12" gets three spaces.
  auto tail = [](const std::string& s) {
    const size_t dot = s.find('.');
    return dot == std::string::npos ? size_t{0} : s.size() - dot;
  };
  size_t most = 0;
  for (const std::string& c : cells) most = std::max(most, tail(c));
  for (std::string& c : cells) c += std::string(most - tail(c), ' ');
}

// The leading label columns a continuation panel repeats: texts, the Obs
// column and ID columns, up to the first column that is none of them.
size_t labelColumns(const json& columns) {
  size_t k = 0;
  for (; k < columns.size(); ++k) {
    const json& c = columns[k];
    const std::string type = c.value("type", "");
    const bool text = type != "double" && type != "int";
    if (!text && c.value("name", "") != "Obs" && c.value("template", "") != "IdVars") break;
  }
  // When the loop meets no data column, 0 is returned, so a table made of labels alone repeats
  // nothing.
  return k == columns.size() ? 0 : k;
}

std::string titleOf(const json& o) {
  std::string label = o.value("label", "");
  return label.empty() ? o.value("name", "") : label;
}

// The blank line comes even for an empty text, so an untitled object still stands apart from the
// one before it.
void heading(std::ostream& os, const std::string& text, char rule) {
  os << '\n';
  if (text.empty()) return;
  os << text << '\n' << std::string(text.size(), rule) << '\n';
}

void writeTitle(const json& o, std::ostream& os) { os << '\n' << centred(o.value("text", "")) << '\n'; }

void writeGroup(const json& o, std::ostream& os) { heading(os, titleOf(o), '='); }

void writeNote(const json& o, std::ostream& os) {
  const std::string text = o.value("text", "");
  os << '\n' << (o.value("justify", "l") == "c" ? centred(text) : text) << '\n';
}

// Built column by column, with one pass over the rows for each. The rows must be a real array with
// a cell for every column: this writer gets no sources to resolve a placeholder, and row[c] is not
// range checked.
void writeTable(const json& o, std::ostream& os) {
  heading(os, titleOf(o), '-');
  std::vector<TextColumn> cols;
  const json& columns = o["columns"];
  for (size_t c = 0; c < columns.size(); ++c) {
    TextColumn t;
    std::string label = columns[c].value("label", "");
    t.header = label.empty() ? columns[c].value("name", "") : label;
    const std::string type = columns[c].value("type", "");
    t.right = type == "double" || type == "int";
    // A numeric column is taken for p-values by its header alone: "Pr > F" qualifies, "Prob" does
    // not.
    const bool pValue = t.right && t.header.rfind("Pr ", 0) == 0;
    for (const json& row : o["rows"]) t.cells.push_back(pValue ? pValueText(row[c]) : cellText(row[c]));
    if (t.right) alignPoints(t.cells);
    cols.push_back(std::move(t));
  }
  out::writeGrid(os, cols, true, labelColumns(columns), gLineWidth);
}

void writeFactoid(const json& o, std::ostream& os) {
  heading(os, titleOf(o), '-');
  std::vector<TextColumn> cols(3);
  bool second = false;
  for (const json& e : o["entries"]) {
    cols[0].cells.push_back(e.value("label", ""));
    cols[1].cells.push_back(cellText(e["value"]));
    // An entry without a second value still adds an empty cell, so the three columns stay equally
    // long.
    cols[2].cells.push_back(e.contains("value2") ? cellText(e["value2"]) : "");
    second = second || e.contains("value2");
  }
  if (!second) cols.pop_back();
  out::writeGrid(os, cols, false, 0, gLineWidth);
}

void writeMatrix(const json& o, std::ostream& os) {
  heading(os, titleOf(o), '-');
  const json& values = o["values"];
  const json& rowNames = o["rowNames"];
  const json& colNames = o["colNames"];
  // Names may be fewer than the dimensions: with nrows 3 and two row names, the third row is
  // labelled "3". The values must fill all nrows by ncols cells.
  const size_t nr = o.value("nrows", 0), nc = o.value("ncols", 0);
  std::vector<TextColumn> cols(nc + 1);
  for (size_t i = 0; i < nr; ++i)
    cols[0].cells.push_back(i < rowNames.size() ? rowNames[i].get<std::string>() : std::to_string(i + 1));
  for (size_t k = 0; k < nc; ++k) {
    cols[k + 1].header = k < colNames.size() ? colNames[k].get<std::string>() : std::to_string(k + 1);
    cols[k + 1].right = true;
    for (size_t i = 0; i < nr; ++i) cols[k + 1].cells.push_back(cellText(values[i][k]));
    alignPoints(cols[k + 1].cells);
  }
  out::writeGrid(os, cols, true, 1, gLineWidth);
}

// NAME = c0 + c1 * T1 - c2 * T2
void writeEquation(const json& o, std::ostream& os) {
  heading(os, titleOf(o), '-');
  for (const json& e : o["equations"]) {
    std::string line = e.value("lhs", "") + " =";
    const json& terms = e["terms"];
    const json& c0 = e["lhsCoef"];
    // A zero constant is dropped only when terms follow, so the right side is never empty. A
    // constant that is not a number, such as a missing value, is shown.
    const bool showConstant = terms.empty() || !c0.is_number() || c0.get<double>() != 0;
    if (showConstant) line += " " + cellText(c0);
    bool first = !showConstant;
    for (const json& t : terms) {
      const json& c = t["coef"];
      const bool negative = c.is_number() && c.get<double>() < 0;
      std::string mag = negative ? formatNumber(-c.get<double>()) : cellText(c);
      // The first item carries its sign against the number, later ones as an operator: constant 0
      // with coefficient -2 gives "Y = -2 * X", constant 1.5 gives "Y = 1.5 - 2 * X".
      if (first) line += negative ? " -" + mag : " " + mag;
      else line += negative ? " - " + mag : " + " + mag;
      line += " * " + t.value("name", "");
      first = false;
    }
    os << line << '\n';
  }
}

// The rows of its plot data may be kept apart (sources).
void writeGraph(const json& o, const RowSources& sources, std::ostream& os) {
  size_t rows = 0;
  std::string names;
  for (const json& d : o["data"]) {
    rows += rowCount(d["rows"], sources);
    names += (names.empty() ? "" : ", ") + d.value("name", "");
  }
  const std::string where = o.contains("svg") ? "drawn in " + o["svg"].get<std::string>() : "not drawn";
  os << '\n'
     << fmt::format("Graph \"{}\" ({}): plot data {} with {} rows; {}.", titleOf(o), o.value("template", ""), names,
                    rows, where)
     << '\n';
}

void writeNothing(const json&, std::ostream&) {}

// Pairs a kind with its writer. Graphs are not in the table because their writer also needs the
// row sources.
struct KindWriter {
  const char* kind;
  void (*write)(const json& o, std::ostream& os);
};

// Plot data shows only through the graphs that use it.
constexpr KindWriter kWriters[] = {
    {"title", &writeTitle},     {"group", &writeGroup},       {"note", &writeNote},
    {"table", &writeTable},     {"factoid", &writeFactoid},   {"matrix", &writeMatrix},
    {"equation", &writeEquation}, {"plotdata", &writeNothing},
};

}  // namespace

std::string cellText(const json& v) {
  // Floats must be tested first, as is_number holds for them too. Integers go through dump, which
  // keeps every digit where formatNumber would round large ones.
  if (v.is_number_float()) return formatNumber(v.get<double>());
  if (v.is_number()) return v.dump();
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
  return "";
}

std::string formatNumber(double v) {
  if (std::isnan(v)) return ".";
  if (std::isinf(v)) return v > 0 ? "Inf" : "-Inf";
  // Whole values below 1e15 print in full, larger ones with an exponent: 3.0 gives "3", 1e15 gives
  // "1E+15". The test against 0 turns negative zero into "0".
  if (v == std::floor(v) && std::fabs(v) < 1e15) return fmt::format("{:.0f}", v == 0 ? 0.0 : v);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.8G", v);
  return buf;
}

void setListingWidth(size_t width) { gLineWidth = width; }

// An object of a kind that has no writer prints nothing. The flush after each object makes it
// visible while the run goes on.
void writeListing(const json& object, std::ostream& os, const RowSources& sources) {
  const std::string kind = object.value("kind", "");
  if (kind == "graph") {
    writeGraph(object, sources, os);
    os.flush();
    return;
  }
  for (const KindWriter& w : kWriters)
    if (kind == w.kind) {
      w.write(object, os);
      os.flush();
      return;
    }
}

std::string byRule(const std::string& line, size_t width) {
  const std::string text = " " + line + " ";
  // A line too long for the width keeps two dashes on each side and may run past it.
  if (text.size() + 2 >= width) return "--" + text + "--";
  // An odd remainder goes to the right: "Region=3" with its spaces is 10 characters, so width 21
  // gives 5 dashes, then 6.
  const size_t left = (width - text.size()) / 2;
  return std::string(left, '-') + text + std::string(width - text.size() - left, '-');
}

void enableListing(Host& host, std::ostream& os) {
  // Before the first object of each BY group of a step, the group's BY line.
  struct Seen {
    size_t step = 0;
    int64_t group = 0;
  };
  // Shared so that the state outlives this call and persists between objects. The stream and the
  // transcript are held by reference and must live as long as the listener.
  auto seen = std::make_shared<Seen>();
  Transcript& t = host.transcript();
  t.setListener([&os, &t, seen](const json& object, const RowSources& sources) {
    const size_t step = t.document()["steps"].size();
    // BY groups are counted anew per step, so the remembered group is reset; otherwise group 1 of
    // a step following another group 1 would get no line.
    if (step != seen->step) *seen = Seen{step, 0};
    const int64_t group = object.value("byGroup", int64_t{0});
    // Group 0, also the default when the member is absent, means no BY group: it writes no line
    // and leaves the remembered group alone.
    if (group != 0 && group != seen->group) {
      os << '\n' << byRule(object.value("byLine", ""), gLineWidth) << '\n';
      seen->group = group;
    }
    writeListing(object, os, sources);
  });
}

}  // namespace vorn
