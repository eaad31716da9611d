// Aligned columns of text for the listing.
#pragma once
#include <ostream>
#include <string>
#include <vector>

namespace vorn::out {

struct TextColumn {
  std::string header;
  bool right = false;  // numbers are right-aligned
  std::vector<std::string> cells;
};

// Writes the columns side by side, two blanks apart; with headers, a header
// line and a rule of dashes come first. Columns that do not fit in lineWidth
// go to further panels, each repeating the first `keep` columns.
void writeGrid(std::ostream& os, const std::vector<TextColumn>& cols, bool headers, size_t keep, size_t lineWidth);

}  // namespace vorn::out
