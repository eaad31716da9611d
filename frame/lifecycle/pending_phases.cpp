// Phases that are not built yet. Each ends the step with an internal error
// naming what is missing. Delete a placeholder when its routine is built.
#include "frame/lifecycle/phases.h"
#include "host/kernel.h"
#include "host/services.h"

namespace {
[[noreturn]] void missing(const char* what) {
  hostLogNote(what);
  hostStepEnd(9999, 0);
}
}  // namespace

int32_t ztests(ProcCtx*, StmtNode*) {
  missing("ERROR: DURAFIT internal error: the TEST statements are not built yet.");
}
