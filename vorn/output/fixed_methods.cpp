// The fixed class methods: omSetAttrs (1), omGetAttrs (2), omRelease (4).
#include <algorithm>

#include <fmt/format.h>

#include "vorn/core/host.h"
#include "vorn/core/host_string.h"
#include "vorn/output/handlers.h"
#include "vorn/output/publish.h"
#include "vorn/output/records.h"
#include "vorn/output/status.h"

namespace vorn::out {

namespace {

HostString* keepString(Node& n, const std::string& text) { return n.step.host.keepString(text); }

// Attributes an object gives back through omGetAttrs, written in place.
struct Readable {
  uint16_t key;
  uint16_t type;
  // Must be checked before get runs: the akCatalog getter casts the node to Manager without a test
  // of its own.
  bool managerOnly;
  void (*get)(Node& n, MsgAttr& r);
};

constexpr Readable kReadable[] = {
    {akGraphicsOn, vtBool, true,
     [](Node& n, MsgAttr& r) { r.v.s.flag = n.step.host.options().graphics ? 1u : 0u; }},
    {akCatalog, vtInt, true, [](Node& n, MsgAttr& r) { r.v.i = static_cast<Manager&>(n).catalog; }},
    {akName, vtString, false, [](Node& n, MsgAttr& r) { r.v.p = keepString(n, n.header.name); }},
    {akLabel, vtString, false, [](Node& n, MsgAttr& r) { r.v.p = keepString(n, n.header.label); }},
    {akTemplate, vtString, false, [](Node& n, MsgAttr& r) { r.v.p = keepString(n, n.header.templ); }},
};

}  // namespace

// Works on a copy of the header and moves it back only when the whole message was read without
// failure, so a rejected message leaves the object as it was.
int32_t onSetAttrs(void* object, void*, int32_t, int32_t count, MsgAttr* records) {
  Node& n = nodeOf(object);
  RecordReader r("omSetAttrs", count, records);
  Header h = n.header;
  readHeader(r, h);
  if (!r.ok()) return r.reject();
  n.header = std::move(h);
  return 0;
}

// Goes over the records twice. The first pass checks each key and type, the second writes the
// values, so a message with one bad record is rejected before any record has been filled in.
int32_t onGetAttrs(void* object, void*, int32_t, int32_t count, MsgAttr* records) {
  Node& n = nodeOf(object);
  RecordReader r("omGetAttrs", count, records);
  if (!r.ok()) return r.reject();
  for (MsgAttr& rec : r.all()) {
    const Readable* what = nullptr;
    for (const Readable& x : kReadable)
      if (x.key == rec.key && (!x.managerOnly || n.kind == Kind::Manager)) what = &x;
    if (!what) r.fail(kOmBadValue, fmt::format("key 0x{:03X} cannot be read from this object", rec.key));
    else if (rec.type != what->type) r.fail(kOmWrongType, fmt::format("key 0x{:03X} is read with another type", rec.key));
    if (!r.ok()) return r.reject();
  }
  // No manager test is needed here, since a manager-only key sent to another object was rejected
  // in the first pass.
  for (MsgAttr& rec : r.all())
    for (const Readable& x : kReadable)
      if (x.key == rec.key) x.get(n, rec);
  return 0;
}

// Accepts the message and changes nothing; the node and its handle stay as they are.
int32_t onRelease(void*, void*, int32_t, int32_t, MsgAttr*) { return 0; }

// Its slot no longer names a node; the records are not read.
int32_t onReleasedObject(void*, void* bound, int32_t, int32_t, MsgAttr*) {
  // The bound value names the message, so the failure is reported under the message that was sent.
  // The reader gets no records.
  RecordReader r(static_cast<const char*>(bound), 0, nullptr);
  r.fail(kOmUnknownObject, "the object is no longer one of this step's objects (its BY group has ended)");
  return r.reject();
}

// Closes the group, and any group opened inside it that is still open.
int32_t onReleaseGroup(void* object, void*, int32_t, int32_t count, MsgAttr* records) {
  Group& g = static_cast<Group&>(nodeOf(object));
  RecordReader r("omRelease", count, records);
  // Also refuses a group that was closed earlier by the release of a group around it.
  if (!g.open) {
    r.fail(kOmWrongState, "the group is already released");
    return r.reject();
  }
  std::vector<Group*>& open = g.manager->groups;
  auto it = std::find(open.begin(), open.end(), &g);
  // The list is in order of opening, so what follows g was opened inside it. With A, B and C open,
  // releasing B closes B and C and leaves A.
  for (auto j = it; j != open.end(); ++j) (*j)->open = false;
  open.erase(it, open.end());
  return 0;
}

// An equation object is published when it is released.
int32_t onReleaseEquation(void* object, void*, int32_t, int32_t count, MsgAttr* records) {
  Equation& e = static_cast<Equation&>(nodeOf(object));
  RecordReader r("omRelease", count, records);
  if (e.published) {
    r.fail(kOmWrongState, "the equation object is already released");
    return r.reject();
  }
  // The flag also makes onBeginEquation and onEquationEntry refuse further content, so nothing is
  // added after the JSON is built.
  e.published = true;
  e.step.publish(equationJson(e));
  return 0;
}

}  // namespace vorn::out
