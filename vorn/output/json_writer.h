// The JSON transcript of a run, written to a file (--json FILE).
#pragma once
#include <string>

#include <nlohmann/json.hpp>

namespace vorn {

class Transcript;

// Writes the whole transcript document through a temporary beside the file,
// so an older file stays whole until the new one is; throws
// std::runtime_error saying what failed.
void writeJson(const Transcript& transcript, const std::string& path);
void writeJson(const nlohmann::json& document, const std::string& path);

}  // namespace vorn
