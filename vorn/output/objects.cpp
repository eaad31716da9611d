#include "vorn/output/objects.h"

#include <mutex>

#include "vorn/core/host.h"
#include "vorn/output/classes.h"

namespace vorn::out {

namespace {
// The state of the step in progress; cleared when the host drops it at the
// end of the step.
OutputStep* gStep = nullptr;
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

}  // namespace vorn::out
