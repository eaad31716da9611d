// zlev: the model data setup, run before the first design row of each
// observation pass.
#include "data/setup/model_setup.h"
#include "data/setup/setup_steps.h"
#include "frame/pool_need.h"
#include "model/names/col_names.h"
#include "model/row/design_row.h"

// Setup runs as a fixed chain in which each step uses what earlier ones left in the model and the
// design pool. Levels come first, since the data check and the array sizes depend on their counts.
// A nonzero status stops the chain at once, leaving the later steps undone.
void* zdesignalloc(DesignCtx* c, int64_t size, bool zeroed) {
  return zpoolneedornull(nullptr, c->data->pool, size, zeroed ? kPoolZeroed : kPoolPlain);
}

int32_t zlev(DesignCtx* c) {
  ModelDesc* m = c->model;
  zlevprelude(c);
  const int32_t levels = zlevlevelize(c);
  if (levels != 0) return levels;
  if (zlevdatacheck(c) != 0) return 1;
  zlevworkarrays(c);
  if (!(m->flags4 & kMdFullRank)) zlevcombinations(c);
  zlevlabelwidths(m);
  if (zeffpass(c) != 0) return 6;
  zlevcolumncounts(m);
  // Counts-only setup skips labels, tuples and names, yet still gets its usability predicates
  // below.
  if (!(m->flags4 & kMdCountsOnly)) {
    for (int32_t x = 0; x < m->ceCount; ++x) zcelevlabels(c, &m->ces[x]);
    zlevtuples(c);
    zlevnames(c);
    zlevuniquenames(c);
  }
  zlevpredicates(c);
  return 0;
}
