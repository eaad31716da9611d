// Handlers of the output objects' messages and fixed methods. Each has the
// signature the dispatch calls: (object, bound value, operation, count, records).
#pragma once
#include <cstdint>
#include <string_view>

#include "host/msg.h"
#include "vorn/output/objects.h"

namespace vorn::out {

// The classes an omCreate receiver makes: the bound value of its entry.
struct Creatable {
  std::string_view className;
  Node* (*make)(OutputStep& step, Node& creator);
};
struct CreatableSet {
  const Creatable* items;
  int count;
};
extern const CreatableSet kRootCreates;
extern const CreatableSet kManagerCreates;

// Root and manager (handlers_manager.cpp, handlers_publish.cpp).
int32_t onCreate(void* object, void* bound, int32_t op, int32_t count, MsgAttr* records);
int32_t onOpenOutput(void* object, void* bound, int32_t op, int32_t count, MsgAttr* records);
int32_t onCloseOutput(void* object, void* bound, int32_t op, int32_t count, MsgAttr* records);
int32_t onOpenGroup(void* object, void* bound, int32_t op, int32_t count, MsgAttr* records);
int32_t onAddNote(void* object, void* bound, int32_t op, int32_t count, MsgAttr* records);
int32_t onMatrixTable(void* object, void* bound, int32_t op, int32_t count, MsgAttr* records);
int32_t onAddTitle(void* object, void* bound, int32_t op, int32_t count, MsgAttr* records);
int32_t onGraphRequest(void* object, void* bound, int32_t op, int32_t count, MsgAttr* records);

// Tables (handlers_data.cpp).
int32_t onAddColumn(void* object, void* bound, int32_t op, int32_t count, MsgAttr* records);
int32_t onSetDynamic(void* object, void* bound, int32_t op, int32_t count, MsgAttr* records);
int32_t onEndColumns(void* object, void* bound, int32_t op, int32_t count, MsgAttr* records);
int32_t onAddRow(void* object, void* bound, int32_t op, int32_t count, MsgAttr* records);
int32_t onFinish(void* object, void* bound, int32_t op, int32_t count, MsgAttr* records);

// Factoids and equations (handlers_entries.cpp).
int32_t onFactoidEntry(void* object, void* bound, int32_t op, int32_t count, MsgAttr* records);
int32_t onBeginEquation(void* object, void* bound, int32_t op, int32_t count, MsgAttr* records);
int32_t onEquationEntry(void* object, void* bound, int32_t op, int32_t count, MsgAttr* records);

// Fixed methods (fixed_methods.cpp).
int32_t onSetAttrs(void* object, void* bound, int32_t op, int32_t count, MsgAttr* records);
int32_t onGetAttrs(void* object, void* bound, int32_t op, int32_t count, MsgAttr* records);
int32_t onRelease(void* object, void* bound, int32_t op, int32_t count, MsgAttr* records);
int32_t onReleaseGroup(void* object, void* bound, int32_t op, int32_t count, MsgAttr* records);
int32_t onReleaseEquation(void* object, void* bound, int32_t op, int32_t count, MsgAttr* records);
// Every message to a released object (bound: the message's name).
int32_t onReleasedObject(void* object, void* bound, int32_t op, int32_t count, MsgAttr* records);

// The node behind a handler's object.
inline Node& nodeOf(void* object) { return *static_cast<OutObject*>(object)->node; }

// Reads name, label, template, dynamics and the unnamed keys into a header;
// keys not given leave the header as it was.
void readHeader(RecordReader& r, Header& h);

}  // namespace vorn::out
