// Routines the model data setup calls on paths no statement of this
// procedure reaches. Each ends the step with an internal error naming the
// routine, so that a path opened by mistake stops loudly.
#include "data/setup/model_setup.h"
#include "host/kernel.h"
#include "host/services.h"

namespace {
[[noreturn]] void missing(const char* what) {
  hostLogNote(what);
  hostStepEnd(9999, 0);
}
}  // namespace

// Unreachable: full-rank coding and per-effect naming are never switched on
// in this procedure (its CLASS effects have one column per level combination).
void zeffcolidx(ModelDesc*, HostPool*, EffectRec*, int32_t*) {
  missing("ERROR: DURAFIT internal error: full-rank combination tables (zeffcolidx) are not used by this procedure.");
}
void zcolnames(ModelDesc*, HostPool*, int32_t, int32_t) {
  missing("ERROR: DURAFIT internal error: per-effect column names (zcolnames) are not used by this procedure.");
}
