// The threaded levelization pass belongs to the levelize pool, not built yet.
#include "data/levels/levels.h"
#include "host/kernel.h"
#include "host/services.h"

void zlevpoolpass(HostDataSet*, LevAccum*, ModelDesc*) {
  hostLogNote("Internal error: the threaded levelization pass (levelize pool) is not available.");
  hostStepEnd(9999, 0);
}
