// HostKernel: end of step, pools, numbered messages, floating-point conditions.
#include <fmt/format.h>

#include "host/entries.h"
#include "host/kernel.h"
#include "host/msg.h"
#include "host/pool.h"
#include "vorn/core/host.h"
#include "vorn/core/pool_impl.h"
#include "vorn/core/service_entry.h"

namespace vorn {
namespace {

// Does not return: StepEnded is thrown through the calling module code. The second argument is
// ignored.
void stepEnd(int32_t code, int64_t) { currentHost().stepEnd(code); }
// There is one slot, so a new handler replaces the last and null removes it.
void setTermHandler(HostTermHandler h) { currentHost().setTermHandler(h); }
HostPool* poolCreate(int64_t initial, int64_t increment, uint32_t flags) {
  return currentHost().createPool(initial, increment, flags);
}
// Returns 0 whether or not the pool was found.
int32_t poolDestroy(HostPool* p) {
  currentHost().destroyPool(p);
  return 0;
}
void* poolRealloc(HostPool* p, void* block, int64_t size, uint32_t flags) {
  // With no pool the block is left untouched and the result is null.
  return p ? PoolImpl::from(p)->realloc(block, size, flags) : nullptr;
}
int32_t msgIssue(int32_t catalog, int32_t number, int32_t argc, const HostMsgArg* args) {
  // A negative count is taken as 0; converted to the span's unsigned size it would become huge.
  return currentHost().issue(catalog, number, std::span<const HostMsgArg>(args, argc > 0 ? argc : 0));
}
void msgNoMemory(int64_t size) {
  HostMsgArg a = msgInt(size);
  currentHost().issue(0, 2, std::span<const HostMsgArg>(&a, 1));
}
void msgForCode(int32_t, int32_t status) {
  // Made unsigned so the hex text has exactly eight digits: -1 gives FFFFFFFF.
  const uint32_t s = static_cast<uint32_t>(status);
  std::string hex = fmt::format("{:08X}", s);
  // The argument is built on hex's own buffer, so hex must stay alive until issue has returned.
  HostMsgArg a = msgText(hex.data(), static_cast<int32_t>(hex.size()));
  // Tests the low 22 bits only. 0x0001F835 passes, as its upper part is 0x1F800 and its low 11
  // bits are 0x35, which is 53; the top ten bits may hold anything.
  const bool tolerated = (s & 0x3FF800u) == 0x1F800u && (s & 0x7FFu) == 53u;
  if (status == kMsgNotHandled) {
    currentHost().issue(0, 3, std::span<const HostMsgArg>(&a, 1));
  } else {
    currentHost().issue(0, tolerated ? 8 : 4, std::span<const HostMsgArg>(&a, 1));
  }
}
void fpCondition(uint32_t code) { currentHost().fpCondition(code); }

}  // namespace

// The Host constructor calls this after filling the table with stubs, which remain in the slots
// not named here.
void registerKernelServices(Host& h) {
  using namespace hostentry;
  h.setEntry(HostKernel, kKernStepEnd, VORN_SERVICE(HostStepEndFn, stepEnd));
  h.setEntry(HostKernel, kKernStepSetTermHandler, VORN_SERVICE(HostStepSetTermHandlerFn, setTermHandler));
  h.setEntry(HostKernel, kKernPoolCreate, VORN_SERVICE(HostPoolCreateFn, poolCreate));
  h.setEntry(HostKernel, kKernPoolDestroy, VORN_SERVICE(HostPoolDestroyFn, poolDestroy));
  h.setEntry(HostKernel, kKernPoolRealloc, VORN_SERVICE(HostPoolReallocFn, poolRealloc));
  h.setEntry(HostKernel, kKernMsgIssue, VORN_SERVICE(HostMsgIssueFn, msgIssue));
  h.setEntry(HostKernel, kKernMsgNoMemory, VORN_SERVICE(HostMsgNoMemoryFn, msgNoMemory));
  h.setEntry(HostKernel, kKernMsgForCode, VORN_SERVICE(HostMsgForCodeFn, msgForCode));
  h.setEntry(HostKernel, kKernFpCondition, VORN_SERVICE(HostFpConditionFn, fpCondition));
}

}  // namespace vorn
