// What every graph template shares: reading the plot data of a graph
// object, and the frame of a plot (titles, the plot area that maps data to
// pixels, axes, legend and inset panel).
#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "vorn/core/transcript.h"
#include "vorn/graphics/scale.h"
#include "vorn/graphics/svg.h"

namespace vorn::graphics {

// The plot data a graph reads: its columns by name. Its rows are in the
// graph object, or in the source its placeholder names (a graph being
// published).
class PlotData {
 public:
  explicit PlotData(const nlohmann::json& graph, const RowSources& sources = {});
  size_t rows() const { return source_ ? source_->size() : rows_ ? rows_->size() : 0; }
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
  // Cell (row, column); null past the end of the row.
  const nlohmann::json& cell(size_t row, size_t column) const;
  const nlohmann::json* data_ = nullptr;
  mutable std::map<std::string, std::optional<size_t>> indexes_;
  const nlohmann::json* rows_ = nullptr;
  const RowSource* source_ = nullptr;
  mutable nlohmann::json cell_;  // the last cell taken from source_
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

// Above this many markers a plot draws them as one path per group code,
// one marker per 2-pixel cell and group, and only the labelled and the
// kTitledExtremes most extreme points are separate markers with a hover title.
inline constexpr size_t kMarkerLimit = 5000;
inline constexpr size_t kTitledExtremes = 500;

// Room added to each end of an axis, as a fraction of the data's span.
struct AxisPads {
  double xlo = 0.04, xhi = 0.04, ylo = 0.04, yhi = 0.04;
};

class PlotFrame {
 public:
  // Starts the document with the title (wrapped or shrunk to the width),
  // the subtitle and the BY line of the graph's group ("byLine" of the
  // transcript's object, when it is in one); the plot area leaves
  // room on the right for a legend or inset panel when `panel` is set.
  PlotFrame(const nlohmann::json& graph, bool panel, const std::string& idPrefix);
  // Fixes the axes from the data ranges and lays out the margins from the
  // widths of the tick labels; draws the area, ticks, tick labels (every
  // k-th on x when they would touch) and axis labels (each the long text,
  // or the short one when it does not fit, smaller when even that does not).
  void axes(const Range& x, const Range& y, const std::string& xLabel, const std::string& xShort,
            const std::string& yLabel, const std::string& yShort, AxisPads pads = {});
  const Axis& xAxis() const { return xa_; }
  const Axis& yAxis() const { return ya_; }
  double px(double x) const;
  double py(double y) const;
  bool inside(double x, double y) const;

  // A marker and a label asked for; drawn by points(). Higher priority
  // marks a more extreme point: its label is placed first.
  void marker(double x, double y, int gindex, const std::string& obs, double priority = 0);
  void label(double x, double y, const std::string& text, const std::string& obs, double priority = 0);
  // Draws the markers (each with a hover title naming the observation and
  // its coordinates) and the labels that fit, dropping those that do not.
  void points();
  // A dashed reference line across the plot area at x = v or y = v.
  void refline(bool vertical, double v);
  // A line through data points (in the order given), clipped to nothing:
  // callers keep it inside. Lines and bands keep at most four vertices per
  // half-pixel column of a run of points.
  void dataLine(const char* cls, const std::vector<std::pair<double, double>>& points, const char* colour,
                const char* dash = nullptr, double width = 2);
  void band(const std::vector<std::pair<double, double>>& upper, const std::vector<std::pair<double, double>>& lower);
  void bar(double lo, double hi, double density);
  // A message in the middle of the plot area, for a plot with nothing to show.
  void note(const std::string& text);
  // The panel to the right of the plot area: legend entries and inset lines.
  // An entry without text is left out.
  void legendMarker(int gindex, const std::string& text);
  void legendSwatch(const char* kind, const char* colour, const std::string& text, const char* dash = nullptr);
  // The inset, with "k of m labelled" after the lines when labels were left out.
  void inset(const std::vector<std::pair<std::string, long long>>& lines);

  std::string finish();
  Svg& svg() { return svg_; }

 private:
  struct Point {
    double x, y;  // data
    double px, py;
    int gindex;
    std::string obs;
    double priority;
  };
  struct Label {
    double px, py;
    std::string obs, text;
    double priority;
  };
  void shape(double cx, double cy, const MarkerStyle& s, double r);
  void titledMarker(const Point& p, const std::string& id);
  void markerPaths(const std::vector<bool>& titled);
  std::string hoverTitle(const Point& p, const std::string& id) const;
  std::vector<std::pair<double, double>> pixelPath(const std::vector<std::pair<double, double>>& points) const;
  Svg svg_;
  std::string idPrefix_;  // ids of the marker shapes, unique in a page of graphs
  bool panel_;
  double left_, top_, width_, height_;
  Axis xa_{0, 1, {}}, ya_{0, 1, {}};
  std::string xName_, yName_;
  double panelY_;
  std::vector<Point> points_;
  std::vector<Label> labels_;
  size_t labelsAsked_ = 0, labelsDrawn_ = 0;
  bool insetDrawn_ = false;
};

}  // namespace vorn::graphics
