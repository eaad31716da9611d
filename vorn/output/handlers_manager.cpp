// The root and the output manager: creating objects, opening and closing
// data objects, and output groups.
#include <fmt/format.h>

#include "vorn/output/classes.h"
#include "vorn/output/compact_rows.h"
#include "vorn/output/handlers.h"
#include "vorn/output/publish.h"
#include "vorn/output/records.h"
#include "vorn/output/status.h"

namespace vorn::out {

namespace {

// Gives null when the creator is the root, which has no manager to pass on.
Manager* managerOf(Node& creator) { return creator.kind == Kind::Manager ? static_cast<Manager*>(&creator) : nullptr; }

Node* makeManager(OutputStep& step, Node&) {
  Manager* m = step.make<Manager>(Kind::Manager, classOf(ClassId::Manager), nullptr);
  // A manager is its own manager, so code that takes self.manager, as onOpenOutput does, works on
  // it too. It can be set only after make has returned the node.
  m->manager = m;
  return m;
}
Node* makeData(OutputStep& step, Node& creator) {
  return step.make<Data>(Kind::Data, classOf(ClassId::Data), managerOf(creator));
}
Node* makeFactoid(OutputStep& step, Node& creator) {
  return step.make<Factoid>(Kind::Factoid, classOf(ClassId::Factoid), managerOf(creator));
}
Node* makeEquation(OutputStep& step, Node& creator) {
  return step.make<Equation>(Kind::Equation, classOf(ClassId::Equation), managerOf(creator));
}

constexpr Creatable kRootItems[] = {{"manager", &makeManager}};
constexpr Creatable kManagerItems[] = {{"data", &makeData}, {"factoid", &makeFactoid}, {"equation", &makeEquation}};

}  // namespace

// The counts are written by hand and must match the arrays: onCreate looks at exactly this many
// items.
const CreatableSet kRootCreates = {kRootItems, 1};
const CreatableSet kManagerCreates = {kManagerItems, 3};

void readHeader(RecordReader& r, Header& h) {
  if (auto v = r.text(akName, kOptional)) h.name = *v;
  if (auto v = r.text(akLabel, kOptional)) h.label = *v;
  if (auto v = r.text(akTemplate, kOptional)) h.templ = *v;
  // Both updates merge, so entries already in the header stay unless the message sends the same
  // key. onSetAttrs relies on this when it passes in a filled header.
  h.dynamics.update(r.dynamics());
  h.attrs.update(r.unnamedAttrs());
}

// Serves the root and the manager alike; the bound set decides which classes each can make. The
// node is made only after all checks, so a rejected message creates nothing.
int32_t onCreate(void* object, void* bound, int32_t, int32_t count, MsgAttr* records) {
  Node& self = nodeOf(object);
  RecordReader r("omCreate", count, records);
  std::optional<std::string> family = r.text(akClassFamily, kRequired);
  std::optional<std::string> name = r.text(akClassName, kRequired);
  MsgAttr* out = r.typed(akNewObject, vtObject, kRequired);
  std::optional<int32_t> catalog = r.integer(akCatalog, kOptional);
  Header header;
  readHeader(r, header);
  if (!r.ok()) return r.reject();
  const CreatableSet& set = *static_cast<const CreatableSet*>(bound);
  const Creatable* what = nullptr;
  for (int i = 0; i < set.count; ++i)
    if (set.items[i].className == *name) what = &set.items[i];
  if (*family != "elv" || !what) {
    r.fail(kOmUnknownClass, fmt::format("this object makes no class \"{}\" of family \"{}\"", *name, *family));
    return r.reject();
  }
  Node* n = what->make(self.step, self);
  n->header = std::move(header);
  // The catalog is accepted for any class but kept only by a manager, as 0 when it was not sent.
  if (n->kind == Kind::Manager) static_cast<Manager*>(n)->catalog = catalog.value_or(0);
  out->v.p = n->handle;
  return 0;
}

// Opens a data object for rows and returns a separate handle for it. The data object must have its
// columns ended and can be opened only once, since no handler moves its state back.
int32_t onOpenOutput(void* object, void*, int32_t, int32_t count, MsgAttr* records) {
  Node& self = nodeOf(object);
  RecordReader r("omOpenOutput", count, records);
  // The first akArg receives the handle; the data object comes as
  // akDataObject or as a second akArg.
  MsgAttr* out = r.typed(akArg, vtObject, kRequired, 0);
  MsgAttr* dataRec = r.find(akDataObject) ? r.typed(akDataObject, vtObject, kRequired)
                                           : r.typed(akArg, vtObject, kRequired, 1);
  MsgAttr* refOut = r.typed(akDataRefOut, vtPointer, kOptional);
  std::optional<bool> plot = r.boolean(akKeyA50, kOptional);
  Header extra;
  readHeader(r, extra);
  if (!r.ok()) return r.reject();
  // The pointer comes from the sender, so it is looked up among the step's objects before anything
  // is read through it.
  Data* d = self.step.find<Data>(dataRec->v.p, Kind::Data);
  if (!d) r.fail(kOmUnknownObject, "the data object is not one of this step's data objects");
  else if (d->state != DataState::ColumnsEnded) r.fail(kOmWrongState, "the data object's columns are not ended, or it is open");
  else if (refOut && !refOut->v.p) r.fail(kOmBadValue, "the data reference slot is null");
  if (!r.ok()) return r.reject();

  // The template is replaced only when a new one came. Dynamics and attributes are merged over
  // those of the data object, while a name or label in this message is read but not applied.
  if (!extra.templ.empty()) d->header.templ = extra.templ;
  d->header.dynamics.update(extra.dynamics);
  d->header.attrs.update(extra.attrs);
  d->plot = plot.value_or(false);
  // From here onAddRow accepts rows and onSetDynamic refuses changes.
  d->state = DataState::Opened;
  OutputHandle* h = self.step.make<OutputHandle>(Kind::Handle, classOf(ClassId::Output), self.manager);
  h->data = d;
  out->v.p = h->handle;
  // Gives back the data object's own handle, not the one for the open output. Plot data is looked
  // up by such a handle in onGraphRequest.
  if (refOut) *static_cast<void**>(refOut->v.p) = d->handle;
  return 0;
}

// Publishes the data object behind an output handle. An omFinish before it is optional, as both
// Opened and Finished are accepted; a second close finds the state Closed and is rejected.
int32_t onCloseOutput(void* object, void*, int32_t, int32_t count, MsgAttr* records) {
  Node& self = nodeOf(object);
  RecordReader r("omCloseOutput", count, records);
  MsgAttr* arg = r.typed(akArg, vtObject, kRequired);
  if (!r.ok()) return r.reject();
  OutputHandle* h = self.step.find<OutputHandle>(arg->v.p, Kind::Handle);
  if (!h) r.fail(kOmUnknownObject, "the handle is not one that omOpenOutput returned");
  else if (h->data->state != DataState::Opened && h->data->state != DataState::Finished)
    r.fail(kOmWrongState, "the data object is already closed");
  if (!r.ok()) return r.reject();
  Data& d = *h->data;
  d.state = DataState::Closed;
  nlohmann::json j = tableJson(d);
  if (!d.plot) {
    // A table's rows are in its JSON now, and go with it.
    d.rows.reset();
    self.step.publish(std::move(j));
    return 0;
  }
  // Plot data keeps a copy of its JSON and its rows, because later graph requests build on both.
  // The copy has to be made before j is moved away.
  d.published = j;
  self.step.publish(std::move(j), {d.rows});
  return 0;
}

int32_t onOpenGroup(void* object, void*, int32_t, int32_t count, MsgAttr* records) {
  Manager& m = static_cast<Manager&>(nodeOf(object));
  RecordReader r("omOpenGroup", count, records);
  MsgAttr* out = r.typed(akNewObject, vtObject, kRequired);
  Header header;
  readHeader(r, header);
  if (!r.ok()) return r.reject();
  Group* g = m.step.make<Group>(Kind::Group, classOf(ClassId::Group), &m);
  g->header = std::move(header);
  // Published before it joins m.groups, so the list then holds just the groups opened earlier and
  // still open.
  m.step.publish(objectJson("group", g->header, &m));
  // Appended at the end to keep the order of opening, from which onReleaseGroup tells which groups
  // lie inside another.
  m.groups.push_back(g);
  out->v.p = g->handle;
  return 0;
}

}  // namespace vorn::out
