// Record requests over a data view: the view's read method, the host path,
// the completion of a failed read, the buffered service over the whole data
// set, positioning by BY group and data set information.
#include "host/records.h"
#include "host/session.h"
#include "vorn/core/host.h"
#include "vorn/data/access_services.h"
#include "vorn/data/data_view.h"
#include "vorn/data/ds_writer.h"
#include "vorn/data/library.h"
#include "vorn/core/service_entry.h"

namespace vorn {
namespace {

enum ReadStatus : int32_t {
  kReadOk = 0,
  kReadNoReader = 2,  // the handle is not a data set of the step
};

// Reads the next record for the view's method table. At the end it clears the request's record and
// sets kViewEnd, which stays set until freshPass clears it.
int32_t viewRead(HostDataView* view, RecRequest* req) {
  DataReader* r = readerOf(view);
  if (r == nullptr) return kReadNoReader;
  if (r->next()) {
    req->record = r->recordPointer();
    return kReadOk;
  }
  req->record = nullptr;
  view->flags |= kViewEnd;
  return kRecEndOfData;
}

// Unlike viewRead, this finds the view through the request, which must not be null, and also keeps
// the record in the view's hostPathRecord. At the end it clears that field and leaves req->record
// alone.
int32_t recNext(RecRequest* req) {
  HostDataView* view = req->view;
  DataReader* r = view ? readerOf(view) : nullptr;
  if (r == nullptr) return kReadNoReader;
  if (r->next()) {
    view->hostPathRecord = r->recordPointer();
    req->record = view->hostPathRecord;
    return kReadOk;
  }
  view->hostPathRecord = nullptr;
  view->flags |= kViewEnd;
  return kRecEndOfData;
}

// The end of the data is no error; any other status is reported and ends the
// step, so that a pass never goes on with a record it did not read.
int32_t recComplete(RecRequest* req, int32_t status, int32_t mode) {
  HostDataView* view = req ? req->view : nullptr;
  // A failed write is reported once per data set; the step goes on.
  if (mode == kRecCompleteWrite) {
    if (view != nullptr) failedWrite(view, status);
    return 0;
  }
  // The record pointers are dropped for every status, a good one included, so that nothing goes on
  // using a record from before the completion.
  if (view != nullptr) {
    view->curRecord = nullptr;
    view->hostPathRecord = nullptr;
  }
  if (status == kReadOk || status == kRecEndOfData) return 0;
  Host& h = currentHost();
  DataReader* r = view ? readerOf(view) : nullptr;
  const std::string name = r ? r->dataSet().displayName() : std::string("(unknown)");
  const HostMsgArg args[] = {msgCStr(name.c_str()), msgInt(status)};
  h.issue(0, 121, args);
  // Nothing is returned after this call, so the function relies on stepEnd not coming back.
  h.stepEnd(1008);
}

int32_t bufRewind(RecRequest* req) {
  DataReader* r = req ? readerOf(req->view) : nullptr;
  if (r == nullptr) return 1;
  r->bufRewind();
  return 0;
}

// Returns 1 both at the end of the data and when there is no reader, and clears the request's
// record in either case. The view's end flag is not touched.
int32_t bufNext(RecRequest* req) {
  DataReader* r = req ? readerOf(req->view) : nullptr;
  if (r == nullptr || !r->bufNext()) {
    if (req) req->record = nullptr;
    return 1;
  }
  req->record = r->recordPointer();
  return 0;
}

// Must follow every successful repositioning: otherwise the view would still say it is at its end
// and point to a record of the previous pass.
void freshPass(HostDataView* view) {
  view->flags &= ~static_cast<uint32_t>(kViewEnd);
  view->curRecord = nullptr;
  view->hostPathRecord = nullptr;
}

// Returns 1 once positioned. With no reader or an unknown code it returns 0 and leaves the view as
// it was.
int32_t dsPosition(HostDataView* view, int32_t code) {
  DataReader* r = readerOf(view);
  if (r == nullptr) return 0;
  switch (code) {
    case kDsPosFirstGroup: r->beforeFirstGroup(); break;
    case kDsPosGroupStart: r->startGroupPass(); break;
    default: return 0;
  }
  freshPass(view);
  return 1;
}

// When there is no further group it returns 0 and the view keeps its end flag and record pointers.
int32_t dsNextGroup(HostDataView* view) {
  DataReader* r = readerOf(view);
  if (r == nullptr || !r->nextGroup()) return 0;
  freshPass(view);
  return 1;
}

// Moves other to the group that matches the current group of view. Status 3 means a view without a
// reader or no current group; otherwise the status is the one findGroupLike set. Unless it is 0,
// other stays where it was.
int32_t dsAlignGroup(HostDataView* view, HostDataView* other) {
  DataReader* r = readerOf(view);
  DataReader* o = readerOf(other);
  if (r == nullptr || o == nullptr) return 3;
  const ByGroup* g = r->group(r->currentGroup());
  if (g == nullptr) return 3;
  int32_t status = 0;
  const int64_t match = o->findGroupLike(*r, g->first, status);
  if (status == 0) {
    o->setCurrentGroup(match);
    freshPass(other);
  }
  return status;
}

int32_t dsVarsPrepare(HostDataView* view, int32_t, int32_t number, int32_t count) {
  DataReader* r = readerOf(view);
  if (r == nullptr) return 1;
  // Variable numbers start at 1. With 3 variables, number 2 and count 2 end at 3 and pass, while
  // number 3 and count 2 end at 4 and are refused.
  return number >= 1 && count >= 0 && number + count - 1 <= r->dataSet().varCount() ? 0 : 1;
}

int64_t dsInfo(HostDataView* view, int32_t item, void* arg) {
  // Handled before the reader lookup because markUnfilled works from the view itself, so this item
  // needs no reader.
  if (item == kDsInfoUnfilled) {
    const auto* name = static_cast<const HostCountedName*>(arg);
    // The length comes from the caller and must fit the fixed text array before a view of that
    // size is made over it.
    if (name == nullptr || name->length < 0 || name->length > static_cast<int16_t>(sizeof name->text)) return -1;
    return markUnfilled(view, std::string_view(name->text, static_cast<size_t>(name->length))) ? 0 : -1;
  }
  DataReader* r = readerOf(view);
  if (r == nullptr) return -1;
  if (item == kDsInfoObsCount) return r->dataSet().obsCount();
  if (item == kDsInfoType) {
    if (arg == nullptr) return -1;
    // Exactly 8 characters are read from arg with no search for a terminator, so the caller must
    // supply a blank-padded field.
    setOutputType(&r->dataSet(), std::string_view(static_cast<const char*>(arg), 8));
    return 0;
  }
  return -1;
}

// The read method is entry 0 and the write method entry 3; the two between are null.
const HostViewMethods kViewMethods{&viewRead, nullptr, nullptr, &viewWrite};

}  // namespace

HostDataView makeDataView() {
  HostDataView v{};
  v.methods = &kViewMethods;
  return v;
}

void registerRecordServices(Host& h) {
  h.setEntry(HostDataSets, hostentry::kDsPosition, VORN_SERVICE(HostDsPositionFn, dsPosition));
  h.setEntry(HostDataSets, hostentry::kDsNextGroup, VORN_SERVICE(HostDsNextGroupFn, dsNextGroup));
  h.setEntry(HostDataSets, hostentry::kDsAlignGroup, VORN_SERVICE(HostDsAlignGroupFn, dsAlignGroup));
  h.setEntry(HostDataSets, hostentry::kDsVarsPrepare, VORN_SERVICE(HostDsVarsPrepareFn, dsVarsPrepare));
  h.setEntry(HostDataSets, hostentry::kDsInfo, VORN_SERVICE(HostDsInfoFn, dsInfo));
  h.setEntry(HostDataSets, hostentry::kDsRecNext, VORN_SERVICE(HostRecNextFn, recNext));
  h.setEntry(HostDataSets, hostentry::kDsBufRewind, VORN_SERVICE(HostBufRewindFn, bufRewind));
  h.setEntry(HostDataSets, hostentry::kDsBufNext, VORN_SERVICE(HostBufNextFn, bufNext));
  h.setEntry(HostUtilFiles, hostentry::kUtilRecComplete, VORN_SERVICE(HostRecCompleteFn, recComplete));
  registerVarMapServices(h);
  // Readers work on the step's data sets, which do not outlive the step, so they are dropped at
  // its end too.
  h.addStepEndHook([] { clearReaders(); });
}

}  // namespace vorn
