// Layout from the text: widths of texts in the drawing's font, tick label
// formats, titles fitted to a width, and point labels placed where they
// cover nothing.
#pragma once
#include <string>
#include <vector>

namespace vorn::graphics {

// The width in pixels of a text in DejaVu Sans at `size` pixels. Bytes
// outside printable ASCII count as a wide character.
double textWidth(const std::string& text, double size, bool bold = false);
// Above and below the baseline, in pixels, of the font's line box at
// `size` (what a browser takes as a text's box).
inline double ascent(double size) { return 0.93 * size; }
inline double descent(double size) { return 0.24 * size; }

// The labels of ticks a step apart: fixed with the decimals the step needs;
// when that takes more than 7 characters, the shorter of it and a
// scientific form (mantissa with the digits the step needs, "E", exponent).
std::vector<std::string> tickLabels(const std::vector<double>& ticks, double step);

// The smallest k such that every k-th of the labels centred at the
// (increasing) positions keeps `gap` pixels from the next.
size_t labelStride(const std::vector<double>& centres, const std::vector<double>& widths, double gap);

// A title fitted to a width: the text on one line, else split at the space
// nearest its middle into two, then at a smaller size down to minSize (a
// text still too wide at minSize is kept whole).
struct FittedTitle {
  std::vector<std::string> lines;
  double size;
};
FittedTitle fitTitle(const std::string& text, double width, double size, bool bold, double minSize);

struct Box {
  double x0, y0, x1, y1;
  bool overlaps(const Box& b) const { return x0 < b.x1 && b.x0 < x1 && y0 < b.y1 && b.y0 < y1; }
  bool contains(double x, double y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
  bool within(const Box& b) const { return x0 >= b.x0 && x1 <= b.x1 && y0 >= b.y0 && y1 <= b.y1; }
};

// A label asked for beside the marker at (x, y) in pixels; higher priority
// is placed first.
struct LabelRequest {
  double x, y;
  std::string text;
  double priority;
};
// A placed label: its text's anchor point, anchor ("start" or "end") and box.
struct PlacedLabel {
  size_t request;
  double tx, ty;
  bool end;
  Box box;
};
// The marker centres of a plot counted per pixel of its area, added one by
// one: what label placement needs of any number of markers.
class CentreGrid {
 public:
  explicit CentreGrid(const Box& area);
  // A centre outside the area counts for nothing.
  void add(double x, double y);
  const Box& area() const { return area_; }
  // Whether a box touches the pixel of any centre added (after the last add).
  bool covers(const Box& b);

 private:
  Box area_;
  long ox_ = 0, oy_ = 0, nx_ = 0, ny_ = 0;
  std::vector<int> sum_;  // counts, then their sums from the area's corner
  bool summed_ = false;
  int& at(long x, long y) { return sum_[static_cast<size_t>(y * (nx_ + 1) + x)]; }
};

// Places labels of `size` pixels in priority order (ties in request order)
// at the first of four positions (above right, above left, below right,
// below left of the marker) whose box, a pixel wider on each side for the
// font's kerning, lies inside the grid's area and overlaps no placed label
// and no marker centre; a label with no such position is left out.
std::vector<PlacedLabel> placeLabels(const std::vector<LabelRequest>& labels, CentreGrid& centres, double size);

}  // namespace vorn::graphics
