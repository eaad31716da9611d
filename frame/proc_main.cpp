// Procedure main. The run lifecycle is not built yet: a run ends at once with
// an internal error naming what is missing.
#include "host/kernel.h"
#include "host/services.h"

extern "C" void zprocmain() {
  hostLogNote("ERROR: DURAFIT internal error: the procedure main and run lifecycle are not built yet.");
  hostStepEnd(9999, 0);
}
