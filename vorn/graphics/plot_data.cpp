/*
 * Reads cells of a graph's plot data by row and column without copying the columns. The
 * constructor finds the data object and settles where the rows come from; column() then turns a
 * name into an index, and value() and text() use that index on the row source. The object keeps
 * pointers into the graph, so the graph must outlive it.
 */
#include "vorn/graphics/plot_data.h"

#include <cmath>

#include "vorn/output/listing.h"

namespace vorn::graphics {

using nlohmann::json;

namespace {

// The rows of a graph object read from a transcript: its own array.
class ArrayRows final : public RowSource {
 public:
  explicit ArrayRows(const json& rows) : rows_(rows) {}
  size_t size() const override { return rows_.size(); }
  json row(size_t i) const override { return rows_[i]; }
  json cell(size_t i, size_t column) const override { return at(i, column); }
  double number(size_t i, size_t column) const override {
    const json& v = at(i, column);
    return v.is_number() ? v.get<double>() : NAN;
  }
  std::string text(size_t i, size_t column) const override {
    const json& v = at(i, column);
    return v.is_string() ? v.get<std::string>() : std::string();
  }

 private:
  // A row shorter than the column index yields a shared null value, which number() turns into NaN
  // and text() into an empty string. The row index itself is not checked.
  const json& at(size_t i, size_t column) const {
    static const json kNone;
    const json& r = rows_[i];
    return column < r.size() ? r[column] : kNone;
  }
  const json& rows_;
};

}  // namespace

PlotData::PlotData(const json& graph, const RowSources& sources) {
  const json* data = graph.contains("data") && graph["data"].is_array() && !graph["data"].empty() ? &graph["data"][0]
                                                                                                 : nullptr;
  // Only the first element of the data array is read. Without it the object stays empty: no rows,
  // no columns and no dynamics.
  if (!data || !data->is_object()) return;
  data_ = data;
  if (!data->contains("rows")) return;
  const json& rows = (*data)["rows"];
  // Rows are either an array held in the graph or a placeholder whose index picks a source. An
  // index out of range leaves rows_ null, which counts as 0 rows.
  if (rows.is_array()) rows_ = std::make_shared<ArrayRows>(rows);
  else if (const int64_t k = rowsPlaceholderIndex(rows); k >= 0 && static_cast<size_t>(k) < sources.size())
    rows_ = sources[static_cast<size_t>(k)];
}

PlotData::Column PlotData::column(const std::string& name) const {
  if (!data_ || !data_->contains("columns")) return {};
  const json& cols = (*data_)["columns"];
  // The first column of that name wins. The search is linear, so a loop over rows should look the
  // column up once and reuse it.
  for (size_t i = 0; i < cols.size(); ++i)
    if (cols[i].value("name", "") == name) {
      const std::string type = cols[i].value("type", "");
      return {i, type == "double" || type == "int"};
    }
  return {};
}

double PlotData::value(size_t row, const Column& c) const {
  // The test for 0 rows also keeps a null rows_ from being dereferenced.
  if (!c.index || rows() == 0) return NAN;
  return rows_->number(row, *c.index);
}

std::string PlotData::text(size_t row, const Column& c) const {
  if (!c.index || rows() == 0) return "";
  if (const double v = rows_->number(row, *c.index); !std::isnan(v)) return formatNumber(v);
  // Missing numbers are texts in the transcript; text columns hold texts.
  if (c.numeric) return "";
  // Trailing blanks are padding here and would widen a label; a text of blanks alone becomes
  // empty.
  std::string s = rows_->text(row, *c.index);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

const json* PlotData::dynamic(const std::string& name) const {
  if (!data_ || !data_->contains("dynamics") || !(*data_)["dynamics"].contains(name)) return nullptr;
  return &(*data_)["dynamics"][name];
}

double dynNumber(const json& graph, const std::string& name, double otherwise) {
  if (!graph.contains("dynamics") || !graph["dynamics"].contains(name)) return otherwise;
  const json& v = graph["dynamics"][name];
  return v.is_number() ? v.get<double>() : otherwise;
}

std::string dynText(const json& graph, const std::string& name) {
  if (!graph.contains("dynamics") || !graph["dynamics"].contains(name)) return "";
  const json& v = graph["dynamics"][name];
  // A dynamic that is not a string comes back as its JSON text, such as 0.05 or true.
  return v.is_string() ? v.get<std::string>() : v.dump();
}

}  // namespace vorn::graphics
