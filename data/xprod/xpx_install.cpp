// Installs the six service entries of the crossproducts service into their
// empty slots, and starts with an empty cache (the model data setup runs again
// before each observation pass, and the matrices follow its data).
#include "data/setup/model_setup.h"
#include "data/xprod/xpx.h"
#include "host/callable.h"

namespace {
template <class Fn>
void install(HostEntry* slot, Fn* routine) {
  if (*slot == nullptr) hostEntryMake(routine, slot);
}
}  // namespace

void zxpxinstall(XpxBlock* b) {
  b->cache = nullptr;
  install(&b->service[0], &zxpxbuild);
  install(&b->service[1], &zxpxinv);
  install(&b->service[2], &zxpy);
  install(&b->service[3], &zypycss);
  install(&b->service[4], &zypyuss);
  install(&b->service[5], &zxpxsubfit);
}
