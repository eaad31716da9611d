/*
 * Builds the record that describes a CSV file and compares it with the file found, first by header
 * and size, then by row count once that is known.
 */
#include "vorn/data/pair_record.h"

namespace vorn {
namespace {

// Null stands for a sidecar that is no object or has no "csv" object; both checks then pass.
const nlohmann::json* recordOf(const nlohmann::json& sidecar) {
  if (!sidecar.is_object()) return nullptr;
  auto it = sidecar.find("csv");
  return it != sidecar.end() && it->is_object() ? &*it : nullptr;
}

}  // namespace

std::string sidecarPathOf(const std::string& csvPath) {
  // Cuts four characters without looking at them: "d/x.csv" becomes "d/x.meta.json".
  return csvPath.substr(0, csvPath.size() >= 4 ? csvPath.size() - 4 : csvPath.size()) + ".meta.json";
}

nlohmann::ordered_json pairRecord(const std::vector<std::string>& header, int64_t rows, uint64_t bytes) {
  return {{"header", header}, {"rows", rows}, {"bytes", bytes}};
}

bool pairFitsFile(const nlohmann::json& sidecar, const std::vector<std::string>& header, uint64_t bytes,
                  std::string& why) {
  const nlohmann::json* r = recordOf(sidecar);
  if (r == nullptr) return true;
  // A field missing from the record is not compared.
  if (r->contains("header") && (*r)["header"] != nlohmann::json(header)) {
    why = "it was written for other columns";
    return false;
  }
  if (r->contains("bytes") && (*r)["bytes"] != bytes) {
    // dump() prints the stored value whatever its JSON type.
    why = "it was written for a file of " + (*r)["bytes"].dump() + " bytes, not " + std::to_string(bytes);
    return false;
  }
  return true;
}

bool pairFitsRows(const nlohmann::json& sidecar, int64_t rows, std::string& why) {
  const nlohmann::json* r = recordOf(sidecar);
  if (r == nullptr || !r->contains("rows") || (*r)["rows"] == rows) return true;
  why = "it was written for " + (*r)["rows"].dump() + " rows, not " + std::to_string(rows);
  return false;
}

}  // namespace vorn
