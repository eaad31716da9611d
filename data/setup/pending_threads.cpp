// Levelization and the collection of level combinations on worker threads
// are not built yet: the threading switch of the section "zlev" asks for
// them only on request (by default both run serially). Each placeholder ends
// the step with an internal error naming what is missing. They are weak, so
// the threaded work replaces them as soon as it is linked in; delete them then.
#include "data/setup/model_setup.h"
#include "host/kernel.h"
#include "host/services.h"

namespace {
[[noreturn]] void missing(const char* what) {
  hostLogNote(what);
  hostStepEnd(9999, 0);
}
}  // namespace

__attribute__((weak)) int32_t zlevpool(DesignCtx*, LevAccum*) {
  missing("ERROR: DURAFIT internal error: the levelize pool (zlevpool) is not built yet.");
}
__attribute__((weak)) int32_t zefflevpar(DesignCtx*) {
  missing("ERROR: DURAFIT internal error: the threaded collection of level combinations (zefflevpar) is not built yet.");
}
__attribute__((weak)) void zefflevfree(DesignCtx*) {
  missing("ERROR: DURAFIT internal error: the release of the levelize pool (zefflevfree) is not built yet.");
}
__attribute__((weak)) void zlevpoolrelease(DesignCtx*) {
  missing("ERROR: DURAFIT internal error: the release of the levelize pool record is not built yet.");
}
// Full-rank coding and per-effect naming are never switched on in this
// procedure (its CLASS effects have one column per level combination).
__attribute__((weak)) void zeffcolidx(ModelDesc*, HostPool*, EffectRec*, int32_t*) {
  missing("ERROR: DURAFIT internal error: full-rank combination tables (zeffcolidx) are not built yet.");
}
__attribute__((weak)) void zcolnames(ModelDesc*, HostPool*, int32_t, int32_t) {
  missing("ERROR: DURAFIT internal error: per-effect column names (zcolnames) are not built yet.");
}
