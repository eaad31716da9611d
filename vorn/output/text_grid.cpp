/*
 * Lays out columns of text in panels no wider than the line where possible. Widths are measured
 * once over all cells, so a column looks the same in whichever panel it lands. Columns are
 * gathered until the next would not fit, and the panel is then written line by line from padded
 * cells.
 */
#include "vorn/output/text_grid.h"

#include <algorithm>

namespace vorn::out {

namespace {

constexpr size_t kGap = 2;

// Widths are counted in bytes, so a multi-byte character takes more than one place.
size_t widthOf(const TextColumn& c, bool headers) {
  size_t w = headers ? c.header.size() : 0;
  for (const std::string& s : c.cells) w = std::max(w, s.size());
  return w;
}

std::string pad(const std::string& s, size_t w, bool right) {
  // A text wider than its column is kept whole, never cut.
  if (s.size() >= w) return s;
  return right ? std::string(w - s.size(), ' ') + s : s + std::string(w - s.size(), ' ');
}

void writeLine(std::ostream& os, const std::vector<std::string>& parts) {
  std::string line;
  for (size_t i = 0; i < parts.size(); ++i) line += (i ? std::string(kGap, ' ') : std::string()) + parts[i];
  while (!line.empty() && line.back() == ' ') line.pop_back();
  os << line << '\n';
}

void writePanel(std::ostream& os, const std::vector<TextColumn>& cols, const std::vector<size_t>& which,
                const std::vector<size_t>& widths, bool headers) {
  // Columns may differ in length; the longest one in this panel sets the number of lines and the
  // others are filled with blanks.
  size_t rows = 0;
  for (size_t c : which) rows = std::max(rows, cols[c].cells.size());
  std::vector<std::string> parts;
  if (headers) {
    parts.clear();
    for (size_t c : which) parts.push_back(pad(cols[c].header, widths[c], cols[c].right));
    writeLine(os, parts);
    parts.clear();
    for (size_t c : which) parts.push_back(std::string(widths[c], '-'));
    writeLine(os, parts);
  }
  for (size_t r = 0; r < rows; ++r) {
    parts.clear();
    for (size_t c : which) {
      const std::string& s = r < cols[c].cells.size() ? cols[c].cells[r] : std::string();
      parts.push_back(pad(s, widths[c], cols[c].right));
    }
    writeLine(os, parts);
  }
}

}  // namespace

void writeGrid(std::ostream& os, const std::vector<TextColumn>& cols, bool headers, size_t keep, size_t lineWidth) {
  if (cols.empty()) return;
  keep = std::min(keep, cols.size());
  std::vector<size_t> widths;
  for (const TextColumn& c : cols) widths.push_back(widthOf(c, headers));
  size_t fixed = 0;
  for (size_t c = 0; c < keep; ++c) fixed += widths[c] + kGap;

  std::vector<size_t> panel;
  size_t used = fixed;
  bool first = true;
  auto flush = [&] {
    std::vector<size_t> which;
    for (size_t c = 0; c < keep; ++c) which.push_back(c);
    which.insert(which.end(), panel.begin(), panel.end());
    if (!first) os << '\n';
    writePanel(os, cols, which, widths, headers);
    first = false;
    panel.clear();
    used = fixed;
  };
  // With lineWidth 20, keep 1 and widths 4, 6, 6, 6, used starts at 6; the second column makes it
  // 14, the third ends exactly at 20 and fits, and the fourth would end at 28 and opens a new
  // panel.
  for (size_t c = keep; c < cols.size(); ++c) {
    // A column always goes into a panel, even one wider than the line.
    if (!panel.empty() && used + widths[c] > lineWidth) flush();
    panel.push_back(c);
    used += widths[c] + kGap;
  }
  // When keep covers all the columns the loop above never runs, and this writes them as the one
  // panel.
  if (!panel.empty() || keep == cols.size()) flush();
}

}  // namespace vorn::out
