// Writing one row of an output data set through its row object.
#pragma once

struct HostDataSet;
struct HostDsRow;

// Encodes the row object's bound values and passes a write request to the
// data set's write entry; a failed write is completed (the host reports it)
// and the caller goes on with its next row.
void zrowwrite(HostDsRow* row, HostDataSet* ds);
