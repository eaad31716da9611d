/*
 * Builds the class tables by which messages to output objects find their handlers. The definitions
 * list, for each class, its parent, its own messages and its fixed methods; the store turns them
 * once into linked MsgClass records with hash buckets, entries and methods, and classOf hands out
 * pointers into that store. A class holds only its own messages and reaches shared ones through
 * its parent link. The records point at each other, so their addresses must not change once the
 * store is built.
 */
#include "vorn/output/classes.h"

#include <array>
#include <deque>
#include <vector>

#include "vorn/core/service_entry.h"
#include "vorn/output/handlers.h"

namespace vorn::out {

namespace {

// Handlers as the module calls them: a failure becomes the step's end.
template <auto Fn>
MsgHandler guarded(const char* name) {
  return guardedService<Fn>(name);
}

// Also the mask that picks a bucket, so it must stay a power of two less one: message number 13
// goes to bucket 13 & 7 = 5.
constexpr int32_t kBucketMask = 7;  // eight buckets: enough for the few messages of a class

// The bound pointer lets one handler serve several classes: onCreate stands on both Root and
// Manager, each with its own table of creates. The entry keeps the pointer and not a copy, so it
// must point at static data.
struct MessageDef {
  uint32_t number;
  MsgHandler handler;
  const void* bound;
};

// The release handler has no common default, unlike the two attribute handlers, so each definition
// has to name one.
struct ClassDef {
  ClassId id;
  ClassId parent;  // Count: none
  std::vector<MessageDef> messages;
  MsgHandler release;
  MsgHandler setAttrs = nullptr;  // null: the common ones
  MsgHandler getAttrs = nullptr;
};

// Every message an object of ours takes, each bound to its name: what a
// released object's slot answers to.
std::vector<MessageDef> releasedMessages() {
  static constexpr struct {
    uint32_t number;
    const char* name;
  } kNames[] = {{omCreate, "omCreate"},           {omAddEntry, "omAddEntry"},       {omEndColumns, "omEndColumns"},
                {omFinish, "omFinish"},           {omOpenGroup, "omOpenGroup"},     {omSetDynamic, "omSetDynamic"},
                {omAddRow, "omAddRow"},           {omAddColumn, "omAddColumn"},     {omAddNote, "omAddNote"},
                {omBeginEquation, "omBeginEquation"}, {omMatrixTable, "omMatrixTable"}, {omOpenOutput, "omOpenOutput"},
                {omCloseOutput, "omCloseOutput"}, {omAddTitle, "omAddTitle"},       {omGraphRequest, "omGraphRequest"}};
  std::vector<MessageDef> v;
  // The Released class has no parent to fall back on, so a message newly given to another class
  // needs a row in this table as well.
  for (const auto& m : kNames) v.push_back({m.number, guarded<&onReleasedObject>("a released object"), m.name});
  return v;
}

// Handlers common to several classes sit on a parent: omFinish on Content for
// tables and factoids; the fixed methods on every class (the dispatch reads
// them from the object's own class).
const std::vector<ClassDef>& classDefs() {
  // A message sits on the highest class whose descendants all share its handler. Data and Factoid
  // get omFinish from Content, whereas Equation hangs directly from Object and does not. Factoid
  // and Equation both take omAddEntry, but with different handlers, so each has its own entry.
  static const std::vector<ClassDef> defs = {
      {ClassId::Object, ClassId::Count, {}, guarded<&onRelease>("the release method")},
      {ClassId::Root, ClassId::Object, {{omCreate, guarded<&onCreate>("omCreate"), &kRootCreates}}, guarded<&onRelease>("the release method")},
      {ClassId::Manager,
       ClassId::Object,
       {{omCreate, guarded<&onCreate>("omCreate"), &kManagerCreates},
        {omOpenOutput, guarded<&onOpenOutput>("omOpenOutput"), nullptr},
        {omCloseOutput, guarded<&onCloseOutput>("omCloseOutput"), nullptr},
        {omOpenGroup, guarded<&onOpenGroup>("omOpenGroup"), nullptr},
        {omAddNote, guarded<&onAddNote>("omAddNote"), nullptr},
        {omMatrixTable, guarded<&onMatrixTable>("omMatrixTable"), nullptr},
        {omAddTitle, guarded<&onAddTitle>("omAddTitle"), nullptr},
        {omGraphRequest, guarded<&onGraphRequest>("omGraphRequest"), nullptr}},
       guarded<&onRelease>("the release method")},
      {ClassId::Content, ClassId::Object, {{omFinish, guarded<&onFinish>("omFinish"), nullptr}}, guarded<&onRelease>("the release method")},
      {ClassId::Data,
       ClassId::Content,
       {{omAddColumn, guarded<&onAddColumn>("omAddColumn"), nullptr},
        {omSetDynamic, guarded<&onSetDynamic>("omSetDynamic"), nullptr},
        {omEndColumns, guarded<&onEndColumns>("omEndColumns"), nullptr},
        {omAddRow, guarded<&onAddRow>("omAddRow"), nullptr}},
       guarded<&onRelease>("the release method")},
      {ClassId::Factoid, ClassId::Content, {{omAddEntry, guarded<&onFactoidEntry>("omAddEntry"), nullptr}}, guarded<&onRelease>("the release method")},
      {ClassId::Equation,
       ClassId::Object,
       {{omBeginEquation, guarded<&onBeginEquation>("omBeginEquation"), nullptr}, {omAddEntry, guarded<&onEquationEntry>("omAddEntry"), nullptr}},
       guarded<&onReleaseEquation>("the release method")},
      {ClassId::Group, ClassId::Object, {}, guarded<&onReleaseGroup>("the release method")},
      {ClassId::Output, ClassId::Object, {}, guarded<&onRelease>("the release method")},
      {ClassId::Released, ClassId::Count, releasedMessages(), guarded<&onReleasedObject>("a released object"),
       guarded<&onReleasedObject>("a released object"), guarded<&onReleasedObject>("a released object")},
  };
  return defs;
}

// Deques are used because adding at the end leaves the existing elements where they are; a vector
// could move them and break the pointers already stored in classes and chains. For the same reason
// a copy of the store would still point into the original.
struct ClassStore {
  std::array<MsgClass, static_cast<size_t>(ClassId::Count)> classes{};
  std::deque<std::array<MsgEntry*, kBucketMask + 1>> buckets;
  std::deque<MsgEntry> entries;
  std::deque<MsgMethod> methods;

  // Adds a new record at each call, even for a handler seen before, since the op number is stored
  // beside the handler.
  const MsgMethod* method(MsgHandler h, int32_t op) {
    methods.push_back(MsgMethod{h, nullptr, op, 0});
    return &methods.back();
  }

  ClassStore() {
    for (const ClassDef& d : classDefs()) {
      MsgClass& c = classes[static_cast<size_t>(d.id)];
      // The array has its full size from the start, so a parent's address can be taken whether or
      // not the parent has been filled in yet.
      c.parent = d.parent == ClassId::Count ? nullptr : &classes[static_cast<size_t>(d.parent)];
      c.bucketMask = kBucketMask;
      buckets.emplace_back();
      std::array<MsgEntry*, kBucketMask + 1>& b = buckets.back();
      b.fill(nullptr);
      // Append at the chain's end, so that the earlier definition is found first.
      for (const MessageDef& m : d.messages) {
        // The casts only fit the const data to the pointer type of the entry; nothing is written
        // through them here.
        entries.push_back(MsgEntry{nullptr, const_cast<void*>(m.bound), method(m.handler, static_cast<int32_t>(m.number)),
                                   static_cast<int32_t>(m.number), 0});
        MsgEntry** tail = &b[static_cast<int32_t>(m.number) & kBucketMask];
        while (*tail) tail = &(*tail)->next;
        *tail = &entries.back();
      }
      c.buckets = b.data();
      // The fixed methods are bound to their names.
      static constexpr char kSetAttrs[] = "omSetAttrs", kGetAttrs[] = "omGetAttrs", kRelease[] = "omRelease";
      // The name arrays are static because the pair keeps their address after the constructor has
      // returned. A null handler in the definition selects the common one; Released sets its own,
      // so that attribute calls on a released object are caught too.
      c.setAttrs = MsgMethodPair{
          method(d.setAttrs ? d.setAttrs : guarded<&onSetAttrs>("the set-attributes method"), 1), const_cast<char*>(kSetAttrs)};
      c.getAttrs = MsgMethodPair{
          method(d.getAttrs ? d.getAttrs : guarded<&onGetAttrs>("the get-attributes method"), 2), const_cast<char*>(kGetAttrs)};
      c.release = MsgMethodPair{method(d.release, 4), const_cast<char*>(kRelease)};
    }
  }
};

}  // namespace

// The store is built at the first call, once even with several threads, and the pointers stay
// valid until the program's static objects are destroyed. The id must name a real class: Count is
// one past the end of the array.
const MsgClass* classOf(ClassId id) {
  static ClassStore store;
  return &store.classes[static_cast<size_t>(id)];
}

}  // namespace vorn::out
