/*
 * Draws a plot as SVG: titles, axes, markers, lines, bands, bars, and a side panel with legend and
 * inset. The constructor writes titles and fixes a first frame, and axes() replaces the frame's
 * left edge and width and sets the scales that px() and py() use, so it has to run before anything
 * is placed by data value. Large inputs are thinned on the way: points() keeps one marker per
 * small cell, and lines keep at most four vertices per run within a half-pixel column. Legend and
 * inset share a cursor, panelY_, that moves down with each entry, and finish() returns the
 * document.
 */
#include "vorn/graphics/plot_frame.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "vorn/graphics/layout.h"
#include "vorn/output/listing.h"

namespace vorn::graphics {

using nlohmann::json;

namespace {

constexpr double kEdge = 8;       // between the drawing's edge and any text
constexpr double kGap = 6;        // between an axis label and the tick labels
constexpr double kTickSize = 11;  // tick labels, point labels, legend and inset
constexpr double kAxisSize = 12;
constexpr double kPanel = 196;    // the legend and inset panel with its gap
constexpr const char* kRefColour = "#ff7f0e";

// The first entry is also the style for codes not listed here, see markerStyle().
constexpr MarkerStyle kStyles[] = {
    {1, "#1f77b4", "circle"}, {2, "#d62728", "triangle"}, {3, "#2ca02c", "square"},
    {4, "#9467bd", "diamond"}, {33, "#8c564b", "down"},   {6, "#e377c2", "hexagon"},
};

// A marker's outline as path data from its centre: the centre written out,
// the outline relative to it.
std::string shapePath(double cx, double cy, const MarkerStyle& s, double r) {
  std::string d = "M";
  appendShort(d, cx);
  d += ',';
  appendShort(d, cy);
  const std::string shape = s.shape;
  if (shape == "circle") {
    std::string rs, ds;
    appendShort(rs, r);
    appendShort(ds, 2 * r);
    // Two half arcs, because an SVG arc that ends where it starts draws nothing. With r = 5 this
    // gives m-5,0a5,5 0 1,0 10,0a5,5 0 1,0-10,0z after the centre.
    return d + "m-" + rs + ",0a" + rs + "," + rs + " 0 1,0 " + ds + ",0a" + rs + "," + rs + " 0 1,0-" + ds + ",0z";
  }
  // Vertices in units of the radius, with y growing downwards as in SVG, so the triangle's -1.25
  // is its top.
  std::vector<std::pair<double, double>> pts;
  if (shape == "triangle") pts = {{0, -1.25}, {1.1, 0.75}, {-1.1, 0.75}};
  else if (shape == "down") pts = {{0, 1.25}, {1.1, -0.75}, {-1.1, -0.75}};
  else if (shape == "square") pts = {{-0.9, -0.9}, {0.9, -0.9}, {0.9, 0.9}, {-0.9, 0.9}};
  else if (shape == "diamond") pts = {{0, -1.25}, {1.25, 0}, {0, 1.25}, {-1.25, 0}};
  else pts = {{1, 0}, {0.5, 0.87}, {-0.5, 0.87}, {-1, 0}, {-0.5, -0.87}, {0.5, -0.87}};
  // The previous vertex, since each step is written relative to the one before. The square with r
  // = 5 starts at -4.5,-4.5 from the centre and then steps by 9,0, by 0,9 and by -9,0 before z
  // closes it.
  double ax = 0, ay = 0;
  for (size_t i = 0; i < pts.size(); ++i) {
    d += i ? 'l' : 'm';
    appendShort(d, pts[i].first * r - ax);
    d += ',';
    appendShort(d, pts[i].second * r - ay);
    ax = pts[i].first * r;
    ay = pts[i].second * r;
  }
  return d + 'z';
}

// Pixels as an SVG points list: "x,y x,y ...".
std::string pointList(const std::vector<std::pair<double, double>>& vertices) {
  std::string d;
  for (const auto& [x, y] : vertices) {
    if (!d.empty()) d += ' ';
    appendNum(d, x);
    d += ',';
    appendNum(d, y);
  }
  return d;
}

// The number loses any fraction; a missing one becomes an empty text.
std::string obsText(double obs) { return std::isfinite(obs) ? std::to_string(static_cast<long long>(obs)) : ""; }

// The marks of highest priority, chosen from a stream of them as
// std::partial_sort chooses them from the whole sequence: a heap of the
// first k, and each later mark above the heap's least taking its place. The
// heap moves as it would there, so that ties fall the same way.
class Extremes {
 public:
  // Room for one more than k, because add() pushes the new entry before it removes the least.
  explicit Extremes(size_t k) : k_(k) { heap_.reserve(k + 1); }
  void add(size_t ordinal, double priority) {
    const Entry e{ordinal, priority};
    if (heap_.size() < k_) {
      heap_.push_back(e);
      // The heap is built once, when entry k arrives; until then the entries lie in arrival order.
      if (heap_.size() == k_) std::make_heap(heap_.begin(), heap_.end(), higher);
      return;
    }
    // The front is the least of those kept. A mark of equal priority does not replace it, and k =
    // 0 returns before the front of an empty heap is read. With k = 2 and priorities 3, 1, 2 the
    // last mark replaces the second, leaving ordinals 0 and 2.
    if (k_ == 0 || !higher(e, heap_.front())) return;
    heap_.push_back(e);
    std::pop_heap(heap_.begin(), heap_.end(), higher);
    heap_.pop_back();
  }
  // The ordinals chosen, increasing.
  std::vector<size_t> ordinals() const {
    std::vector<size_t> v;
    for (const Entry& e : heap_) v.push_back(e.ordinal);
    std::sort(v.begin(), v.end());
    return v;
  }

 private:
  struct Entry {
    size_t ordinal;
    double priority;
  };
  // The comparison is reversed against the usual less-than, which puts the lowest priority at the
  // front of the heap.
  static bool higher(const Entry& a, const Entry& b) { return a.priority > b.priority; }
  size_t k_;
  std::vector<Entry> heap_;
};

}  // namespace

// Always yields a style, so callers take the gindex of the result, not their own, when they refer
// to a shape in the defs.
const MarkerStyle& markerStyle(int gindex) {
  for (const MarkerStyle& s : kStyles)
    if (s.gindex == gindex) return s;
  return kStyles[0];
}

// The prefix goes into the id of every shape, so drawings given different prefixes can stand in
// one page without their markers referring to each other's shapes.
PlotFrame::PlotFrame(const json& graph, bool panel, const std::string& idPrefix)
    : svg_(kWidth, kHeight), idPrefix_(idPrefix + "m"), panel_(panel) {
  svg_.empty("rect", {{"class", "background"}, {"x", "0"}, {"y", "0"}, {"width", num(kWidth)},
                      {"height", num(kHeight)}, {"fill", "#ffffff"}});
  // One shape per group code, used by every marker of that group.
  svg_.open("defs", {});
  for (const MarkerStyle& m : kStyles) {
    svg_.open("g", {{"id", idPrefix_ + std::to_string(m.gindex)}});
    // Drawn around the origin, so that the translate of a use element puts the centre on the
    // point.
    shape(0, 0, m, 5);
    svg_.close("g");
  }
  svg_.close("defs");
  const FittedTitle title = fitTitle(graph.value("label", ""), kWidth - 2 * kEdge, 16, true, 9);
  double y = 8;
  for (size_t i = 0; i < title.lines.size(); ++i) {
    // y is the baseline of the current line. The first line needs only its ascent below the
    // margin: 8 + 14.88 = 22.88 at size 16. A second line adds the descent of the line above and 2
    // pixels.
    y += ascent(title.size) + (i ? descent(title.size) + 2 : 0);
    svg_.text("text", {{"class", "title"}, {"x", num(kWidth / 2)}, {"y", num(y)}, {"text-anchor", "middle"},
                       {"font-size", num(title.size)}, {"font-weight", "bold"}, {"fill", "#000000"}},
              title.lines[i]);
  }
  // The second label, then the BY line of the graph's group.
  std::vector<std::pair<const char*, std::string>> subs;
  if (graph.contains("attrs") && graph["attrs"].contains("0x136") && graph["attrs"]["0x136"].is_string())
    subs.emplace_back("subtitle", graph["attrs"]["0x136"].get<std::string>());
  else
    subs.emplace_back("subtitle", "");
  if (const auto by = graph.find("byLine"); by != graph.end() && by->is_string() && !by->get<std::string>().empty())
    subs.emplace_back("byline", by->get<std::string>());
  for (const auto& [cls, text] : subs) {
    const FittedTitle t = fitTitle(text, kWidth - 2 * kEdge, 12, false, 8);
    for (const std::string& line : t.lines) {
      y += descent(title.size) + 4 + ascent(t.size);
      svg_.text("text", {{"class", cls}, {"x", num(kWidth / 2)}, {"y", num(y)}, {"text-anchor", "middle"},
                         {"font-size", num(t.size)}, {"fill", "#333333"}},
                line);
    }
  }
  // The area starts at 62 or lower. A title line at 16 and a subtitle line at 12 end at baseline
  // 41.88, and 59.88 is still under that limit; a byline at 12 moves the baseline to 60.88 and the
  // top to 78.88.
  top_ = std::max(62.0, y + 18);
  // The 62 pixels below the area hold the tick marks, the tick labels 18 below it and the axis
  // label 40 below it.
  height_ = kHeight - top_ - 62;
  // Provisional left edge and width, enough for a note in a plot without axes; axes() works them
  // out again from the tick labels.
  left_ = 72;
  width_ = kWidth - left_ - (panel ? kPanel : 28);
  panelY_ = top_ + 8;
}

// The order matters: the y tick labels decide the left edge, the x tick labels the right margin,
// and only then do px() and py() give final pixels.
void PlotFrame::axes(const Range& x, const Range& y, const std::string& xLabel, const std::string& xShort,
                     const std::string& yLabel, const std::string& yShort, AxisPads pads) {
  xa_ = niceAxis(x, pads.xlo, pads.xhi);
  ya_ = niceAxis(y, pads.ylo, pads.yhi);
  const std::vector<std::string> xt = tickLabels(xa_.ticks, xa_.step), yt = tickLabels(ya_.ticks, ya_.step);
  double yw = 0;
  for (const std::string& t : yt) yw = std::max(yw, textWidth(t, kTickSize));
  // From the left edge: the y axis label, a gap, the widest tick label and
  // the tick marks.
  const double titleRoom = ascent(kAxisSize) + descent(kAxisSize);
  // The fixed parts add up to 8 + 14.04 + 6 + 8 = 36.04, so a widest label of 30 pixels gives
  // 66.04, rounded up to 67. Labels narrower than about 20 pixels leave the edge at 56.
  left_ = std::max(56.0, std::ceil(kEdge + titleRoom + kGap + yw + 8));
  std::vector<double> xw;
  for (const std::string& t : xt) xw.push_back(textWidth(t, kTickSize));
  // The last x tick label may reach past the area's right end by half its width.
  const double right = panel_ ? kPanel : std::max(28.0, (xw.empty() ? 0 : xw.back() / 2) + kEdge);
  width_ = kWidth - left_ - right;
  // The data attributes give the axis limits and the frame, from which a reader of the drawing can
  // turn pixels back into data values: x = xmin + (pixel - left) / width * (xmax - xmin).
  svg_.empty("rect", {{"class", "plotarea"}, {"x", num(left_)}, {"y", num(top_)}, {"width", num(width_)},
                      {"height", num(height_)}, {"fill", "#ffffff"}, {"stroke", "#444444"},
                      {"data-xmin", exact(xa_.lo)}, {"data-xmax", exact(xa_.hi)}, {"data-ymin", exact(ya_.lo)},
                      {"data-ymax", exact(ya_.hi)}, {"data-left", exact(left_)}, {"data-top", exact(top_)},
                      {"data-width", exact(width_)}, {"data-height", exact(height_)}});
  const double bottom = top_ + height_;
  std::vector<double> xc;
  for (double t : xa_.ticks) xc.push_back(px(t));
  const size_t stride = labelStride(xc, xw, 6);
  for (size_t i = 0; i < xa_.ticks.size(); ++i) {
    svg_.empty("line", {{"class", "tick"}, {"x1", num(xc[i])}, {"y1", num(bottom)}, {"x2", num(xc[i])},
                        {"y2", num(bottom + 5)}, {"stroke", "#444444"}});
    // Every tick keeps its mark; only labels are skipped. A stride of 2 labels ticks 0, 2, 4 and
    // so on.
    if (i % stride == 0)
      svg_.text("text", {{"class", "ticklabel"}, {"data-axis", "x"}, {"x", num(xc[i])}, {"y", num(bottom + 18)},
                         {"text-anchor", "middle"}, {"font-size", num(kTickSize)}, {"fill", "#333333"}},
                xt[i]);
  }
  for (size_t i = 0; i < ya_.ticks.size(); ++i) {
    const double ty = py(ya_.ticks[i]);
    svg_.empty("line", {{"class", "tick"}, {"x1", num(left_ - 5)}, {"y1", num(ty)}, {"x2", num(left_)},
                        {"y2", num(ty)}, {"stroke", "#444444"}});
    svg_.text("text", {{"class", "ticklabel"}, {"data-axis", "y"}, {"x", num(left_ - 8)}, {"y", num(ty + 4)},
                       {"text-anchor", "end"}, {"font-size", num(kTickSize)}, {"fill", "#333333"}},
              yt[i]);
  }
  // The long label, else the short one when it fits, at a smaller size when
  // neither fits.
  auto axisLabel = [](const std::string& full, const std::string& brief, double room) {
    // The short label is taken as soon as the long one is too wide, even if the short one must
    // shrink too. The size scales with the room, so a text of 600 pixels in a room of 480 is set
    // at 12 * 480 / 600 = 9.6, but never below 8.
    const std::string& text = textWidth(full, kAxisSize) > room && !brief.empty() ? brief : full;
    const double w = textWidth(text, kAxisSize);
    return std::pair<std::string, double>(text, w > room ? std::max(8.0, kAxisSize * room / w) : kAxisSize);
  };
  const auto [xl, xs] = axisLabel(xLabel, xShort, width_);
  const auto [yl, ys] = axisLabel(yLabel, yShort, height_);
  // Kept for the hover titles, which name the axes as they are drawn.
  xName_ = xl;
  yName_ = yl;
  svg_.text("text", {{"class", "axislabel"}, {"x", num(left_ + width_ / 2)}, {"y", num(bottom + 40)},
                     {"text-anchor", "middle"}, {"font-size", num(xs)}, {"fill", "#000000"}},
            xl);
  // The text is turned to read upwards, so its ascent points left: the baseline at 8 + 11.16 =
  // 19.16 puts its top 8 pixels from the edge.
  const double cy = top_ + height_ / 2, cx = kEdge + ascent(kAxisSize);
  svg_.text("text", {{"class", "axislabel"}, {"x", num(cx)}, {"y", num(cy)}, {"text-anchor", "middle"},
                     {"font-size", num(ys)}, {"fill", "#000000"},
                     {"transform", "rotate(-90 " + num(cx) + " " + num(cy) + ")"}},
            yl);
}

// Linear from the axis limits to the frame, which must differ. With left 72, width 400 and an axis
// from 0 to 10, x = 2.5 falls at 172.
double PlotFrame::px(double x) const { return left_ + (x - xa_.lo) / (xa_.hi - xa_.lo) * width_; }
// SVG's y grows downwards, so the axis minimum lies at the bottom of the area.
double PlotFrame::py(double y) const { return top_ + height_ - (y - ya_.lo) / (ya_.hi - ya_.lo) * height_; }
// Tests data values, not pixels. The limits themselves count as inside, and missing or infinite
// values do not.
bool PlotFrame::inside(double x, double y) const {
  return std::isfinite(x) && std::isfinite(y) && x >= xa_.lo && x <= xa_.hi && y >= ya_.lo && y <= ya_.hi;
}

void PlotFrame::shape(double cx, double cy, const MarkerStyle& s, double r) {
  const std::string d = shapePath(cx, cy, s, r);
  svg_.empty("path", {{"d", d}, {"fill", s.colour}, {"stroke", "#000000"}, {"stroke-width", "0.5"}});
}

// The label text follows the observation number in brackets unless it is empty or the same, as in
// Obs 7 (A12). The lines for x and y use the names chosen by axes().
std::string PlotFrame::hoverTitle(const Point& p, const std::string& id) const {
  std::string t = "Obs " + p.obs;
  if (!id.empty() && id != p.obs) t += " (" + id + ")";
  return t + "\n" + xName_ + " = " + formatNumber(p.x) + "\n" + yName_ + " = " + formatNumber(p.y);
}

// The point's gindex must be one that has a shape in the defs; points() makes sure of it through
// markerStyle(). Since the markup is assembled by hand, the observation and the hover text are
// escaped here.
void PlotFrame::titledMarker(const Point& p, const std::string& id) {
  // Written directly: plots carry one of these per observation.
  std::string m = "<use class=\"marker\" href=\"#" + idPrefix_ + std::to_string(p.gindex) + "\" data-gindex=\"" +
                  std::to_string(p.gindex) + "\" data-obs=\"" + xmlEscape(p.obs) + "\" transform=\"translate(";
  appendNum(m, p.px);
  m += ',';
  appendNum(m, p.py);
  m += ")\"><title>" + xmlEscape(hoverTitle(p, id)) + "</title></use>\n";
  svg_.raw(m);
}

// Calls marks twice, so it must give the same marks in the same order each time: the ordinals
// found in the first reading pick out marks in the second. Labels can be placed only after the
// first reading, because they have to avoid every marker's centre.
void PlotFrame::points(const Marks& marks) {
  // First reading: where the markers fall, the labels asked for and the
  // most extreme points.
  CentreGrid centres(Box{left_ + 1, top_ + 1, left_ + width_ - 1, top_ + height_ - 1});
  Extremes extremes(kTitledExtremes);
  size_t count = 0;
  marks([&](const Mark& m) {
    if (!inside(m.x, m.y)) return;
    const double x = px(m.x), y = py(m.y);
    centres.add(x, y);
    // The ordinal counts only marks inside the axes, and the second reading has to count the same
    // way.
    extremes.add(count++, m.priority);
    if (!m.label.empty()) labels_.push_back({x, y, obsText(m.obs), m.label, m.priority});
  });
  std::vector<LabelRequest> asked;
  // One request per entry of labels_, in the same order, so a placed label's request number is
  // also its index in labels_.
  for (const Label& l : labels_) asked.push_back({l.px, l.py, l.text, l.priority});
  const std::vector<PlacedLabel> placed = placeLabels(asked, centres, kTickSize);
  labelsAsked_ = asked.size();
  labelsDrawn_ = placed.size();
  std::unordered_map<std::string, std::string> ids;  // obs -> its label text
  // The first label of an observation wins. Labels that found no place are included, so their text
  // can still be read in the hover title.
  for (const Label& l : labels_) ids.emplace(l.obs, l.text);
  auto id = [&](const Point& p) {
    const auto it = ids.find(p.obs);
    return it == ids.end() ? std::string() : it->second;
  };
  auto point = [&](const Mark& m) {
    return Point{m.x, m.y, px(m.x), py(m.y), markerStyle(m.gindex).gindex, obsText(m.obs)};
  };
  if (count <= kMarkerLimit) {
    marks([&](const Mark& m) {
      if (!inside(m.x, m.y)) return;
      const Point p = point(m);
      titledMarker(p, id(p));
    });
  } else {
    // The labelled points and the most extreme ones keep a marker and title
    // of their own, after the paths. Of the others, per group, the first
    // marker of each 2-pixel cell: the others lie under it.
    std::unordered_set<std::string> labelled;
    for (const PlacedLabel& l : placed) labelled.insert(labels_[l.request].obs);
    const std::vector<size_t> top = extremes.ordinals();
    std::vector<Point> titled;
    std::map<int, std::string> paths;
    std::unordered_set<long long> cells;
    size_t k = 0, next = 0;
    marks([&](const Mark& m) {
      if (!inside(m.x, m.y)) return;
      // The chosen ordinals increase, so one cursor suffices: with 2 and 5 chosen, next moves on
      // when k reaches 2 and again at 5.
      const bool extreme = next < top.size() && top[next] == k;
      next += extreme;
      ++k;
      if (extreme || (!labelled.empty() && labelled.count(obsText(m.obs)) > 0)) {
        titled.push_back(point(m));
        return;
      }
      const double x = px(m.x), y = py(m.y);
      const int g = markerStyle(m.gindex).gindex;
      // Group, column and row of the cell share one key, 20 bits each for column and row, so cell
      // numbers must stay below 2^20. Points at (101.3, 50.9) and (100.2, 51.5) both fall in cell
      // (50, 25), and the second is dropped if its group is the same.
      const long long cell = (static_cast<long long>(g) << 40) ^ (std::llround(std::floor(x / 2)) << 20) ^
                             std::llround(std::floor(y / 2));
      if (cells.insert(cell).second) paths[g] += shapePath(x, y, markerStyle(g), 5);
    });
    // One path per group, in increasing order of group code, so higher codes are painted over
    // lower ones.
    for (const auto& [g, d] : paths) {
      const MarkerStyle& s = markerStyle(g);
      svg_.empty("path", {{"class", "markers"}, {"data-gindex", std::to_string(g)}, {"d", d}, {"fill", s.colour},
                          {"stroke", "#000000"}, {"stroke-width", "0.5"}});
    }
    for (const Point& p : titled) titledMarker(p, id(p));
  }
  // Labels are written after all markers so that no marker is painted over them.
  for (const PlacedLabel& l : placed) {
    const Label& q = labels_[l.request];
    svg_.text("text", {{"class", "label"}, {"data-obs", q.obs}, {"x", num(l.tx)}, {"y", num(l.ty)},
                       {"text-anchor", l.end ? "end" : "start"}, {"font-size", num(kTickSize)}, {"fill", "#000000"}},
              q.text);
  }
}

// A value that is missing or beyond the axis draws nothing; one exactly on a limit is drawn. The
// line spans the whole area.
void PlotFrame::refline(bool vertical, double v) {
  if (!std::isfinite(v)) return;
  if (vertical ? (v < xa_.lo || v > xa_.hi) : (v < ya_.lo || v > ya_.hi)) return;
  const double x1 = vertical ? px(v) : left_, x2 = vertical ? px(v) : left_ + width_;
  const double y1 = vertical ? top_ : py(v), y2 = vertical ? top_ + height_ : py(v);
  svg_.empty("line", {{"class", "refline"}, {"data-axis", vertical ? "x" : "y"}, {"data-value", exact(v)},
                      {"x1", num(x1)}, {"y1", num(y1)}, {"x2", num(x2)}, {"y2", num(y2)}, {"stroke", kRefColour},
                      {"stroke-width", "2"}, {"stroke-dasharray", "6,3"}});
}

// Order along the line: by position, with the row number deciding ties. It is strict, so a point
// is not before itself, and vertices() relies on this to drop repeats.
bool ColumnRun::before(const Point& a, const Point& b) {
  return a.at < b.at || (!(b.at < a.at) && a.row < b.row);
}

// Points may arrive in any order, since each is compared by before() and not by arrival.
void ColumnRun::add(const Point& p) {
  if (!any_) {
    first_ = hi_ = lo_ = last_ = p;
    any_ = true;
    return;
  }
  if (before(p, first_)) first_ = p;
  if (before(last_, p)) last_ = p;
  // The first of the highest and of the lowest in the line's order.
  if (p.y > hi_.y || (p.y == hi_.y && before(p, hi_))) hi_ = p;
  if (p.y < lo_.y || (p.y == lo_.y && before(p, lo_))) lo_ = p;
}

void ColumnRun::vertices(const PlotFrame& f, std::vector<std::pair<double, double>>& out) const {
  // The four kept points in line order, the earlier of highest and lowest coming first. One point
  // can fill several places and is written once: a run rising through 1, 2, 3 gives just its first
  // and last, while 1, 4, 0, 2 gives all four.
  const Point* keep[] = {&first_, before(hi_, lo_) ? &hi_ : &lo_, before(hi_, lo_) ? &lo_ : &hi_, &last_};
  for (size_t k = 0; k < 4; ++k)
    if (k == 0 || before(*keep[k - 1], *keep[k])) out.emplace_back(f.px(keep[k]->x), f.py(keep[k]->y));
}

// The frame's axes must be set before the first point, because the column comes from px(); x must
// be finite. Storage grows with the columns spanned, not with the number of points.
void SortedLine::add(double x, double y, size_t row) {
  // Columns rise with x, so the runs in column order are the line in x order.
  const long c = std::lround(std::floor(f_.px(x) * 2));
  if (runs_.empty()) base_ = c;
  // A point left of all earlier ones puts empty runs in front. With base 200 and a new column 197,
  // three are inserted and the point goes to index 0.
  if (c < base_) {
    runs_.insert(runs_.begin(), static_cast<size_t>(base_ - c), ColumnRun());
    base_ = c;
  }
  if (static_cast<size_t>(c - base_) >= runs_.size()) runs_.resize(static_cast<size_t>(c - base_) + 1);
  // Here x is the position within the run, so points of one column sort by x and then by row.
  runs_[static_cast<size_t>(c - base_)].add({x, y, x, row});
  ++n_;
}

std::vector<std::pair<double, double>> SortedLine::vertices() const {
  std::vector<std::pair<double, double>> out;
  // Columns without points add no vertex, so the line runs straight across them.
  for (const ColumnRun& r : runs_)
    if (!r.empty()) r.vertices(f_, out);
  return out;
}

// The points keep their given order and x may go back, unlike in SortedLine. A path that returns
// to an earlier column starts a new run there, because only consecutive points are joined in a
// run.
std::vector<std::pair<double, double>> PlotFrame::pixelPath(const std::vector<std::pair<double, double>>& points) const {
  // Of each run of vertices within one half-pixel column, the first, the
  // highest, the lowest and the last: the same line on screen, with a
  // bounded number of vertices however many points it passes through.
  std::vector<std::pair<double, double>> out;
  ColumnRun run;
  double column = 0;
  for (size_t k = 0; k < points.size(); ++k) {
    const double c = std::floor(px(points[k].first) * 2);
    if (!run.empty() && c != column) {
      run.vertices(*this, out);
      run = ColumnRun();
    }
    if (run.empty()) column = c;
    // All positions are 0, which leaves the order to the index k, that is, to the order of the
    // path.
    run.add({points[k].first, points[k].second, 0, k});
  }
  if (!run.empty()) run.vertices(*this, out);
  return out;
}

void PlotFrame::polyline(const char* cls, const std::vector<std::pair<double, double>>& vertices, const char* colour,
                         const char* dash, double width) {
  const std::string d = pointList(vertices);
  // A null dash means a solid line, and the dash attribute is then left out.
  if (dash)
    svg_.empty("polyline", {{"class", cls}, {"points", d}, {"fill", "none"}, {"stroke", colour},
                            {"stroke-width", num(width)}, {"stroke-dasharray", dash}});
  else
    svg_.empty("polyline",
               {{"class", cls}, {"points", d}, {"fill", "none"}, {"stroke", colour}, {"stroke-width", num(width)}});
}

void PlotFrame::dataLine(const char* cls, const std::vector<std::pair<double, double>>& points, const char* colour,
                         const char* dash, double width) {
  // A line needs two points; fewer draw nothing. The count is of the points given, before
  // thinning.
  if (points.size() >= 2) polyline(cls, pixelPath(points), colour, dash, width);
}

void PlotFrame::dataLine(const char* cls, const SortedLine& line, const char* colour) {
  if (line.size() >= 2) polyline(cls, line.vertices(), colour, nullptr, 2);
}

void PlotFrame::band(const SortedLine& upper, const SortedLine& lower) {
  if (upper.size() < 2) return;
  // Along the upper line, then back along the lower.
  std::vector<std::pair<double, double>> outline = upper.vertices();
  const auto low = lower.vertices();
  // The lower line is appended in reverse so the outline goes round the band; in forward order the
  // edge would jump from the right end back to the left and the polygon would cross itself.
  outline.insert(outline.end(), low.rbegin(), low.rend());
  svg_.empty("polygon", {{"class", "band"}, {"points", pointList(outline)}, {"fill", "#c6dbef"}, {"stroke", "none"}});
}

void PlotFrame::bar(double lo, double hi, double density) {
  // Bars stand on 0, or on the axis minimum when that is above 0, so they do not reach below the
  // area. If y is 150 and y0 is 400, the rectangle starts at 150 and is 250 high.
  const double x1 = px(lo), x2 = px(hi), y = py(density), y0 = py(0 > ya_.lo ? 0 : ya_.lo);
  svg_.empty("rect", {{"class", "bar"}, {"data-lo", exact(lo)}, {"data-hi", exact(hi)}, {"data-density", exact(density)},
                      {"x", num(x1)}, {"y", num(y)}, {"width", num(x2 - x1)}, {"height", num(y0 - y)},
                      {"fill", "#aec7e8"}, {"stroke", "#3a5f8a"}, {"stroke-width", "0.75"}});
}

void PlotFrame::note(const std::string& text) {
  const FittedTitle t = fitTitle(text, width_ - 2 * kEdge, 12, false, 8);
  // Centres the lines around the middle of the area. Baselines are 1.2 sizes apart, so two lines
  // at size 12 start 7.2 above the middle and end 7.2 below it.
  double y = top_ + height_ / 2 - (static_cast<double>(t.lines.size()) - 1) * t.size * 0.6;
  for (const std::string& line : t.lines) {
    svg_.text("text", {{"class", "note"}, {"x", num(left_ + width_ / 2)}, {"y", num(y)}, {"text-anchor", "middle"},
                       {"font-size", num(t.size)}, {"fill", "#555555"}},
              line);
    y += t.size * 1.2;
  }
}

// The panel lies right of the area, so legend entries must come after axes() has fixed the width.
// An empty text draws nothing and takes up no row.
void PlotFrame::legendMarker(int gindex, const std::string& text) {
  if (text.empty()) return;
  const double x = left_ + width_ + 16;
  svg_.open("g", {{"class", "legend"}, {"data-gindex", std::to_string(gindex)}});
  shape(x + 6, panelY_, markerStyle(gindex), 5);
  svg_.text("text", {{"x", num(x + 18)}, {"y", num(panelY_ + 4)}, {"font-size", num(kTickSize)}, {"fill", "#000000"}},
            text);
  svg_.close("g");
  panelY_ += 18;
}

// A band is shown as a filled box, every other kind as a short line, dashed if a dash is given.
void PlotFrame::legendSwatch(const char* kind, const char* colour, const std::string& text, const char* dash) {
  if (text.empty()) return;
  const double x = left_ + width_ + 16;
  svg_.open("g", {{"class", "legend"}, {"data-kind", kind}});
  if (std::string(kind) == "band")
    svg_.empty("rect", {{"x", num(x)}, {"y", num(panelY_ - 5)}, {"width", "12"}, {"height", "10"}, {"fill", colour}});
  else if (dash)
    svg_.empty("line", {{"x1", num(x)}, {"y1", num(panelY_)}, {"x2", num(x + 12)}, {"y2", num(panelY_)},
                        {"stroke", colour}, {"stroke-width", "2"}, {"stroke-dasharray", dash}});
  else
    svg_.empty("line", {{"x1", num(x)}, {"y1", num(panelY_)}, {"x2", num(x + 12)}, {"y2", num(panelY_)},
                        {"stroke", colour}, {"stroke-width", "2"}});
  svg_.text("text", {{"x", num(x + 18)}, {"y", num(panelY_ + 4)}, {"font-size", num(kTickSize)}, {"fill", "#000000"}},
            text);
  svg_.close("g");
  panelY_ += 18;
}

// Must follow points(), whose counts of labels asked for and drawn decide whether the extra line
// about labels appears.
void PlotFrame::inset(const std::vector<std::pair<std::string, long long>>& lines) {
  const double x = left_ + width_ + 16;
  const bool dropped = labelsDrawn_ < labelsAsked_;
  const size_t n = lines.size() + (dropped ? 1 : 0);
  // Set even when there is nothing to draw, so that finish() does not add an inset of its own.
  insetDrawn_ = true;
  if (n == 0) return;
  panelY_ += 8;
  svg_.open("g", {{"class", "inset"}});
  // The box starts 14 pixels above the first baseline and allows 18 per line plus 8: three lines
  // make it 62 high.
  svg_.empty("rect", {{"x", num(x - 6)}, {"y", num(panelY_ - 14)}, {"width", "160"},
                      {"height", num(18.0 * static_cast<double>(n) + 8)}, {"fill", "#ffffff"}, {"stroke", "#444444"}});
  for (const auto& [name, count] : lines) {
    svg_.text("text", {{"class", "inset-line"}, {"data-count", std::to_string(count)}, {"x", num(x)},
                       {"y", num(panelY_)}, {"font-size", num(kTickSize)}, {"fill", "#000000"}},
              name + " " + std::to_string(count));
    panelY_ += 18;
  }
  if (dropped) {
    svg_.text("text", {{"class", "inset-labelled"}, {"data-labelled", std::to_string(labelsDrawn_)},
                       {"data-asked", std::to_string(labelsAsked_)}, {"x", num(x)}, {"y", num(panelY_)},
                       {"font-size", num(kTickSize)}, {"fill", "#000000"}},
              std::to_string(labelsDrawn_) + " of " + std::to_string(labelsAsked_) + " labelled");
    panelY_ += 18;
  }
  svg_.close("g");
}

// If labels were left out and no inset was asked for, one holding only that count is drawn, so the
// omission shows in the drawing.
std::string PlotFrame::finish() {
  if (!insetDrawn_ && labelsDrawn_ < labelsAsked_) inset({});
  return svg_.str();
}

}  // namespace vorn::graphics
