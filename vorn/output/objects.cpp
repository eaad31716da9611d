/*
 * Owns the output objects of the step in progress and frees them once they are written. The state
 * is made on first use and kept by the host; its destructor clears gStep, so that existing gives
 * null afterwards. Finished objects enter the host's transcript under the host's mutex.
 */
#include "vorn/output/objects.h"

#include <mutex>
#include <vector>

#include "vorn/core/host.h"
#include "vorn/output/classes.h"

namespace vorn::out {

namespace {
// The state of the step in progress; cleared when the host drops it at the
// end of the step.
OutputStep* gStep = nullptr;

// Tells whether a node is done with. The root and managers never are, so they last the whole step;
// a handle follows its data object, and one without data stays.
bool written(const Node& n) {
  switch (n.kind) {
    case Kind::Data:
      return static_cast<const Data&>(n).state == DataState::Closed;
    case Kind::Handle: {
      const Data* d = static_cast<const OutputHandle&>(n).data;
      return d && d->state == DataState::Closed;
    }
    case Kind::Factoid:
      return static_cast<const Factoid&>(n).finished;
    case Kind::Equation:
      return static_cast<const Equation&>(n).published;
    case Kind::Group:
      return !static_cast<const Group&>(n).open;
    default:
      return false;
  }
}
}  // namespace

nlohmann::json Manager::groupPath() const {
  nlohmann::json p = nlohmann::json::array();
  for (const Group* g : groups) p.push_back(g->header.name);
  return p;
}

OutputStep::OutputStep(Host& h) : host(h) { root_ = make<Node>(Kind::Root, classOf(ClassId::Root), nullptr); }

OutputStep::~OutputStep() {
  if (gStep == this) gStep = nullptr;
}

OutputStep& OutputStep::current() {
  if (!gStep) gStep = currentHost().keep<OutputStep>(currentHost());
  return *gStep;
}

OutputStep* OutputStep::existing() { return gStep; }

void OutputStep::publish(nlohmann::json object, const RowSources& sources) {
  std::lock_guard<std::mutex> lock(host.mutex());
  host.transcript().addObject(std::move(object), sources);
}

void OutputStep::releaseWritten() {
  // Decided for every node before any goes: a handle's test reads its data.
  std::vector<bool> gone(nodes_.size());
  for (size_t i = 0; i < nodes_.size(); ++i) gone[i] = written(*nodes_[i]);
  size_t kept = 0;
  for (size_t i = 0; i < nodes_.size(); ++i) {
    if (gone[i]) {
      // The node still holds its handle here; it is destroyed later, when a kept node moves over
      // it or by the resize.
      byHandle_.erase(nodes_[i]->handle);
      slots_.release(nodes_[i]->handle);
      continue;
    }
    if (kept != i) nodes_[kept] = std::move(nodes_[i]);
    ++kept;
  }
  nodes_.resize(kept);
}

}  // namespace vorn::out
