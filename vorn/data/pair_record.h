// The record that ties a sidecar to its CSV file: the writer stores in the
// sidecar, under "csv", the header names, the row count and the byte size of
// the CSV file it put in place with it:
//   "csv": {"header": ["x", "y"], "rows": 21, "bytes": 412}
// A reader that finds a record the CSV file does not match (a crash between
// the two renames, a CSV file replaced by hand) sets the sidecar aside and
// reads the CSV file on its own. A sidecar without the record (hand-written,
// or from an older writer) is used as it is.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vorn {

// `<member>.meta.json` beside `<member>.csv`.
std::string sidecarPathOf(const std::string& csvPath);

nlohmann::ordered_json pairRecord(const std::vector<std::string>& header, int64_t rows, uint64_t bytes);

// Whether the sidecar's record, if it has one, fits a CSV file of this
// header and size; false with why.
bool pairFitsFile(const nlohmann::json& sidecar, const std::vector<std::string>& header, uint64_t bytes,
                  std::string& why);
// The same for the rows the file held.
bool pairFitsRows(const nlohmann::json& sidecar, int64_t rows, std::string& why);

}  // namespace vorn
