/*
 * Stores a data object's rows by column and turns them back into JSON one row or cell at a time.
 * The constructor picks a storage form per column from its type, add appends what the bound
 * variables hold at that moment, and the readers index by row and column. Stores match columns by
 * position, so add needs the same columns in the same order as the constructor got.
 */
#include "vorn/output/compact_rows.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "host/msg.h"
#include "vorn/output/cell_types.h"
#include "vorn/output/records.h"

namespace vorn::out {

CompactRows::CompactRows(const std::vector<Column>& columns) {
  cells_.reserve(columns.size());
  for (const Column& c : columns)
    cells_.push_back(Cells{c.type == vtDouble ? Form::Double : c.type == vtInt ? Form::Int : Form::Text});
}

void CompactRows::add(const std::vector<Column>& columns) {
  for (size_t k = 0; k < columns.size(); ++k) {
    Cells& cells = cells_[k];
    const Column& c = columns[k];
    switch (cells.form) {
      case Form::Double: {
        double v;
        std::memcpy(&v, c.binding, sizeof v);
        if (rows_ == 0) cells.first = v;
        // Compared as bits: a NaN matches the same NaN, while -0.0 and 0.0 count as different. Row
        // 0 matches itself, so nothing is stored yet.
        if (cells.uniform && std::memcmp(&v, &cells.first, sizeof v) == 0) break;
        if (cells.uniform) {
          // The first different value ends the uniform form, and the earlier rows are written out
          // first. For 5, 5, 7 the third call assigns {5, 5} and then appends 7.
          cells.doubles.assign(rows_, cells.first);
          cells.uniform = false;
        }
        cells.doubles.push_back(v);
        break;
      }
      case Form::Int: {
        int32_t v;
        std::memcpy(&v, c.binding, sizeof v);
        cells.ints.push_back(v);
        break;
      }
      case Form::Text:
        cells.chars += cellType(c.type)->read(c).get_ref<const std::string&>();
        // Texts "ab", "" and "c" give ends 2, 2, 3, so an empty text is a range of length zero.
        cells.ends.push_back(cells.chars.size());
        break;
    }
  }
  // Counted last, because the double branch needs the number of rows before this one.
  ++rows_;
}

nlohmann::json CompactRows::row(size_t i) const {
  nlohmann::json r = nlohmann::json::array();
  for (size_t k = 0; k < cells_.size(); ++k) r.push_back(cell(i, k));
  return r;
}

nlohmann::json CompactRows::cell(size_t i, size_t column) const {
  if (column >= cells_.size()) return nullptr;
  const Cells& cells = cells_[column];
  switch (cells.form) {
    case Form::Double: return doubleJson(cells.at(i));
    case Form::Int: return cells.ints[i];
    case Form::Text: return std::string(cells.textAt(i));
  }
  return nullptr;
}

double CompactRows::number(size_t i, size_t column) const {
  if (column < cells_.size()) {
    const Cells& cells = cells_[column];
    // What cell() holds: a non-finite double is written as a text.
    if (cells.form == Form::Double && std::isfinite(cells.at(i))) return cells.at(i);
    if (cells.form == Form::Int) return cells.ints[i];
  }
  return std::numeric_limits<double>::quiet_NaN();
}

// Gives text just where cell() would: for text columns and non-finite doubles. A finite number, an
// integer or an unknown column gives an empty string.
std::string CompactRows::text(size_t i, size_t column) const {
  if (column >= cells_.size()) return "";
  const Cells& cells = cells_[column];
  if (cells.form == Form::Text) return std::string(cells.textAt(i));
  if (cells.form == Form::Double && !std::isfinite(cells.at(i))) return doubleJson(cells.at(i)).get<std::string>();
  return "";
}

}  // namespace vorn::out
