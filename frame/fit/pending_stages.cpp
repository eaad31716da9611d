// Stages of the fit that are not built yet. Each placeholder does nothing;
// the estimators report a collapsed scale, so that nothing after them reads
// results they never made, and the frame's own tables still run and print.
// They are weak, and the real routine replaces one as soon as it is linked
// in (delete the placeholder then).
#include "frame/fit/fit.h"
#include "frame/proc_ctx.h"
