// The JSON transcript of a run, written to a file (--json FILE).
#pragma once
#include <string>

#include <nlohmann/json.hpp>

namespace vorn {

class Transcript;

// Writes the whole transcript document; throws std::runtime_error when the
// file cannot be written.
void writeJson(const Transcript& transcript, const std::string& path);
void writeJson(const nlohmann::json& document, const std::string& path);

}  // namespace vorn
