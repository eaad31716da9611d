// Reading the records of a host data set: the data view (the reader object
// the module steps directly), record requests, BY-group positioning,
// variable maps that decode a record into a caller's buffer, and the
// buffered record service.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/ctx.h"
#include "host/datasets.h"
#include "host/entries.h"

struct HostDataView;
struct RecRequest;

// Entry 0 reads the next record for a request, entry 3 writes the record
// the row object last encoded; 0 on success.
using HostViewReadFn = int32_t(HostDataView* view, RecRequest* request);
using HostViewWriteFn = int32_t(HostDataView* view, RecRequest* request);
struct HostViewMethods {
  HostViewReadFn* read;    // 0x00
  void* reserved1;         // 0x08
  void* reserved2;         // 0x10
  HostViewWriteFn* write;  // 0x18
};
static_assert(offsetof(HostViewMethods, read) == 0x00);
static_assert(offsetof(HostViewMethods, write) == 0x18);
static_assert(sizeof(HostViewMethods) == 0x20);

enum HostViewFlags : uint32_t {
  kViewHostPath = 0x01,    // read through hostRecNext
  kViewEnd = 0x02,         // end of data or a read error
  kViewWriteError = 0x04,  // the last write failed
};

// A data set handle as a reader. Bytes the module does not read are the
// host's.
struct HostDataView {
  void* host;                      // 0x00 the host's object behind the view
  uint8_t hostPrivate0[0x10];
  const HostViewMethods* methods;  // 0x18
  void* curRecord;                 // 0x20 current record, null when none
  int32_t lastStatus;              // 0x28
  int32_t hostPrivate1;
  void* hostPathRecord;            // 0x30 current record of the host path
  uint8_t hostPrivate2[0x44 - 0x38];
  uint32_t flags;                  // 0x44 HostViewFlags
  int64_t obsCount;                // 0x48 records read through the read method
  uint8_t hostPrivate3[0x10];
};
static_assert(offsetof(HostDataView, methods) == 0x18);
static_assert(offsetof(HostDataView, curRecord) == 0x20);
static_assert(offsetof(HostDataView, lastStatus) == 0x28);
static_assert(offsetof(HostDataView, hostPathRecord) == 0x30);
static_assert(offsetof(HostDataView, flags) == 0x44);
static_assert(offsetof(HostDataView, obsCount) == 0x48);
static_assert(sizeof(HostDataView) == 0x60);

// The module's data set handles are data views.
inline HostDataView* hostViewOf(HostDataSet* ds) { return reinterpret_cast<HostDataView*>(ds); }
inline HostDataSet* hostDataSetOf(HostDataView* v) { return reinterpret_cast<HostDataSet*>(v); }

// Statuses of a read: 0 a record, kRecEndOfData at the end of the data (or of
// the BY group); anything else is a read error.
inline constexpr int32_t kRecEndOfData = -1;

enum RecRequestFlags : uint32_t {
  kRecRequestPlain = 0x08,  // a request set up by a pass or a writer
  kRecCountObs = 0x40,      // count the observation and complete a failed request
};
// hostRecComplete modes.
enum RecCompleteMode : int32_t {
  kRecCompleteRead = 1,
  kRecCompleteWrite = 4,
};
enum RecRequestCode : int32_t {
  kRecRewind = 1,
  kRecNext = 11,
};

// A record request, built zeroed on the caller's stack: 80 bytes for stepping
// a view, 208 for the buffered services (RecRequestBuf).
struct RecRequest {
  HostDataView* view;  // 0x00
  uint8_t reserved0[0x10];
  void* record;        // 0x18 out: the record just read
  uint8_t reserved1[0x2C - 0x20];
  uint32_t flags;      // 0x2C RecRequestFlags
  int32_t code;        // 0x30 RecRequestCode
  uint8_t reserved2[0x50 - 0x34];
};
static_assert(offsetof(RecRequest, record) == 0x18);
static_assert(offsetof(RecRequest, flags) == 0x2C);
static_assert(offsetof(RecRequest, code) == 0x30);
static_assert(sizeof(RecRequest) == 80);

struct RecRequestBuf {
  RecRequest base;
  uint8_t reserved[208 - 80];
};
static_assert(sizeof(RecRequestBuf) == 208);

// A variable map: which variables of a record go where, converted how. The
// module reads the three leading words; the rest is the host's.
struct HostVarMap;
using HostVarMapDecodeFn = int32_t(HostVarMap* map);
enum HostVarMapFlags : uint32_t {
  kVarMapFast = 0x01,  // `decode` may be called directly, after `target` is set
};
struct HostVarMap {
  uint32_t flags;
  int32_t reserved;
  HostVarMapDecodeFn* decode;  // 0x08 own decode routine, or null
  void* target;                // 0x10 buffer the own decode routine fills
  void* host;                  // 0x18
};
static_assert(offsetof(HostVarMap, decode) == 0x08);
static_assert(offsetof(HostVarMap, target) == 0x10);
static_assert(sizeof(HostVarMap) == 0x20);

// Conversions of a map entry.
enum HostVarConversion : int32_t {
  kConvFormatted = 4,  // formatted text, blank-padded to the entry's length
  kConvRaw = 8,        // the stored value: a double, or the character bytes
};

// hostDsPosition codes.
enum HostDsPositionCode : int32_t {
  kDsPosGroupStart = 66,  // start a pass over the current BY group
  kDsPosFirstGroup = 70,  // before the first BY group
};

// hostDsVarsPrepare codes.
enum HostDsVarsPrepareCode : int32_t {
  kDsPrepFormat = 70,  // the variables will be read formatted
};

// Data set information items.
enum HostDsInfoItem : int32_t {
  kDsInfoObsCount = 3,  // the number of observations
  kDsInfoType = 21,     // sets the data set's type from 8 blank-padded characters
  // An output data set of the step: arg, a HostCountedName (host/session.h),
  // names a variable that an error left missing in some or all of its rows,
  // so that the data set is not taken for complete; 0 when noted, -1 when
  // the data set or the variable is not one the step writes.
  kDsInfoUnfilled = 90,
};

using HostDsPositionFn = int32_t(HostDataView* view, int32_t code);
using HostDsNextGroupFn = int32_t(HostDataView* view);
using HostDsAlignGroupFn = int32_t(HostDataView* view, HostDataView* other);
using HostDsInfoFn = int64_t(HostDataView* view, int32_t item, void* arg);
using HostDsVarsPrepareFn = int32_t(HostDataView* view, int32_t code, int32_t number, int32_t count);
using HostRecNextFn = int32_t(RecRequest* request);
using HostRecCompleteFn = int32_t(RecRequest* request, int32_t status, int32_t mode);
using HostBufRewindFn = int32_t(RecRequest* request);
using HostBufNextFn = int32_t(RecRequest* request);
using HostVarMapNewFn = int32_t(HostDataView* view, int32_t capacity, HostVarMap** slot);
using HostVarMapAddFn = int32_t(HostVarMap* map, int32_t number, int64_t offset, void* address, int32_t length,
                                int32_t conversion, int32_t reserved1, int32_t reserved2);
using HostVarMapEndFn = int32_t(HostVarMap* map);
using HostVarMapFreeFn = int32_t(HostVarMap* map);
using HostRecDecodeFn = int32_t(HostVarMap* map, void* buffer);

// Positions the view; nonzero when it did. 66 starts a pass over the current
// BY group, 70 goes back before the first one. Passing over a group with 66
// after its records were read moves to the next group.
inline int32_t hostDsPosition(HostDataView* view, int32_t code) {
  return zhostcall<HostDsPositionFn>(HostDataSets, hostentry::kDsPosition, view, code);
}
// Moves to the next BY group; 1 when there is one, 0 at the end.
inline int32_t hostDsNextGroup(HostDataView* view) {
  return zhostcall<HostDsNextGroupFn>(HostDataSets, hostentry::kDsNextGroup, view);
}
// Brings `other` to the BY group of `view` whose BY values equal the current
// ones: 0 done; 1 other lacks a BY variable, 2 a BY variable has another
// type, 3 other has no BY groups at all; 4 no group has these values.
inline int32_t hostDsAlignGroup(HostDataView* view, HostDataView* other) {
  return zhostcall<HostDsAlignGroupFn>(HostDataSets, hostentry::kDsAlignGroup, view, other);
}
// An item of information on the data set (HostDsInfoItem); -1 when the host
// has none.
inline int64_t hostDsInfo(HostDataView* view, int32_t item, void* arg) {
  return zhostcall<HostDsInfoFn>(HostDataSets, hostentry::kDsInfo, view, item, arg);
}
inline int32_t hostDsVarsPrepare(HostDataView* view, int32_t code, int32_t number, int32_t count) {
  return zhostcall<HostDsVarsPrepareFn>(HostDataSets, hostentry::kDsVarsPrepare, view, code, number, count);
}
// Host path: reads the next record into the view's host-path record pointer
// (null at the end); 0 on success.
inline int32_t hostRecNext(RecRequest* request) {
  return zhostcall<HostRecNextFn>(HostDataSets, hostentry::kDsRecNext, request);
}
// Completes a request whose read failed: reports a real error, leaves the
// view's current record null.
inline int32_t hostRecComplete(RecRequest* request, int32_t status, int32_t mode) {
  return zhostcall<HostRecCompleteFn>(HostUtilFiles, hostentry::kUtilRecComplete, request, status, mode);
}
inline int32_t hostBufRewind(RecRequest* request) {
  return zhostcall<HostBufRewindFn>(HostDataSets, hostentry::kDsBufRewind, request);
}
// 0 while a record is current (request->record), nonzero at the end.
inline int32_t hostBufNext(RecRequest* request) {
  return zhostcall<HostBufNextFn>(HostDataSets, hostentry::kDsBufNext, request);
}
inline int32_t hostVarMapNew(HostDataView* view, int32_t capacity, HostVarMap** slot) {
  return zhostcall<HostVarMapNewFn>(HostDataSets, hostentry::kDsVarMapNew, view, capacity, slot);
}
// An entry's destination is address + offset, or buffer + offset at decode
// time when address is null.
inline int32_t hostVarMapAdd(HostVarMap* map, int32_t number, int64_t offset, void* address, int32_t length,
                             int32_t conversion, int32_t reserved1, int32_t reserved2) {
  return zhostcall<HostVarMapAddFn>(HostDataSets, hostentry::kDsVarMapAdd, map, number, offset, address, length,
                                    conversion, reserved1, reserved2);
}
inline int32_t hostVarMapEnd(HostVarMap* map) {
  return zhostcall<HostVarMapEndFn>(HostDataSets, hostentry::kDsVarMapEnd, map);
}
inline int32_t hostVarMapFree(HostVarMap* map) {
  return zhostcall<HostVarMapFreeFn>(HostDataSets, hostentry::kDsVarMapFree, map);
}
// Decodes the view's current record through the map; 0 on success.
inline int32_t hostRecDecode(HostVarMap* map, void* buffer) {
  return zhostcall<HostRecDecodeFn>(HostDataSets, hostentry::kDsRecDecode, map, buffer);
}
