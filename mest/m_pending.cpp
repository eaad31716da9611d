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

__attribute__((weak)) void zmedian(int32_t, int32_t, int32_t, double*, double*) {
  missing("ERROR: DURAFIT internal error: the median routine zmedian is not built yet.");
}
__attribute__((weak)) int32_t zinestread(ProcCtx*) {
  missing("ERROR: DURAFIT internal error: the INEST= starting values (zinestread) are not built yet.");
}
__attribute__((weak)) void zmparmtables(ProcCtx*) {
  missing("ERROR: DURAFIT internal error: the parameter estimates tables (zparmlabels, zparmest) are not built yet.");
}
__attribute__((weak)) double zmmrho(ProcCtx*, double) {
  missing("ERROR: DURAFIT internal error: the MM chi function zmmrho is not built yet.");
}
