// Data set services of the statement reading: the variable count, the
// usable-data-set check, the information record and name, linking a second
// input data set to DATA=, and the preparation for reading.
#include <cstring>
#include <string>

#include "host/entries.h"
#include "host/grammar.h"
#include "host/model_parse.h"
#include "host/parse.h"
#include "host/session.h"
#include "vorn/core/host.h"
#include "vorn/data/data_view.h"
#include "vorn/data/library.h"
#include "vorn/session/session_services.h"
#include "vorn/core/service_entry.h"

namespace vorn {
namespace {

HostDsInfoFn* gOtherItems = nullptr;  // the items the data access services answer

DataSet* dataSetOf(HostDataView* view) { return view ? dataLibrary().fromHandle(hostDataSetOf(view)) : nullptr; }

int32_t dsCount(HostDataView* view) {
  const DataSet* ds = dataSetOf(view);
  return ds ? ds->varCount() : 0;
}

void counted(HostCountedName* out, const std::string& text) {
  const size_t n = text.size() < sizeof out->text ? text.size() : sizeof out->text;
  out->length = static_cast<int16_t>(n);
  std::memcpy(out->text, text.data(), n);
}

int64_t dsInfo(HostDataView* view, int32_t item, void* arg) {
  DataSet* ds = dataSetOf(view);
  switch (item) {
    case kDsInfoUsable:
      if (!ds) return -1;
      return ds->varCount() > 0 ? 1 : 0;
    case kDsInfoRecord: {
      if (!ds || !arg) return -1;
      auto* rec = static_cast<HostDsInfoRecord*>(arg);
      rec->varCount = ds->varCount();
      counted(&rec->label, ds->label());
      return 0;
    }
    case kDsInfoName:
      if (!ds || !arg) return -1;
      counted(static_cast<HostCountedName*>(arg), ds->displayName());
      return 0;
    default:
      return gOtherItems ? gOtherItems(view, item, arg) : -1;
  }
}

// The BY variables of the step's PROC statement, when `ds` is its DATA=.
std::vector<int32_t> stepByVars(const DataSet* ds) {
  auto* state = static_cast<ModelParseState*>(currentHost().procRecord().modelParseState);
  if (!state || !state->stmtList || !ds || dataLibrary().fromHandle(state->dataSet) != ds) return {};
  const StmtSlot* slot = stmtSlot(state->stmtList, 0);
  if (!slot || stmtSlotContent(slot) != kSlotVars || !slot->items) return {};
  const auto* numbers = static_cast<const int32_t*>(slot->items);
  return std::vector<int32_t>(numbers, numbers + slot->v.list.count);
}

// The second data set is read alongside DATA= by BY group: it needs every
// BY variable of DATA=, with the same type.
int32_t dsLink(HostDataView* view, HostDataView* other) {
  const DataSet* a = dataSetOf(view);
  const DataSet* b = dataSetOf(other);
  if (!a || !b) return kDsLinkNotLinked;
  for (int32_t number : stepByVars(a)) {
    const int32_t match = b->find(a->name(number));
    if (match == 0 || b->info(match)->type != a->info(number)->type) return kDsLinkNotCompatible;
  }
  return kDsLinkOk;
}

int32_t dsPrepare(HostDataView* view) { return dataSetOf(view) ? 0 : 1; }

}  // namespace

void registerSessionDataSetServices(Host& h) {
  using namespace hostentry;
  void* current = h.entry(HostDataSets, kDsInfo);
  if (current != VORN_SERVICE(HostDsInfoFn, dsInfo)) gOtherItems = reinterpret_cast<HostDsInfoFn*>(current);
  h.setEntry(HostDataSets, kDsInfo, VORN_SERVICE(HostDsInfoFn, dsInfo));
  h.setEntry(HostDataSets, kDsCount, VORN_SERVICE(HostDsCountFn, dsCount));
  h.setEntry(HostDataSets, kDsLink, VORN_SERVICE(HostDsLinkFn, dsLink));
  h.setEntry(HostDataSets, kDsPrepare, VORN_SERVICE(HostDsPrepareFn, dsPrepare));
}

}  // namespace vorn
