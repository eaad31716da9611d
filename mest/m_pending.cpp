// Placeholders for what M estimation needs from parts not built yet.
#include "mest/m_pending.h"

#include "host/kernel.h"
#include "host/services.h"

namespace {
[[noreturn]] void missing(const char* what) {
  hostLogNote(what);
  hostStepEnd(9999, 0);
}
}  // namespace

__attribute__((weak)) double zmmrho(ProcCtx*, double) {
  missing("ERROR: DURAFIT internal error: the MM chi function zmmrho is not built yet.");
}
