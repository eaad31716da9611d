#include "vorn/output/classes.h"

#include <array>
#include <deque>
#include <vector>

#include "vorn/output/handlers.h"

namespace vorn::out {

namespace {

constexpr int32_t kBucketMask = 7;  // eight buckets: enough for the few messages of a class

struct MessageDef {
  uint32_t number;
  MsgHandler handler;
  const void* bound;
};

struct ClassDef {
  ClassId id;
  ClassId parent;  // Count: none
  std::vector<MessageDef> messages;
  MsgHandler release;
};

// Handlers common to several classes sit on a parent: omFinish on Content for
// tables and factoids; the fixed methods on every class (the dispatch reads
// them from the object's own class).
const std::vector<ClassDef>& classDefs() {
  static const std::vector<ClassDef> defs = {
      {ClassId::Object, ClassId::Count, {}, &onRelease},
      {ClassId::Root, ClassId::Object, {{omCreate, &onCreate, &kRootCreates}}, &onRelease},
      {ClassId::Manager,
       ClassId::Object,
       {{omCreate, &onCreate, &kManagerCreates},
        {omOpenOutput, &onOpenOutput, nullptr},
        {omCloseOutput, &onCloseOutput, nullptr},
        {omOpenGroup, &onOpenGroup, nullptr},
        {omAddNote, &onAddNote, nullptr},
        {omMatrixTable, &onMatrixTable, nullptr},
        {omAddTitle, &onAddTitle, nullptr},
        {omGraphRequest, &onGraphRequest, nullptr}},
       &onRelease},
      {ClassId::Content, ClassId::Object, {{omFinish, &onFinish, nullptr}}, &onRelease},
      {ClassId::Data,
       ClassId::Content,
       {{omAddColumn, &onAddColumn, nullptr},
        {omSetDynamic, &onSetDynamic, nullptr},
        {omEndColumns, &onEndColumns, nullptr},
        {omAddRow, &onAddRow, nullptr}},
       &onRelease},
      {ClassId::Factoid, ClassId::Content, {{omAddEntry, &onFactoidEntry, nullptr}}, &onRelease},
      {ClassId::Equation,
       ClassId::Object,
       {{omBeginEquation, &onBeginEquation, nullptr}, {omAddEntry, &onEquationEntry, nullptr}},
       &onReleaseEquation},
      {ClassId::Group, ClassId::Object, {}, &onReleaseGroup},
      {ClassId::Output, ClassId::Object, {}, &onRelease},
  };
  return defs;
}

struct ClassStore {
  std::array<MsgClass, static_cast<size_t>(ClassId::Count)> classes{};
  std::deque<std::array<MsgEntry*, kBucketMask + 1>> buckets;
  std::deque<MsgEntry> entries;
  std::deque<MsgMethod> methods;

  const MsgMethod* method(MsgHandler h, int32_t op) {
    methods.push_back(MsgMethod{h, nullptr, op, 0});
    return &methods.back();
  }

  ClassStore() {
    for (const ClassDef& d : classDefs()) {
      MsgClass& c = classes[static_cast<size_t>(d.id)];
      c.parent = d.parent == ClassId::Count ? nullptr : &classes[static_cast<size_t>(d.parent)];
      c.bucketMask = kBucketMask;
      buckets.emplace_back();
      std::array<MsgEntry*, kBucketMask + 1>& b = buckets.back();
      b.fill(nullptr);
      // Append at the chain's end, so that the earlier definition is found first.
      for (const MessageDef& m : d.messages) {
        entries.push_back(MsgEntry{nullptr, const_cast<void*>(m.bound), method(m.handler, static_cast<int32_t>(m.number)),
                                   static_cast<int32_t>(m.number), 0});
        MsgEntry** tail = &b[static_cast<int32_t>(m.number) & kBucketMask];
        while (*tail) tail = &(*tail)->next;
        *tail = &entries.back();
      }
      c.buckets = b.data();
      c.setAttrs = MsgMethodPair{method(&onSetAttrs, 1), nullptr};
      c.getAttrs = MsgMethodPair{method(&onGetAttrs, 2), nullptr};
      c.release = MsgMethodPair{method(d.release, 4), nullptr};
    }
  }
};

}  // namespace

const MsgClass* classOf(ClassId id) {
  static ClassStore store;
  return &store.classes[static_cast<size_t>(id)];
}

}  // namespace vorn::out
