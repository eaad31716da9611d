// The statement buffer: the host marks it in use for the step and clears it
// when the procedure releases it.
#include <cstring>

#include "host/entries.h"
#include "host/session.h"
#include "vorn/core/host.h"
#include "vorn/session/session_services.h"
#include "vorn/core/service_entry.h"

namespace vorn {
namespace {

constexpr char kInUse[] = "vorn statement buffer";

void stmtBufCheck(StmtBufCheck* check, StmtBuffer* buffer) {
  if (!check) return;
  if (check->failed) *check->failed = buffer ? 0 : 1;
  if (check->size) *check->size = 0;
  if (check->word3) *check->word3 = 0;
  if (buffer) std::memcpy(buffer->host, kInUse, sizeof kInUse);
}

void stmtBufRelease(StmtBuffer* buffer) {
  if (buffer) std::memset(buffer->host, 0, sizeof buffer->host);
}

// Our host serves memory requests at once.
int32_t memPending() { return 0; }

}  // namespace

void registerStmtBufferServices(Host& h) {
  using namespace hostentry;
  h.setEntry(HostKernel, kKernStmtBufCheck, VORN_SERVICE(HostStmtBufCheckFn, stmtBufCheck));
  h.setEntry(HostKernel, kKernStmtBufRelease, VORN_SERVICE(HostStmtBufReleaseFn, stmtBufRelease));
  h.setEntry(HostKernel, kKernMemPending, VORN_SERVICE(HostMemPendingFn, memPending));
}

}  // namespace vorn
