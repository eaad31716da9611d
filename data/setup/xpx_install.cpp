// The crossproducts service installs its entries here once it exists; no
// routine of this system requests a crossproduct kind, so nothing is
// installed yet. Weak, so the service's own routine replaces it.
#include "data/setup/model_setup.h"

__attribute__((weak)) void zxpxinstall(XpxBlock*) {}
