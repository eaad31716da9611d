// The MM refit of the Rho test waits for the MM goodness of fit, which
// leaves the full objective it compares with.
#include "fitmeasures/tests.h"
#include "host/kernel.h"
#include "host/services.h"

__attribute__((weak)) int32_t ztestnummm(ProcCtx*) {
  hostLogNote("ERROR: DURAFIT internal error: the Rho test of MM fits (ztestnummm) is not built yet.");
  hostStepEnd(9999, 0);
}
