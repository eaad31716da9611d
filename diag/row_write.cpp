// One row of an output data set.
#include "diag/row_write.h"

#include "host/ds_define.h"
#include "host/records.h"

// Skips a null row or data set; otherwise encodes before writing, and treats a set kViewWriteError
// flag as failure even with status zero.
void zrowwrite(HostDsRow* row, HostDataSet* ds) {
  if (!row || !ds) return;
  hostRecEncode(row, 0);
  HostDataView* view = hostViewOf(ds);
  RecRequest req{};
  req.view = view;
  req.flags = kRecRequestPlain;
  const int32_t status = view->methods->write(view, &req);
  if (status != 0 || (view->flags & kViewWriteError)) hostRecComplete(&req, status, kRecCompleteWrite);
}
