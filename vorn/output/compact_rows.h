// The rows of a data object as typed columns: doubles as their bits, integers,
// and texts packed in one buffer. A row becomes JSON only when it is written.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vorn/core/transcript.h"
#include "vorn/output/objects.h"

namespace vorn::out {

class CompactRows final : public RowSource {
 public:
  explicit CompactRows(const std::vector<Column>& columns);
  // Appends the columns' current values, read from their bound variables.
  void add(const std::vector<Column>& columns);
  size_t size() const override { return rows_; }
  // Row i as the transcript holds it: one value per column.
  nlohmann::json row(size_t i) const override;
  nlohmann::json cell(size_t i, size_t column) const override;
  double number(size_t i, size_t column) const override;
  std::string text(size_t i, size_t column) const override;

 private:
  enum class Form : uint8_t { Double, Int, Text };
  struct Cells {
    Form form;
    // A double column keeps one value while every row has the same bits in
    // it (the label indexes of plots not drawn, say), then every value.
    bool uniform = true;
    double first = 0;
    std::vector<double> doubles;
    std::vector<int32_t> ints;
    std::string chars;          // the texts one after another
    std::vector<uint64_t> ends;  // where each text ends in chars
    double at(size_t i) const { return uniform ? first : doubles[i]; }
    std::string_view textAt(size_t i) const {
      const uint64_t from = i == 0 ? 0 : ends[i - 1];
      return std::string_view(chars).substr(from, ends[i] - from);
    }
  };
  std::vector<Cells> cells_;
  size_t rows_ = 0;
};

}  // namespace vorn::out
