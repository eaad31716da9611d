// Messages to the output manager that publish at once: notes, matrices, the
// title and graph requests.
#include <fmt/format.h>

#include "vorn/core/host.h"
#include "vorn/core/host_string.h"
#include "vorn/core/transcript.h"
#include "vorn/output/compact_rows.h"
#include "vorn/output/handlers.h"
#include "vorn/output/publish.h"
#include "vorn/output/records.h"
#include "vorn/output/status.h"

namespace vorn::out {

namespace {

Manager& managerNode(void* object) { return static_cast<Manager&>(nodeOf(object)); }

// Names from an array of string objects (0x18F, 0x199); none when absent.
nlohmann::json nameList(RecordReader& r, uint16_t key, int32_t n) {
  nlohmann::json names = nlohmann::json::array();
  MsgAttr* rec = r.typed(key, vtPointer, kOptional);
  // A missing record or a null array is no failure and gives an empty list.
  if (!rec || !rec->v.p) return names;
  const HostString* const* s = static_cast<const HostString* const*>(rec->v.p);
  // The array must hold n strings. A negative n, possible when onMatrixTable has already recorded
  // a failure, reads nothing.
  for (int32_t i = 0; i < n; ++i) names.push_back(stringText(s[i]));
  return names;
}

// Element (i, k) of a matrix in the form sent: "sb" is the lower triangle by
// rows (element (i, k), k <= i, at i(i+1)/2 + k), "rb" all elements by rows.
double matrixElement(const double* v, bool symmetric, int32_t cols, int32_t i, int32_t k) {
  // Widened before multiplying: at row 50000 of a matrix with 50000 columns the index is 2.5
  // billion, too large for 32 bits.
  if (!symmetric) return v[static_cast<int64_t>(i) * cols + k];
  // An element above the diagonal is read from its mirror image. Element (0, 2) becomes (2, 0),
  // found at 2 * 3 / 2 + 0 = 3.
  if (k > i) std::swap(i, k);
  return v[static_cast<int64_t>(i) * (i + 1) / 2 + k];
}

}  // namespace

int32_t onAddNote(void* object, void*, int32_t, int32_t count, MsgAttr* records) {
  Manager& m = managerNode(object);
  RecordReader r("omAddNote", count, records);
  std::optional<std::string> text = r.text(akText, kRequired);
  std::optional<char> justify = r.character(akJustify, kOptional);
  Header header;
  readHeader(r, header);
  if (!r.ok()) return r.reject();
  nlohmann::json j = objectJson("note", header, &m);
  j["text"] = *text;
  // Left out, the justification is written as "l".
  j["justify"] = std::string(1, justify.value_or('l'));
  m.step.publish(std::move(j));
  return 0;
}

int32_t onAddTitle(void* object, void*, int32_t, int32_t count, MsgAttr* records) {
  Manager& m = managerNode(object);
  RecordReader r("omAddTitle", count, records);
  std::optional<std::string> text = r.text(akText, kRequired);
  Header header;
  readHeader(r, header);
  if (!r.ok()) return r.reject();
  nlohmann::json j = objectJson("title", header, &m);
  j["text"] = *text;
  m.step.publish(std::move(j));
  return 0;
}

// Checks form, dimensions and buffer before reading any value, then writes the matrix out in full.
// A 3 by 3 matrix sent as "sb" has 6 values in the buffer and 9 in the JSON.
int32_t onMatrixTable(void* object, void*, int32_t, int32_t count, MsgAttr* records) {
  Manager& m = managerNode(object);
  RecordReader r("omMatrixTable", count, records);
  MsgAttr* data = r.typed(akMatrixData, vtDoubleArray, kRequired);
  std::optional<int32_t> rows = r.integer(akRows, kRequired);
  std::optional<int32_t> cols = r.integer(akCols, kRequired);
  std::optional<std::string> form = r.text(akMatrixForm, kRequired);
  Header header;
  readHeader(r, header);
  if (!r.ok()) return r.reject();
  const bool symmetric = *form == "sb";
  // The first failure in the chain is the one reported. A null buffer is accepted when either
  // dimension is 0, because the loops below then read no element.
  if (!symmetric && *form != "rb") r.fail(kOmBadValue, fmt::format("the matrix form \"{}\" is neither sb nor rb", *form));
  else if (*rows < 0 || *cols < 0) r.fail(kOmBadValue, "a matrix dimension is negative");
  else if (symmetric && *rows != *cols) r.fail(kOmBadValue, "a symmetric matrix is not square");
  else if (!data->v.p && *rows > 0 && *cols > 0) r.fail(kOmBadValue, "the matrix has no values");
  nlohmann::json rowNames = nameList(r, akKey18F, *rows);
  nlohmann::json colNames = nameList(r, akKey199, *cols);
  // Needed after the chain and the name lists: the loops read through v and trust the dimensions.
  if (!r.ok()) return r.reject();

  // Taken now: callers overwrite the buffer right after the message.
  const double* v = static_cast<const double*>(data->v.p);
  nlohmann::json values = nlohmann::json::array();
  for (int32_t i = 0; i < *rows; ++i) {
    nlohmann::json row = nlohmann::json::array();
    for (int32_t k = 0; k < *cols; ++k) row.push_back(doubleJson(matrixElement(v, symmetric, *cols, i, k)));
    values.push_back(std::move(row));
  }
  nlohmann::json j = objectJson("matrix", header, &m);
  j["form"] = *form;
  j["nrows"] = *rows;
  j["ncols"] = *cols;
  j["rowNames"] = std::move(rowNames);
  j["colNames"] = std::move(colNames);
  j["values"] = std::move(values);
  m.step.publish(std::move(j));
  return 0;
}

// Builds a graph from plot data that has already been closed. Only locals change until the final
// publish, so a bad slot halfway through the list rejects the message with nothing published.
int32_t onGraphRequest(void* object, void*, int32_t, int32_t count, MsgAttr* records) {
  Manager& m = managerNode(object);
  RecordReader r("omGraphRequest", count, records);
  MsgAttr* list = r.typed(akGraphData, vtObjectList, kRequired);
  Header header;
  readHeader(r, header);
  if (!r.ok()) return r.reject();
  // Tested before the slots are read; a graph needs at least one data object.
  if (list->v.s.count == 0 || !list->data) {
    r.fail(kOmBadValue, "the graph names no plot data");
    return r.reject();
  }
  nlohmann::json data = nlohmann::json::array();
  RowSources sources;
  void* const* slots = static_cast<void* const*>(list->data);
  for (uint16_t i = 0; i < list->v.s.count; ++i) {
    // Finds the slot's handle among the step's data objects; null means it is unknown or of
    // another kind. Ordinary tables are refused too, as their rows are dropped at closing.
    const Data* d = m.step.find<Data>(slots[i], Kind::Data);
    if (!d || !d->plot) {
      r.fail(kOmUnknownObject, "a graph data slot holds no reference to plot data");
      return r.reject();
    }
    // Filled in by onCloseOutput, so plot data must be closed before a graph can name it.
    if (!d->published) {
      r.fail(kOmWrongState, "the plot data a graph references is not closed yet");
      return r.reject();
    }
    // A copy, so the stored JSON stays unchanged for other graphs that use the same plot data.
    nlohmann::json item = *d->published;
    // The placeholder takes the index its rows are about to get in sources, so it must be made
    // before the push. The first item gets 0, the second 1.
    item["rows"] = rowsPlaceholder(sources.size());
    sources.push_back(d->rows);
    data.push_back(std::move(item));
  }
  nlohmann::json j = objectJson("graph", header, &m);
  j["data"] = std::move(data);
  // The rows travel beside the JSON as shared sources, in the order the placeholders number them.
  m.step.publish(std::move(j), sources);
  return 0;
}

}  // namespace vorn::out
