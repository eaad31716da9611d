// The plot data a graph is drawn from, read a cell at a time: a graph of n
// rows keeps no copy of its columns.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "vorn/core/transcript.h"

namespace vorn::graphics {

// The plot data a graph reads: its columns by name. Its rows are in the
// graph object, or in the source its placeholder names (a graph being
// published).
class PlotData {
 public:
  explicit PlotData(const nlohmann::json& graph, const RowSources& sources = {});
  size_t rows() const { return rows_ ? rows_->size() : 0; }

  // A column found by name, for reading it row by row.
  struct Column {
    std::optional<size_t> index;  // none when the plot data has no such column
    bool numeric = false;         // of type double or int
  };
  Column column(const std::string& name) const;
  bool has(const std::string& name) const { return column(name).index.has_value(); }
  // A cell as a number: NaN when missing, not a number or the column is absent.
  double value(size_t row, const Column& c) const;
  double value(size_t row, const std::string& name) const { return value(row, column(name)); }
  // A cell as the label text it shows ("" when missing).
  std::string text(size_t row, const Column& c) const;
  std::string text(size_t row, const std::string& name) const { return text(row, column(name)); }
  // A dynamic of the plot data (the graph's own dynamics are read directly).
  const nlohmann::json* dynamic(const std::string& name) const;

 private:
  const nlohmann::json* data_ = nullptr;
  std::shared_ptr<const RowSource> rows_;
};

// A graph's dynamic as a number, a text or a flag.
double dynNumber(const nlohmann::json& graph, const std::string& name, double otherwise = NAN);
std::string dynText(const nlohmann::json& graph, const std::string& name);

}  // namespace vorn::graphics
