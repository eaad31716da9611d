// Data objects (tables and plot data): columns, dynamics, rows, finish.
#include <new>

#include <fmt/format.h>

#include "host/datasets.h"

#include "vorn/core/host.h"
#include "vorn/output/cell_types.h"
#include "vorn/output/compact_rows.h"
#include "vorn/output/handlers.h"
#include "vorn/output/records.h"
#include "vorn/output/status.h"

namespace vorn::out {

namespace {
// The cast is not checked, so the handlers that use it may be bound only to messages of data
// objects.
Data& dataNode(void* object) { return static_cast<Data&>(nodeOf(object)); }
}  // namespace

// Builds the column in a local and appends it only after the last check, so a rejected message
// leaves the list of columns unchanged.
int32_t onAddColumn(void* object, void*, int32_t, int32_t count, MsgAttr* records) {
  Data& d = dataNode(object);
  RecordReader r("omAddColumn", count, records);
  if (d.state != DataState::Defining) r.fail(kOmWrongState, "the columns are already ended");
  // A column that shows a data set variable (akFromVariable, sent as a
  // variable reference or a pointer) takes the variable's name, label, type
  // and length; records sent explicitly win.
  MsgAttr* from = r.find(akFromVariable);
  if (from && from->type != vtVarRef && from->type != vtPointer)
    r.fail(kOmBadValue, "akFromVariable is neither a variable reference nor a pointer");
  const auto* var = from ? static_cast<const HostVarInfo*>(from->v.p) : nullptr;
  if (from && !var) r.fail(kOmBadValue, "the akFromVariable record holds no variable");
  // With a variable given, type and name may be left out, as they are filled in from it below.
  std::optional<int32_t> type = r.integer(akDataType, var ? kOptional : kRequired);
  std::optional<std::string> name = r.text(akName, var ? kOptional : kRequired);
  std::optional<int32_t> length = r.integer(akLength, kOptional);
  std::optional<int32_t> width = r.integer(akWidth, kOptional);
  std::optional<int32_t> cellForm = r.integer(akKey085, kOptional);
  MsgAttr* binding = r.typed(akBinding, vtBinding, kRequired);
  Column c;
  readHeader(r, c.header);
  // The code below dereferences the binding record, and the type when there is no variable, so
  // missing records must be rejected here.
  if (!r.ok()) return r.reject();
  if (var) {
    const bool numeric = var->type != kVarCharacter;
    // A numeric variable gives a double column; a character variable gives fixed text with the
    // variable's own length.
    if (!type) type = numeric ? vtDouble : vtFixedChars;
    if (!length && !numeric) length = var->length;
    const std::string varName(var->name ? var->name : "", var->name ? static_cast<size_t>(var->nameLength) : 0);
    if (!name) c.header.name = varName;
    // The variable's name stands in when its label is null or empty. An akLabel record that was
    // sent wins even if its text is empty.
    if (!r.find(akLabel)) c.header.label = var->label && var->label[0] ? std::string(var->label) : varName;
  }
  // The type is known by now, sent or derived. Only the first failure in the chain is reported.
  // Fixed text needs a length of at least 1; for other types the length is optional but may not be
  // negative.
  if (!cellType(*type)) r.fail(kOmBadValue, fmt::format("a column cannot have data type {}", *type));
  else if (!binding->v.p) r.fail(kOmBadValue, "the bound variable is null");
  else if (*type == vtFixedChars && !length) r.fail(kOmMissingRecord, "a fixed-text column has no akLength");
  else if (length && *length < (*type == vtFixedChars ? 1 : 0)) r.fail(kOmBadValue, "the column length is out of range");
  if (!r.ok()) return r.reject();
  c.type = *type;
  c.length = length.value_or(0);
  c.width = width;
  // Only the address is kept. It is read again for each row, so the variable must stay alive and
  // in place until the last row is added.
  c.binding = binding->v.p;
  c.countedCell16 = *type == vtCountedText && cellForm == kCountedCell16;
  d.columns.push_back(std::move(c));
  return 0;
}

int32_t onSetDynamic(void* object, void*, int32_t, int32_t count, MsgAttr* records) {
  Data& d = dataNode(object);
  RecordReader r("omSetDynamic", count, records);
  if (d.state != DataState::Defining && d.state != DataState::ColumnsEnded)
    r.fail(kOmWrongState, "the data object is already open");
  if (!r.find(akDynName)) r.fail(kOmMissingRecord, "there is no akDynName");
  nlohmann::json dyn = r.dynamics();
  if (!r.ok()) return r.reject();
  // Merges into what the object already has; a key sent again replaces its earlier value.
  d.header.dynamics.update(dyn);
  return 0;
}

int32_t onEndColumns(void* object, void*, int32_t, int32_t count, MsgAttr* records) {
  Data& d = dataNode(object);
  RecordReader r("omEndColumns", count, records);
  if (d.state != DataState::Defining) r.fail(kOmWrongState, "the columns are already ended");
  if (!r.ok()) return r.reject();
  d.state = DataState::ColumnsEnded;
  // The row store sets up one store per column here, so the columns must be final. The state
  // change above makes onAddColumn refuse later ones, which would have no store to go to.
  d.rows = std::make_shared<CompactRows>(d.columns);
  return 0;
}

// Each column's current value, read from its bound variable by its type.
int32_t onAddRow(void* object, void*, int32_t, int32_t count, MsgAttr* records) {
  Data& d = dataNode(object);
  RecordReader r("omAddRow", count, records);
  if (d.state != DataState::Opened) r.fail(kOmWrongState, "the data object is not open for rows");
  if (!r.ok()) return r.reject();
  // Thrown before the row store is touched, so no column ends up with a value that the others
  // lack.
  if (d.step.host.failThisOutputRow()) throw std::bad_alloc();
  d.rows->add(d.columns);
  return 0;
}

// Shared by the kinds of content that can be finished: the node's own finish decides whether the
// state allows it and what follows.
int32_t onFinish(void* object, void*, int32_t, int32_t count, MsgAttr* records) {
  RecordReader r("omFinish", count, records);
  if (!r.ok()) return r.reject();
  return static_cast<Content&>(nodeOf(object)).finish(r);
}

// Only ends the adding of rows. Publishing is left to onCloseOutput, which accepts a finished
// object as well as one still open.
int32_t Data::finish(RecordReader& r) {
  if (state != DataState::Opened) {
    r.fail(kOmWrongState, "the data object is not open, or already finished");
    return r.reject();
  }
  state = DataState::Finished;
  return 0;
}

}  // namespace vorn::out
