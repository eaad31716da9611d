// The layout rules the graphs rest on: text widths from the font's table,
// tick label formats, the stride of x tick labels, fitted titles, and the
// placement of point labels clear of each other, the markers and the frame.
#include <gtest/gtest.h>

#include <cmath>

#include "vorn/graphics/layout.h"

namespace {

using namespace vorn::graphics;

TEST(TextWidth, FromTheFontTable) {
  EXPECT_NEAR(textWidth("0", 10), 6.36, 1e-9);
  // Widths simply add up, with no adjustment between neighbouring characters.
  EXPECT_NEAR(textWidth("-2.5E12", 11), textWidth("-", 11) + textWidth("2.5E12", 11), 1e-9);
  EXPECT_GT(textWidth("Fit Plot", 16, true), textWidth("Fit Plot", 16));
  // The two bytes are the UTF-8 form of one accented letter, which is given the width of M.
  EXPECT_NEAR(textWidth("\xc3\xa9", 10), textWidth("M", 10), 1e-9) << "a two-byte character counts once";
  EXPECT_EQ(textWidth("", 12), 0.0);
}

TEST(TickLabels, FixedUpToSevenCharactersThenScientific) {
  struct Case {
    const char* name;
    std::vector<double> ticks;
    // The step decides the number of decimals, shared by the fixed labels: with 2.5 the tick 5
    // becomes "5.0", while zero stays "0". Scientific labels drop trailing zeros instead, as in
    // "3E12".
    double step;
    std::vector<std::string> want;
  };
  // Past seven characters the scientific form is used only if it is shorter. 0.000125 has eight
  // and becomes "1.25E-4", but 3000000000000.5 has 15 where the scientific form needs 18, so it
  // stays fixed.
  const Case cases[] = {
      {"integers", {-4, -2, 0, 2}, 2, {"-4", "-2", "0", "2"}},
      {"a 2.5 step needs one decimal", {0, 2.5, 5}, 2.5, {"0", "2.5", "5.0"}},
      {"a 0.25 step needs two", {0, 0.25, 0.5}, 0.25, {"0", "0.25", "0.50"}},
      {"seven characters stay fixed", {1234560, 1234570}, 10, {"1234560", "1234570"}},
      {"near 3e12", {2.8e12, 3e12, 3.2e12}, 2e11, {"2.8E12", "3E12", "3.2E12"}},
      {"near -3e7", {-3.04e7, -3.02e7, -3e7, -2.98e7}, 2e5, {"-3.04E7", "-3.02E7", "-3E7", "-2.98E7"}},
      {"near 1e9", {9.95e8, 1e9, 1.005e9}, 5e6, {"9.95E8", "1E9", "1.005E9"}},
      {"small", {0.000125, 0.00015, 0.000175}, 0.000025, {"1.25E-4", "1.5E-4", "1.75E-4"}},
      {"scientific only when shorter", {3000000000000.5, 3000000000001}, 0.5, {"3000000000000.5", "3000000000001.0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tickLabels(c.ticks, c.step), c.want);
  }
}

TEST(LabelStride, EveryKthLabelKeepsTheGap) {
  const std::vector<double> centres = {0, 40, 80, 120, 160, 200};
  struct Case {
    double width;
    size_t stride;
  };
  // The centres are 40 apart, so the stride is the smallest k with 40k >= width + 6. Width 34
  // needs exactly 40 and keeps every label, 35 needs 41 and takes every second, and 75 needs 81
  // and takes every third.
  for (const Case& c : {Case{30, 1}, Case{34, 1}, Case{35, 2}, Case{70, 2}, Case{75, 3}}) {
    SCOPED_TRACE(c.width);
    EXPECT_EQ(labelStride(centres, std::vector<double>(centres.size(), c.width), 6), c.stride);
  }
}

TEST(FitTitle, OneLineTwoLinesOrSmaller) {
  const FittedTitle short_ = fitTitle("Fit Plot for y", 600, 16, true, 9);
  EXPECT_EQ(short_.lines, std::vector<std::string>{"Fit Plot for y"});
  EXPECT_EQ(short_.size, 16);
  const std::string long_ = "Robust Distance Plot for " + std::string(40, 'w') + " response";
  const FittedTitle two = fitTitle(long_, 600, 16, true, 9);
  ASSERT_EQ(two.lines.size(), 2u);
  // Joining the lines with one blank restores the title, so the split falls at a space and loses
  // no text.
  EXPECT_EQ(two.lines[0] + " " + two.lines[1], long_);
  // Measured at the returned size, which may be smaller than the 16 asked for. The small tolerance
  // absorbs rounding.
  for (const std::string& l : two.lines) EXPECT_LE(textWidth(l, two.size, true), 600 + 1e-9) << l;
  const FittedTitle word = fitTitle(std::string(200, 'W'), 600, 16, true, 9);
  EXPECT_EQ(word.lines.size(), 1u);
  EXPECT_EQ(word.size, 9) << "no space to split at: the smallest size";
}

// Labels placed among markers at the centres.
std::vector<PlacedLabel> place(const std::vector<LabelRequest>& labels,
                               const std::vector<std::pair<double, double>>& centres, const Box& area) {
  // All centres have to be in the grid before the labels are placed, because the placement
  // consults it to keep off the markers.
  CentreGrid grid(area);
  for (const auto& [x, y] : centres) grid.add(x, y);
  return placeLabels(labels, grid, 11);
}

// Every placed label inside the area, off every other and off every centre.
void expectClear(const std::vector<PlacedLabel>& placed, const std::vector<std::pair<double, double>>& centres,
                 const Box& area) {
  // Checks the result pair by pair, independently of the grid. Only the centre point of a marker
  // must stay uncovered; its drawn size plays no part.
  for (size_t i = 0; i < placed.size(); ++i) {
    EXPECT_TRUE(placed[i].box.within(area)) << i;
    for (size_t j = i + 1; j < placed.size(); ++j) EXPECT_FALSE(placed[i].box.overlaps(placed[j].box)) << i << " " << j;
    for (const auto& [x, y] : centres) EXPECT_FALSE(placed[i].box.contains(x, y)) << i << " at " << x << "," << y;
  }
}

TEST(PlaceLabels, ClearOfEachOtherTheMarkersAndTheFrame) {
  // Left, top, right and bottom edges, with y growing downwards. That makes y = 52 a point just
  // below the top and x = 445 one just inside the right edge.
  const Box area{50, 50, 450, 400};
  struct Case {
    const char* name;
    std::vector<LabelRequest> labels;
    std::vector<std::pair<double, double>> centres;  // besides the labelled points
    std::vector<size_t> placed;                     // requests placed, in placing order
    // True means the text ends at its anchor and so lies to the left of the marker; false means it
    // starts there and lies to the right.
    std::vector<bool> end;                          // their anchors
  };
  // A point offers four positions, so of five tied labels the one with the lowest priority, "a",
  // is left out. The others are placed in falling priority, which makes the order 1, 2, 3, 4. Two
  // labels of equal priority keep their request order: the first goes right, the second left. A
  // text wider than the area fits nowhere and is dropped without an error.
  const Case cases[] = {
      {"tied points take two positions", {{200, 200, "12", 0}, {200, 200, "13", 0}}, {}, {0, 1}, {false, true}},
      {"near the right edge: to the left", {{445, 200, "1999", 0}}, {}, {0}, {true}},
      {"near the top: below", {{200, 52, "7", 0}}, {}, {0}, {false}},
      {"a marker where the label would go", {{200, 200, "7", 0}}, {{210, 190}}, {0}, {true}},
      {"five tied: the four of highest priority",
       {{300, 300, "a", 1}, {300, 300, "b", 5}, {300, 300, "c", 4}, {300, 300, "d", 3}, {300, 300, "e", 2}},
       {},
       {1, 2, 3, 4},
       {false, true, false, true}},
      {"no room at all", {{250, 200, "far too long a label for any side of this marker in a plot area four hundred pixels wide", 0}}, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<double, double>> centres = c.centres;
    // The labelled points are markers too, so a label must also keep off its own.
    for (const LabelRequest& l : c.labels) centres.emplace_back(l.x, l.y);
    const auto placed = place(c.labels, centres, area);
    std::vector<size_t> got;
    std::vector<bool> end;
    for (const PlacedLabel& p : placed) {
      got.push_back(p.request);
      end.push_back(p.end);
      // The anchor is beside its own marker.
      EXPECT_LT(std::hypot(p.tx - c.labels[p.request].x, p.ty - c.labels[p.request].y), 20);
    }
    EXPECT_EQ(got, c.placed);
    EXPECT_EQ(end, c.end);
    expectClear(placed, centres, area);
  }
}

TEST(PlaceLabels, ACrowdLeavesOutWhatDoesNotFit) {
  // 400 labels on a 20 x 20 grid 6 pixels apart: far more than fit.
  std::vector<LabelRequest> labels;
  std::vector<std::pair<double, double>> centres;
  for (int i = 0; i < 400; ++i) {
    // Row by row: i = 25 lies at x = 100 + 6 * 5 = 130, y = 106. The last point is at 214, 214, so
    // the whole crowd is well inside the area and only crowding can keep a label out.
    const double x = 100 + 6 * (i % 20), y = 100 + 6 * (i / 20);
    // Priorities cycle through 0 to 6, so many labels share the highest and the first one placed
    // must be among them.
    labels.push_back({x, y, std::to_string(i + 1), static_cast<double>(i % 7)});
    centres.emplace_back(x, y);
  }
  const Box area{50, 50, 450, 400};
  const auto placed = place(labels, centres, area);
  // The exact count is left open. Some labels must be placed and some left out, and those placed
  // must meet every clearance rule.
  EXPECT_GT(placed.size(), 0u);
  EXPECT_LT(placed.size(), 400u);
  expectClear(placed, centres, area);
  // The first placed is of the highest priority.
  EXPECT_EQ(labels[placed[0].request].priority, 6);
}

}  // namespace
