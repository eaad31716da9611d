// What every graph template shares: reading the plot data of a graph
// object, and the frame of a plot (titles, the plot area that maps data to
// pixels, axes, legend and inset panel).
#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "vorn/graphics/scale.h"
#include "vorn/graphics/svg.h"

namespace vorn::graphics {

// The plot data a graph reads: its columns by name.
class PlotData {
 public:
  explicit PlotData(const nlohmann::json& graph);
  size_t rows() const { return rows_ ? rows_->size() : 0; }
  bool has(const std::string& column) const { return index(column).has_value(); }
  // A cell as a number: NaN when missing, not a number or the column is absent.
  double value(size_t row, const std::string& column) const;
  // A whole column as numbers (NaN where missing; all NaN when absent).
  std::vector<double> column(const std::string& name) const;
  // A cell as the label text it shows ("" when missing).
  std::string text(size_t row, const std::string& column) const;
  // A dynamic of the plot data (the graph's own dynamics are read directly).
  const nlohmann::json* dynamic(const std::string& name) const;

 private:
  std::optional<size_t> index(const std::string& column) const;
  const nlohmann::json* data_ = nullptr;
  mutable std::map<std::string, std::optional<size_t>> indexes_;
  const nlohmann::json* rows_ = nullptr;
};

// A graph's dynamic as a number, a text or a flag.
double dynNumber(const nlohmann::json& graph, const std::string& name, double otherwise = NAN);
std::string dynText(const nlohmann::json& graph, const std::string& name);

inline constexpr double kWidth = 640, kHeight = 480;

// A marker style by group code.
struct MarkerStyle {
  int gindex;
  const char* colour;
  const char* shape;  // circle, triangle, square, diamond, down, hexagon
};
const MarkerStyle& markerStyle(int gindex);

class PlotFrame {
 public:
  // Starts the document with title and subtitle; the plot area leaves room
  // on the right for a legend or inset panel when `panel` is set.
  PlotFrame(const nlohmann::json& graph, bool panel, const std::string& idPrefix);
  // Fixes the axes from the data ranges (padded a little unless told not
  // to) and draws the area, grid, ticks and
  // axis labels (each the long text, or the short one when it does not fit).
  void axes(const Range& x, const Range& y, const std::string& xLabel, const std::string& xShort,
            const std::string& yLabel, const std::string& yShort, bool pad = true);
  double px(double x) const;
  double py(double y) const;
  bool inside(double x, double y) const;

  void marker(double x, double y, int gindex, const std::string& obs);
  void label(double x, double y, const std::string& text, const std::string& obs);
  // A dashed reference line across the plot area at x = v or y = v.
  void refline(bool vertical, double v);
  // A line between two data points, clipped to nothing: callers keep it inside.
  void dataLine(const char* cls, const std::vector<std::pair<double, double>>& points, const char* colour,
                const char* dash = nullptr);
  void band(const std::vector<std::pair<double, double>>& upper, const std::vector<std::pair<double, double>>& lower);
  void bar(double lo, double hi, double density);
  // The panel to the right of the plot area: legend entries and inset lines.
  void legendMarker(int gindex, const std::string& text);
  void legendSwatch(const char* kind, const char* colour, const std::string& text);
  void inset(const std::vector<std::pair<std::string, long long>>& lines);

  std::string finish();
  Svg& svg() { return svg_; }

 private:
  void shape(double cx, double cy, const MarkerStyle& s, double r);
  Svg svg_;
  std::string idPrefix_;  // ids of the marker shapes, unique in a page of graphs
  double left_, top_, width_, height_;
  Axis xa_{0, 1, {}}, ya_{0, 1, {}};
  double panelY_;
};

}  // namespace vorn::graphics
