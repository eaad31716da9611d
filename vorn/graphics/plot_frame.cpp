#include "vorn/graphics/plot_frame.h"

#include <cmath>

#include "vorn/output/listing.h"

namespace vorn::graphics {

using nlohmann::json;

namespace {

constexpr double kCharWidth = 7;  // a 12-pixel character, about
constexpr const char* kRefColour = "#ff7f0e";

constexpr MarkerStyle kStyles[] = {
    {1, "#1f77b4", "circle"}, {2, "#d62728", "triangle"}, {3, "#2ca02c", "square"},
    {4, "#9467bd", "diamond"}, {33, "#8c564b", "down"},   {6, "#e377c2", "hexagon"},
};

double cellNumber(const json& v) {
  if (v.is_number()) return v.get<double>();
  return NAN;
}

}  // namespace

const MarkerStyle& markerStyle(int gindex) {
  for (const MarkerStyle& s : kStyles)
    if (s.gindex == gindex) return s;
  return kStyles[0];
}

PlotData::PlotData(const json& graph) {
  const json* data = graph.contains("data") && graph["data"].is_array() && !graph["data"].empty() ? &graph["data"][0]
                                                                                                 : nullptr;
  if (!data || !data->is_object()) return;
  data_ = data;
  if (data->contains("rows") && (*data)["rows"].is_array()) rows_ = &(*data)["rows"];
}

std::optional<size_t> PlotData::index(const std::string& column) const {
  if (auto it = indexes_.find(column); it != indexes_.end()) return it->second;
  std::optional<size_t> found;
  if (data_ && data_->contains("columns")) {
    const json& cols = (*data_)["columns"];
    for (size_t i = 0; i < cols.size() && !found; ++i)
      if (cols[i].value("name", "") == column) found = i;
  }
  indexes_[column] = found;
  return found;
}

double PlotData::value(size_t row, const std::string& column) const {
  const auto i = index(column);
  if (!i || !rows_) return NAN;
  const json& r = (*rows_)[row];
  return *i < r.size() ? cellNumber(r[*i]) : NAN;
}

std::vector<double> PlotData::column(const std::string& name) const {
  std::vector<double> v(rows(), NAN);
  const auto i = index(name);
  if (!i) return v;
  for (size_t r = 0; r < v.size(); ++r) {
    const json& row = (*rows_)[r];
    if (*i < row.size()) v[r] = cellNumber(row[*i]);
  }
  return v;
}

std::string PlotData::text(size_t row, const std::string& column) const {
  const auto i = index(column);
  if (!i || !rows_) return "";
  const json& r = (*rows_)[row];
  if (*i >= r.size()) return "";
  const json& v = r[*i];
  if (v.is_number()) return formatNumber(v.get<double>());
  if (!v.is_string()) return "";
  // Missing numbers are strings in the transcript; text columns hold texts.
  const auto& cols = (*data_)["columns"];
  const std::string type = cols[*i].value("type", "");
  if (type == "double" || type == "int") return "";
  std::string s = v.get<std::string>();
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

const json* PlotData::dynamic(const std::string& name) const {
  if (!data_ || !data_->contains("dynamics") || !(*data_)["dynamics"].contains(name)) return nullptr;
  return &(*data_)["dynamics"][name];
}

double dynNumber(const json& graph, const std::string& name, double otherwise) {
  if (!graph.contains("dynamics") || !graph["dynamics"].contains(name)) return otherwise;
  const json& v = graph["dynamics"][name];
  return v.is_number() ? v.get<double>() : otherwise;
}

std::string dynText(const json& graph, const std::string& name) {
  if (!graph.contains("dynamics") || !graph["dynamics"].contains(name)) return "";
  const json& v = graph["dynamics"][name];
  return v.is_string() ? v.get<std::string>() : v.dump();
}

PlotFrame::PlotFrame(const json& graph, bool panel, const std::string& idPrefix)
    : svg_(kWidth, kHeight), idPrefix_(idPrefix + "m") {
  left_ = 72;
  top_ = 62;
  width_ = kWidth - left_ - (panel ? 196 : 28);
  height_ = kHeight - top_ - 62;
  panelY_ = top_ + 8;
  svg_.empty("rect", {{"class", "background"}, {"x", "0"}, {"y", "0"}, {"width", num(kWidth)},
                      {"height", num(kHeight)}, {"fill", "#ffffff"}});
  // One shape per group code, used by every marker of that group.
  svg_.open("defs", {});
  for (const MarkerStyle& m : kStyles) {
    svg_.open("g", {{"id", idPrefix_ + std::to_string(m.gindex)}});
    shape(0, 0, m, 5);
    svg_.close("g");
  }
  svg_.close("defs");
  svg_.text("text", {{"class", "title"}, {"x", num(kWidth / 2)}, {"y", "24"}, {"text-anchor", "middle"},
                     {"font-size", "16"}, {"font-weight", "bold"}, {"fill", "#000000"}},
            graph.value("label", ""));
  std::string sub;
  if (graph.contains("attrs") && graph["attrs"].contains("0x136") && graph["attrs"]["0x136"].is_string())
    sub = graph["attrs"]["0x136"].get<std::string>();
  svg_.text("text", {{"class", "subtitle"}, {"x", num(kWidth / 2)}, {"y", "44"}, {"text-anchor", "middle"},
                     {"font-size", "12"}, {"fill", "#333333"}},
            sub);
}

void PlotFrame::axes(const Range& x, const Range& y, const std::string& xLabel, const std::string& xShort,
                     const std::string& yLabel, const std::string& yShort, bool pad) {
  // A little room around the data so that points on the edge stay visible;
  // an axis that starts or ends at 0 keeps it.
  auto padded = [pad](Range r) {
    if (pad && r.any && r.hi > r.lo) {
      const double room = 0.03 * (r.hi - r.lo);
      if (r.lo != 0) r.lo -= room;
      if (r.hi != 0) r.hi += room;
    }
    return r;
  };
  xa_ = niceAxis(padded(x));
  ya_ = niceAxis(padded(y));
  svg_.empty("rect", {{"class", "plotarea"}, {"x", num(left_)}, {"y", num(top_)}, {"width", num(width_)},
                      {"height", num(height_)}, {"fill", "#ffffff"}, {"stroke", "#444444"},
                      {"data-xmin", exact(xa_.lo)}, {"data-xmax", exact(xa_.hi)}, {"data-ymin", exact(ya_.lo)},
                      {"data-ymax", exact(ya_.hi)}, {"data-left", exact(left_)}, {"data-top", exact(top_)},
                      {"data-width", exact(width_)}, {"data-height", exact(height_)}});
  const double bottom = top_ + height_;
  for (double t : xa_.ticks) {
    svg_.empty("line", {{"class", "tick"}, {"x1", num(px(t))}, {"y1", num(bottom)}, {"x2", num(px(t))},
                        {"y2", num(bottom + 5)}, {"stroke", "#444444"}});
    svg_.text("text", {{"class", "ticklabel"}, {"x", num(px(t))}, {"y", num(bottom + 18)}, {"text-anchor", "middle"},
                       {"font-size", "11"}, {"fill", "#333333"}},
              formatNumber(t));
  }
  for (double t : ya_.ticks) {
    svg_.empty("line", {{"class", "tick"}, {"x1", num(left_ - 5)}, {"y1", num(py(t))}, {"x2", num(left_)},
                        {"y2", num(py(t))}, {"stroke", "#444444"}});
    svg_.text("text", {{"class", "ticklabel"}, {"x", num(left_ - 8)}, {"y", num(py(t) + 4)}, {"text-anchor", "end"},
                       {"font-size", "11"}, {"fill", "#333333"}},
              formatNumber(t));
  }
  const std::string xl = xLabel.size() * kCharWidth > width_ && !xShort.empty() ? xShort : xLabel;
  const std::string yl = yLabel.size() * kCharWidth > height_ && !yShort.empty() ? yShort : yLabel;
  svg_.text("text", {{"class", "axislabel"}, {"x", num(left_ + width_ / 2)}, {"y", num(bottom + 40)},
                     {"text-anchor", "middle"}, {"font-size", "12"}, {"fill", "#000000"}},
            xl);
  const double cy = top_ + height_ / 2;
  svg_.text("text", {{"class", "axislabel"}, {"x", "20"}, {"y", num(cy)}, {"text-anchor", "middle"},
                     {"font-size", "12"}, {"fill", "#000000"}, {"transform", "rotate(-90 20 " + num(cy) + ")"}},
            yl);
}

double PlotFrame::px(double x) const { return left_ + (x - xa_.lo) / (xa_.hi - xa_.lo) * width_; }
double PlotFrame::py(double y) const { return top_ + height_ - (y - ya_.lo) / (ya_.hi - ya_.lo) * height_; }
bool PlotFrame::inside(double x, double y) const {
  return std::isfinite(x) && std::isfinite(y) && x >= xa_.lo && x <= xa_.hi && y >= ya_.lo && y <= ya_.hi;
}

void PlotFrame::shape(double cx, double cy, const MarkerStyle& s, double r) {
  const std::string shape = s.shape;
  auto polygon = [&](std::initializer_list<std::pair<double, double>> pts) {
    std::string d;
    for (const auto& [dx, dy] : pts) d += (d.empty() ? "" : " ") + num(cx + dx * r) + "," + num(cy + dy * r);
    svg_.empty("polygon", {{"points", d}, {"fill", s.colour}, {"stroke", "#000000"}, {"stroke-width", "0.5"}});
  };
  if (shape == "circle") {
    svg_.empty("circle", {{"cx", num(cx)}, {"cy", num(cy)}, {"r", num(r)}, {"fill", s.colour}, {"stroke", "#000000"},
                          {"stroke-width", "0.5"}});
  } else if (shape == "triangle") {
    polygon({{0, -1.25}, {1.1, 0.75}, {-1.1, 0.75}});
  } else if (shape == "down") {
    polygon({{0, 1.25}, {1.1, -0.75}, {-1.1, -0.75}});
  } else if (shape == "square") {
    polygon({{-0.9, -0.9}, {0.9, -0.9}, {0.9, 0.9}, {-0.9, 0.9}});
  } else if (shape == "diamond") {
    polygon({{0, -1.25}, {1.25, 0}, {0, 1.25}, {-1.25, 0}});
  } else {
    polygon({{1, 0}, {0.5, 0.87}, {-0.5, 0.87}, {-1, 0}, {-0.5, -0.87}, {0.5, -0.87}});
  }
}

void PlotFrame::marker(double x, double y, int gindex, const std::string& obs) {
  if (!inside(x, y)) return;
  // Written directly: plots carry one of these per observation.
  const int g = markerStyle(gindex).gindex;
  std::string m = "<use class=\"marker\" href=\"#" + idPrefix_ + std::to_string(g) + "\" data-gindex=\"" +
                  std::to_string(g) + "\" data-obs=\"" + xmlEscape(obs) + "\" transform=\"translate(";
  appendNum(m, px(x));
  m += ',';
  appendNum(m, py(y));
  m += ")\"/>\n";
  svg_.raw(m);
}

void PlotFrame::label(double x, double y, const std::string& text, const std::string& obs) {
  if (!inside(x, y) || text.empty()) return;
  svg_.text("text", {{"class", "label"}, {"data-obs", obs}, {"x", num(px(x) + 7)}, {"y", num(py(y) - 6)},
                     {"font-size", "11"}, {"fill", "#000000"}},
            text);
}

void PlotFrame::refline(bool vertical, double v) {
  if (!std::isfinite(v)) return;
  if (vertical ? (v < xa_.lo || v > xa_.hi) : (v < ya_.lo || v > ya_.hi)) return;
  const double x1 = vertical ? px(v) : left_, x2 = vertical ? px(v) : left_ + width_;
  const double y1 = vertical ? top_ : py(v), y2 = vertical ? top_ + height_ : py(v);
  svg_.empty("line", {{"class", "refline"}, {"data-axis", vertical ? "x" : "y"}, {"data-value", exact(v)},
                      {"x1", num(x1)}, {"y1", num(y1)}, {"x2", num(x2)}, {"y2", num(y2)}, {"stroke", kRefColour},
                      {"stroke-width", "2"}, {"stroke-dasharray", "6,3"}});
}

void PlotFrame::dataLine(const char* cls, const std::vector<std::pair<double, double>>& points, const char* colour,
                         const char* dash) {
  if (points.size() < 2) return;
  std::string d;
  d.reserve(points.size() * 16);
  for (const auto& [x, y] : points) {
    if (!d.empty()) d += ' ';
    appendNum(d, px(x));
    d += ',';
    appendNum(d, py(y));
  }
  if (dash)
    svg_.empty("polyline", {{"class", cls}, {"points", d}, {"fill", "none"}, {"stroke", colour}, {"stroke-width", "2"},
                            {"stroke-dasharray", dash}});
  else
    svg_.empty("polyline", {{"class", cls}, {"points", d}, {"fill", "none"}, {"stroke", colour}, {"stroke-width", "2"}});
}

void PlotFrame::band(const std::vector<std::pair<double, double>>& upper,
                     const std::vector<std::pair<double, double>>& lower) {
  if (upper.size() < 2) return;
  std::string d;
  d.reserve((upper.size() + lower.size()) * 16);
  auto add = [&](double x, double y) {
    if (!d.empty()) d += ' ';
    appendNum(d, px(x));
    d += ',';
    appendNum(d, py(y));
  };
  for (const auto& [x, y] : upper) add(x, y);
  for (auto it = lower.rbegin(); it != lower.rend(); ++it) add(it->first, it->second);
  svg_.empty("polygon", {{"class", "band"}, {"points", d}, {"fill", "#c6dbef"}, {"stroke", "none"}});
}

void PlotFrame::bar(double lo, double hi, double density) {
  const double x1 = px(lo), x2 = px(hi), y = py(density), y0 = py(0 > ya_.lo ? 0 : ya_.lo);
  svg_.empty("rect", {{"class", "bar"}, {"data-lo", exact(lo)}, {"data-hi", exact(hi)}, {"data-density", exact(density)},
                      {"x", num(x1)}, {"y", num(y)}, {"width", num(x2 - x1)}, {"height", num(y0 - y)},
                      {"fill", "#aec7e8"}, {"stroke", "#3a5f8a"}, {"stroke-width", "0.75"}});
}

void PlotFrame::legendMarker(int gindex, const std::string& text) {
  const double x = left_ + width_ + 16;
  svg_.open("g", {{"class", "legend"}, {"data-gindex", std::to_string(gindex)}});
  shape(x + 6, panelY_, markerStyle(gindex), 5);
  svg_.text("text", {{"x", num(x + 18)}, {"y", num(panelY_ + 4)}, {"font-size", "11"}, {"fill", "#000000"}}, text);
  svg_.close("g");
  panelY_ += 18;
}

void PlotFrame::legendSwatch(const char* kind, const char* colour, const std::string& text) {
  const double x = left_ + width_ + 16;
  svg_.open("g", {{"class", "legend"}, {"data-kind", kind}});
  if (std::string(kind) == "band")
    svg_.empty("rect", {{"x", num(x)}, {"y", num(panelY_ - 5)}, {"width", "12"}, {"height", "10"}, {"fill", colour}});
  else
    svg_.empty("line", {{"x1", num(x)}, {"y1", num(panelY_)}, {"x2", num(x + 12)}, {"y2", num(panelY_)},
                        {"stroke", colour}, {"stroke-width", "2"}});
  svg_.text("text", {{"x", num(x + 18)}, {"y", num(panelY_ + 4)}, {"font-size", "11"}, {"fill", "#000000"}}, text);
  svg_.close("g");
  panelY_ += 18;
}

void PlotFrame::inset(const std::vector<std::pair<std::string, long long>>& lines) {
  const double x = left_ + width_ + 16;
  panelY_ += 8;
  svg_.open("g", {{"class", "inset"}});
  svg_.empty("rect", {{"x", num(x - 6)}, {"y", num(panelY_ - 14)}, {"width", "160"},
                      {"height", num(18.0 * static_cast<double>(lines.size()) + 8)}, {"fill", "#ffffff"},
                      {"stroke", "#444444"}});
  for (const auto& [name, count] : lines) {
    svg_.text("text", {{"class", "inset-line"}, {"data-count", std::to_string(count)}, {"x", num(x)},
                       {"y", num(panelY_)}, {"font-size", "11"}, {"fill", "#000000"}},
              name + " " + std::to_string(count));
    panelY_ += 18;
  }
  svg_.close("g");
}

std::string PlotFrame::finish() { return svg_.str(); }

}  // namespace vorn::graphics
