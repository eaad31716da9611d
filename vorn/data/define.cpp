// hostDsDefineBegin, hostVarDefInit, hostDsDefineAddVar,
// hostDsDefineCopyVars, hostDsDefineEnd. A variable whose name the
// definition already has, or whose name is empty or too long, is rejected
// with a warning: the module does not look at the status.
#include "vorn/data/define.h"

#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

#include "host/entries.h"
#include "host/msgarg.h"
#include "vorn/core/host.h"
#include "vorn/data/ds_writer.h"
#include "vorn/data/library.h"
#include "vorn/core/service_entry.h"

namespace vorn {

// vars and bindings grow together in addSpec, so the entry at index i of both belongs to variable
// i + 1.
struct DefinitionState {
  DataSet* dataSet = nullptr;
  int32_t nameWidth = 32;
  std::vector<VariableSpec> vars;
  std::vector<RowBinding> bindings;
};

namespace {

constexpr int32_t kMsgRejected = 190;  // catalogue 0
constexpr int32_t kRejected = 1;

DefinitionState* stateOf(HostDsDef* def) { return reinterpret_cast<DefinitionState*>(def); }

// Adds a variable unless its name is unusable; the warning names the
// variable and the data set.
int32_t addSpec(DefinitionState* d, VariableSpec spec, RowBinding b) {
  // Checked against the variables accepted so far, so of two equal names the first one stays.
  bool taken = false;
  for (const VariableSpec& v : d->vars) taken = taken || sameVarName(v.name, spec.name);
  if (spec.name.empty() || static_cast<int32_t>(spec.name.size()) > d->nameWidth || taken) {
    const std::string ds = d->dataSet ? d->dataSet->displayName() : std::string();
    const HostMsgArg args[] = {msgText(spec.name.data(), static_cast<int32_t>(spec.name.size())),
                               msgText(ds.data(), static_cast<int32_t>(ds.size()))};
    currentHost().issue(0, kMsgRejected, args);
    return kRejected;
  }
  d->vars.push_back(std::move(spec));
  // Callers pass 0; the number is set after the push, so it starts at 1, and the writer subtracts
  // 1 to find the variable's spec.
  b.number = static_cast<int32_t>(d->vars.size());
  d->bindings.push_back(b);
  return 0;
}

int32_t defineBegin(HostDataSet* handle, int32_t capacity, int32_t nameWidth, HostDsDef** def) {
  // Cleared first, so a failed call leaves a null handle, which the later define calls reject.
  if (def) *def = nullptr;
  DataSet* ds = dataLibrary().fromHandle(handle);
  if (!ds || !def) return 1;
  auto* d = currentHost().keep<DefinitionState>();
  d->dataSet = ds;
  d->nameWidth = nameWidth > 0 ? nameWidth : 32;
  // Only a reservation; more variables than this may be added.
  if (capacity > 0) d->vars.reserve(static_cast<size_t>(capacity));
  *def = reinterpret_cast<HostDsDef*>(d);
  return 0;
}

void varDefInit(HostVarDef* var) {
  if (!var) return;
  // Zeroing also nulls the name, so a definition the module never fills in is rejected as having
  // an empty name.
  std::memset(var, 0, sizeof *var);
  var->type = kVarNumeric;
  var->length = 8;
}

// The value's address is stored, not its content. The writer reads it each time a record is
// encoded, so it must stay valid until the last one. The length parameter is the byte count of
// that value, while var->length is the declared length of the variable.
int32_t defineAddVar(HostDsDef* def, const HostVarDef* var, int32_t, void* value, int32_t length, int32_t,
                     int32_t) {
  DefinitionState* d = stateOf(def);
  if (!d || !var) return kRejected;
  VariableSpec spec;
  if (var->name && var->nameLength > 0) spec.name.assign(var->name, static_cast<size_t>(var->nameLength));
  if (var->label && var->labelLength > 0) spec.label.assign(var->label, static_cast<size_t>(var->labelLength));
  // Any type code other than character becomes numeric.
  spec.type = var->type == kVarCharacter ? kVarCharacter : kVarNumeric;
  spec.length = var->length > 0 ? var->length : 8;
  return addSpec(d, std::move(spec), RowBinding{0, value, length, nullptr, 0});
}

// A null numbers array means variables 1 to count. A bad entry does not stop the rest: with
// numbers 1, 9, 3 and a source of three variables, 1 and 3 are added and the status is 1.
int32_t defineCopyVars(HostDsDef* def, HostDataSet* handle, const int32_t* numbers, int32_t count, int32_t) {
  DefinitionState* d = stateOf(def);
  DataSet* from = dataLibrary().fromHandle(handle);
  if (!d || !from) return kRejected;
  int32_t status = 0;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t number = numbers ? numbers[i] : i + 1;
    const HostVarInfo* info = from->info(number);
    if (!info) {
      // Unlike a rejected name, a number the source lacks gives no warning, only the status.
      status = kRejected;
      continue;
    }
    VariableSpec spec;
    spec.name.assign(info->name, static_cast<size_t>(info->nameLength));
    if (info->labelLength > 0) spec.label.assign(info->label, static_cast<size_t>(info->labelLength));
    // A format may have no name ("8.2").
    if (info->formatWord != 0) {
      // Rebuilds the text that parseFormatText will split again when the data set is defined: BEST
      // with width 12 and no decimals becomes "BEST12.", and an empty name with 8 and 2 becomes
      // "8.2".
      spec.format = info->formatName ? info->formatName : "";
      if (info->formatWidth > 0) spec.format += std::to_string(info->formatWidth);
      spec.format += ".";
      if (info->formatDecimals > 0) spec.format += std::to_string(info->formatDecimals);
    }
    spec.type = info->type;
    spec.length = info->length;
    // The null value and the set source tell the writer to fetch the cell from the source's
    // current record.
    if (addSpec(d, std::move(spec), RowBinding{0, nullptr, info->length, from, number}) != 0) status = kRejected;
  }
  return status;
}

// The data set takes the defined variables; the transcript notes the
// definition so that a run shows what each output data set will hold.
HostDsRow* defineEnd(HostDsDef* def) {
  DefinitionState* d = stateOf(def);
  if (!d || !d->dataSet) return nullptr;
  // Replaces the variables the data set object had and empties its columns; rows written later go
  // to the output file, not into this object.
  d->dataSet->define(d->vars);
  auto* row = currentHost().keep<OutputRowObject>();
  row->dataSet = d->dataSet;
  row->bindings = d->bindings;
  Transcript& t = currentHost().transcript();
  // Position of this data set in the step's list, which the writer uses at step end to add the
  // path and row count. Outside a step it stays 0 and is not used.
  size_t entry = 0;
  if (t.inStep()) {
    nlohmann::json vars = nlohmann::json::array();
    for (const VariableSpec& v : d->vars)
      vars.push_back({{"name", v.name}, {"label", v.label}, {"type", v.type == kVarCharacter ? "character" : "numeric"},
                      {"length", v.length}});
    nlohmann::json& sets = t.currentStep()["datasets"];
    sets.push_back({{"name", d->dataSet->displayName()}, {"variables", vars}});
    entry = sets.size() - 1;
  }
  // Opens the temporary file and writes the header line. It needs row->dataSet set, and until it
  // has run, encoding or writing a record finds no file and returns 1.
  startOutput(row, d->vars, entry);
  return reinterpret_cast<HostDsRow*>(row);
}

}  // namespace

bool sameVarName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

void registerDefineServices(Host& h) {
  h.setEntry(HostDataSets, hostentry::kDsDefineBegin, VORN_SERVICE(HostDsDefineBeginFn, defineBegin));
  // This entry belongs to the utility table, unlike the other define services.
  h.setEntry(HostUtilFiles, hostentry::kUtilVarDefInit, VORN_SERVICE(HostVarDefInitFn, varDefInit));
  h.setEntry(HostDataSets, hostentry::kDsDefineAddVar, VORN_SERVICE(HostDsDefineAddVarFn, defineAddVar));
  h.setEntry(HostDataSets, hostentry::kDsDefineCopyVars, VORN_SERVICE(HostDsDefineCopyVarsFn, defineCopyVars));
  h.setEntry(HostDataSets, hostentry::kDsDefineEnd, VORN_SERVICE(HostDsDefineEndFn, defineEnd));
  // Also adds the step-end hook that moves finished files into place; without it the defined data
  // sets would stay temporary.
  registerWriteServices(h);
}

}  // namespace vorn
