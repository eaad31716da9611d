// Phases that are not built yet. Each ends the step with an internal error
// naming what is missing. They are weak, so the real routine replaces one as
// soon as it is linked in; delete the placeholder then.
#include "frame/lifecycle/phases.h"
#include "host/kernel.h"
#include "host/services.h"

namespace {
[[noreturn]] void missing(const char* what) {
  hostLogNote(what);
  hostStepEnd(9999, 0);
}
}  // namespace

__attribute__((weak)) int32_t zfitgroup(ProcCtx*, StmtNode*) {
  missing("ERROR: DURAFIT internal error: the fit driver of a BY group is not built yet.");
}
__attribute__((weak)) int32_t ztests(ProcCtx*, StmtNode*) {
  missing("ERROR: DURAFIT internal error: the TEST statements are not built yet.");
}
__attribute__((weak)) int32_t zoutdata(ProcCtx*, StmtNode*) {
  missing("ERROR: DURAFIT internal error: the OUTPUT data sets are not built yet.");
}
