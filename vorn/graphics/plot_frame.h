// What every graph template shares: the frame of a plot (titles, the plot
// area that maps data to pixels, axes, legend and inset panel), its markers
// and its lines, drawn from the plot data a row at a time.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "vorn/graphics/plot_data.h"
#include "vorn/graphics/scale.h"
#include "vorn/graphics/svg.h"

namespace vorn::graphics {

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

// A marker of a plot and the label asked for beside it ("" for none).
struct Mark {
  double x, y;
  int gindex;
  double obs;       // the observation number (Obs), shown when finite
  double priority;  // higher marks a more extreme point: its label is placed first
  std::string label;
};
// Gives a plot's marks to `put`, the same marks in the same order each time
// it is called.
using Marks = std::function<void(const std::function<void(const Mark&)>& put)>;

class PlotFrame;

// The points of a line that lie in one half-pixel column, by their place in
// the line: what the column keeps of them is the first, the highest, the
// lowest and the last.
class ColumnRun {
 public:
  // A place is (x, row) for a line in increasing x, ties by row, and (0, k)
  // for the k-th point of a line given in order.
  struct Point {
    double x, y;
    double at;
    size_t row;
  };
  bool empty() const { return !any_; }
  void add(const Point& p);
  // Appends the kept points' pixels, each once, in the line's order.
  void vertices(const PlotFrame& f, std::vector<std::pair<double, double>>& out) const;

 private:
  static bool before(const Point& a, const Point& b);
  Point first_{}, hi_{}, lo_{}, last_{};
  bool any_ = false;
};

// A line through points taken in any order and drawn in increasing x (ties
// by row): it keeps only each half-pixel column's run, so a line through n
// rows costs the same whatever n is. The frame's axes must be set.
class SortedLine {
 public:
  explicit SortedLine(const PlotFrame& f) : f_(f) {}
  void add(double x, double y, size_t row);
  size_t size() const { return n_; }
  std::vector<std::pair<double, double>> vertices() const;

 private:
  const PlotFrame& f_;
  std::vector<ColumnRun> runs_;  // by half-pixel column from base_
  long base_ = 0;
  size_t n_ = 0;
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

  // Draws the marks inside the plot area (each marker with a hover title
  // naming the observation and its coordinates) and the labels that fit,
  // dropping those that do not. Reads the marks twice, keeping the labels
  // asked for and the most extreme points, not every mark.
  void points(const Marks& marks);
  // A dashed reference line across the plot area at x = v or y = v.
  void refline(bool vertical, double v);
  // A line through data points (in the order given), clipped to nothing:
  // callers keep it inside. Lines and bands keep at most four vertices per
  // half-pixel column of a run of points.
  void dataLine(const char* cls, const std::vector<std::pair<double, double>>& points, const char* colour,
                const char* dash = nullptr, double width = 2);
  void dataLine(const char* cls, const SortedLine& line, const char* colour);
  // The area between two lines through the same x values.
  void band(const SortedLine& upper, const SortedLine& lower);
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
  };
  struct Label {
    double px, py;
    std::string obs, text;
    double priority;
  };
  void shape(double cx, double cy, const MarkerStyle& s, double r);
  void titledMarker(const Point& p, const std::string& id);
  std::string hoverTitle(const Point& p, const std::string& id) const;
  std::vector<std::pair<double, double>> pixelPath(const std::vector<std::pair<double, double>>& points) const;
  void polyline(const char* cls, const std::vector<std::pair<double, double>>& vertices, const char* colour,
                const char* dash, double width);
  Svg svg_;
  std::string idPrefix_;  // ids of the marker shapes, unique in a page of graphs
  bool panel_;
  double left_, top_, width_, height_;
  Axis xa_{0, 1, {}}, ya_{0, 1, {}};
  std::string xName_, yName_;
  double panelY_;
  std::vector<Label> labels_;
  size_t labelsAsked_ = 0, labelsDrawn_ = 0;
  bool insetDrawn_ = false;
};

}  // namespace vorn::graphics
