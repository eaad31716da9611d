// Columns that do not fit the line go to further panels, which repeat the
// leading (row name) columns.
#include <gtest/gtest.h>

#include <sstream>

#include "vorn/output/text_grid.h"

namespace {

using vorn::out::TextColumn;
using vorn::out::writeGrid;

TEST(TextGrid, SplitsIntoPanelsRepeatingTheKeptColumns) {
  std::vector<TextColumn> cols = {
      {"", false, {"r1", "r2"}}, {"A", true, {"1", "2"}}, {"B", true, {"10", "20"}}, {"C", false, {"x", "y"}}};
  std::ostringstream os;
  // Width 8: "r1  1" (5) fits, adding "  10" would make 9.
  writeGrid(os, cols, true, 1, 8);
  EXPECT_EQ(os.str(),
            "    A\n--  -\nr1  1\nr2  2\n"
            "\n"
            "     B\n--  --\nr1  10\nr2  20\n"
            "\n"
            "    C\n--  -\nr1  x\nr2  y\n");
  std::ostringstream wide;
  writeGrid(wide, cols, false, 1, 100);
  EXPECT_EQ(wide.str(), "r1  1  10  x\nr2  2  20  y\n");
}

}  // namespace
