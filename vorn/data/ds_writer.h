// Writing the output data sets of a step: rows stream to a temporary file
// beside the data set (vorn/core/temp_file.h); when the step has run to its
// end it becomes `<member>.csv`, with its sidecar `<member>.meta.json`, by
// rename under the data set's lock (vorn/data/member_lock.h), so a reader
// never sees half a data set or a mixed pair. A step that ended early, or a
// file that could not be written whole, leaves the older files in place.
//
// Cells are written so that the reader takes them back as they were:
// numbers in the shortest form that reads back to the same double, missing
// values as ".", ".A"-".Z", "._"; texts without trailing blanks, quoted
// where CSV needs it (comma, quote, line break, leading blank) and
// whenever the text would read back as a missing-value code.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/records.h"
#include "vorn/data/define.h"

namespace vorn {

class Host;

// One numeric cell; *foreign is set for a NaN or infinity that is not one
// of the host's missing values (it is written as the ordinary missing value).
std::string csvNumberCell(double v, bool* foreign);
// One text cell (also a header name).
std::string csvTextCell(std::string_view text);

// The definition of `row`'s data set is complete: its temporary file is
// opened and its header written. `datasetEntry` is the index of the data
// set's entry in the step's transcript "datasets".
void startOutput(OutputRowObject* row, const std::vector<VariableSpec>& vars, size_t datasetEntry);
// hostDsInfo item 21: the data set's type (blank-padded to 8).
void setOutputType(DataSet* ds, std::string_view type);
// Entry 3 of the data view's method table.
int32_t viewWrite(HostDataView* view, RecRequest* request);
// hostRecComplete with mode 4: the failed write is reported once per data set.
void failedWrite(HostDataView* view, int32_t status);
// hostDsInfo item 90: the variable named was left missing by an error. The
// data set is still put in place, with the variable listed under
// "unfilled" in its sidecar and transcript entry, which says written false.
// False when the view or the name is not one of the step's output data sets.
bool markUnfilled(HostDataView* view, std::string_view variable);

void registerWriteServices(Host& h);

}  // namespace vorn
