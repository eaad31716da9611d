/*
 * Measures and places the text of graphs from tables of character widths. Free functions work out
 * tick labels, the stride between labels and titles that fit, from numbers and text alone. For
 * labels beside points, CentreGrid first takes the marker centres through add, then placeLabels
 * asks it through covers whether a candidate box hides one. The first such question turns the
 * grid's counts into running sums in place, so the centres must all be added before it.
 */
#include "vorn/graphics/layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace vorn::graphics {

namespace {

#include "vorn/graphics/font_widths.inc"

// A UTF-8 sequence counts once, as wide as an "M".
constexpr unsigned short kWide = 863;

// The digits after the point that ticks a step apart need relative to 10^exp.
int decimalsFor(double step, int exp) {
  // The 1e-9 keeps a power of ten from landing one exponent low when log10 rounds down. With exp
  // 0, a step of 0.25 has e -1 and mantissa 2.5, which takes a digit more: 0 + 1 + 1 gives 2
  // decimals, whereas 0.2 gives 1.
  const int e = static_cast<int>(std::floor(std::log10(step) + 1e-9));
  const double mantissa = step / std::pow(10.0, e);
  const int extra = std::fabs(mantissa - 2.5) < 1e-6 ? 1 : 0;
  return std::clamp(exp - e + extra, 0, 15);
}

std::string fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  std::string s = buf;
  // A value that prints as all zeros, such as -0.00, becomes a plain 0.
  if (s.find_first_not_of("-0.") == std::string::npos) return "0";
  return s;
}

std::string scientific(double v, double step) {
  if (v == 0) return "0";
  const int exp = static_cast<int>(std::floor(std::log10(std::fabs(v)) + 1e-12));
  std::string m = fixed(v / std::pow(10.0, exp), decimalsFor(step, exp));
  if (m.find('.') != std::string::npos) {
    while (m.back() == '0') m.pop_back();
    if (m.back() == '.') m.pop_back();
  }
  // A mantissa rounded up to 10 moves to the next power.
  if (m == "10" || m == "-10") return std::string(m[0] == '-' ? "-" : "") + "1E" + std::to_string(exp + 1);
  return m + "E" + std::to_string(exp);
}

size_t longest(const std::vector<std::string>& v) {
  size_t n = 0;
  for (const std::string& s : v) n = std::max(n, s.size());
  return n;
}

}  // namespace

double textWidth(const std::string& text, double size, bool bold) {
  const unsigned short* table = bold ? kBoldWidths : kRegularWidths;
  double units = 0;
  for (unsigned char c : text) {
    if (c >= 32 && c < 127) units += table[c - 32];
    else if (c >= 0xC0) units += kWide;  // the first byte of a sequence
  }
  return units * size / 1000;
}

std::vector<std::string> tickLabels(const std::vector<double>& ticks, double step) {
  std::vector<std::string> out;
  if (!(step > 0) || !std::isfinite(step)) {
    for (double t : ticks) out.push_back(fixed(t, 0));
    return out;
  }
  const int d = decimalsFor(step, 0);
  for (double t : ticks) out.push_back(fixed(t, d));
  if (longest(out) <= 7) return out;
  std::vector<std::string> sci;
  for (double t : ticks) sci.push_back(scientific(t, step));
  // Ticks 0, 5000000 and 10000000 reach 8 characters, so they turn into 0, 5E6 and 1E7. On equal
  // length the plain form stays.
  return longest(sci) < longest(out) ? sci : out;
}

size_t labelStride(const std::vector<double>& centres, const std::vector<double>& widths, double gap) {
  // The smallest stride that keeps the gap wins: centres 10 apart with widths 14 and gap 2 need
  // 16, so k 1 fails and k 2 passes.
  for (size_t k = 1; k < centres.size(); ++k) {
    bool ok = true;
    for (size_t i = 0; i + k < centres.size() && ok; i += k)
      ok = centres[i + k] - centres[i] >= (widths[i] + widths[i + k]) / 2 + gap;
    if (ok) return k;
  }
  return 1;
}

FittedTitle fitTitle(const std::string& text, double width, double size, bool bold, double minSize) {
  if (textWidth(text, size, bold) <= width) return {{text}, size};
  // Two lines, split at the space nearest the middle.
  std::vector<std::string> lines = {text};
  size_t best = std::string::npos;
  for (size_t i = text.find(' '); i != std::string::npos; i = text.find(' ', i + 1))
    if (best == std::string::npos || std::fabs(static_cast<double>(i) - text.size() / 2.0) <
                                         std::fabs(static_cast<double>(best) - text.size() / 2.0))
      best = i;
  if (best != std::string::npos) lines = {text.substr(0, best), text.substr(best + 1)};
  double widest = 0;
  for (const std::string& l : lines) widest = std::max(widest, textWidth(l, size, bold));
  double s = size;
  // Text width is proportional to size, so scaling by width / widest fits, and rounding down to a
  // tenth keeps it so: 16 * 300 / 350 gives 13.7. At minSize the lines may still be wider.
  if (widest > width) s = std::max(minSize, std::floor(size * width / widest * 10) / 10);
  return {lines, s};
}

CentreGrid::CentreGrid(const Box& area) : area_(area) {
  // An empty area leaves sum_ empty, which add and covers take as nothing to do.
  if (!(area.x1 > area.x0 && area.y1 > area.y0)) return;
  // A box's count is four lookups in the sums; a box touching a centre's
  // pixel covers it.
  ox_ = std::lround(std::floor(area.x0));
  oy_ = std::lround(std::floor(area.y0));
  nx_ = std::lround(std::ceil(area.x1)) - ox_ + 1;
  ny_ = std::lround(std::ceil(area.y1)) - oy_ + 1;
  // The extra row and column 0 stay zero, so covers needs no special case at the edge.
  sum_.assign(static_cast<size_t>((nx_ + 1) * (ny_ + 1)), 0);
}

void CentreGrid::add(double x, double y) {
  if (sum_.empty() || !(x >= area_.x0 && x <= area_.x1 && y >= area_.y0 && y <= area_.y1)) return;
  ++at(std::lround(std::floor(x)) - ox_ + 1, std::lround(std::floor(y)) - oy_ + 1);
}

bool CentreGrid::covers(const Box& b) {
  if (sum_.empty()) return false;
  if (!summed_) {
    for (long y = 1; y <= ny_; ++y)
      for (long x = 1; x <= nx_; ++x) at(x, y) += at(x - 1, y) + at(x, y - 1) - at(x - 1, y - 1);
    summed_ = true;
  }
  const long x0 = std::clamp(std::lround(std::floor(b.x0)) - ox_, 0L, nx_ - 1);
  const long x1 = std::clamp(std::lround(std::floor(b.x1)) - ox_, 0L, nx_ - 1);
  const long y0 = std::clamp(std::lround(std::floor(b.y0)) - oy_, 0L, ny_ - 1);
  const long y1 = std::clamp(std::lround(std::floor(b.y1)) - oy_, 0L, ny_ - 1);
  // Cells are shifted by one, so pixels 2 to 4 read columns 5 and 2: the sum up to the far edge
  // less the sums before the near ones, with the corner that was taken off twice added back.
  return at(x1 + 1, y1 + 1) - at(x0, y1 + 1) - at(x1 + 1, y0) + at(x0, y0) > 0;
}

std::vector<PlacedLabel> placeLabels(const std::vector<LabelRequest>& labels, CentreGrid& centres, double size) {
  const Box& area = centres.area();
  if (!(area.x1 > area.x0 && area.y1 > area.y0)) return {};
  std::vector<size_t> order(labels.size());
  std::iota(order.begin(), order.end(), 0);
  // High priority picks its place first; equal ones keep the order of the requests.
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return labels[a].priority > labels[b].priority; });
  // Offsets of the anchor from the marker: beside it, clear of a 5-pixel marker.
  constexpr double kDx = 7, kDy = 6;
  const double up = ascent(size), down = descent(size);
  std::vector<PlacedLabel> placed;
  for (size_t i : order) {
    const LabelRequest& l = labels[i];
    if (l.text.empty()) continue;
    const double w = textWidth(l.text, size);
    // Tried in turn: above right, above left, below right, below left. A label with no free place
    // is left out, so results are matched to the requests by the index i they carry.
    for (int pos = 0; pos < 4; ++pos) {
      const bool left = pos % 2 == 1, below = pos >= 2;
      const double tx = left ? l.x - kDx : l.x + kDx;
      const double ty = below ? l.y + kDy + up : l.y - kDy;
      const Box b{(left ? tx - w : tx) - 1, ty - up, (left ? tx : tx + w) + 1, ty + down};
      if (!b.within(area) || centres.covers(b)) continue;
      if (std::any_of(placed.begin(), placed.end(), [&](const PlacedLabel& p) { return p.box.overlaps(b); })) continue;
      placed.push_back({i, tx, ty, left, b});
      break;
    }
  }
  return placed;
}

}  // namespace vorn::graphics
