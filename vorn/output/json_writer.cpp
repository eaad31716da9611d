#include "vorn/output/json_writer.h"

#include <fstream>
#include <stdexcept>

#include "vorn/core/transcript.h"

namespace vorn {

void writeJson(const Transcript& transcript, const std::string& path) { writeJson(transcript.document(), path); }

void writeJson(const nlohmann::json& document, const std::string& path) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (f) f << document.dump(2) << '\n';
  f.flush();
  if (!f) throw std::runtime_error("cannot write the JSON transcript to " + path);
}

}  // namespace vorn
