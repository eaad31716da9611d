#include "vorn/output/json_writer.h"

#include <iomanip>
#include <stdexcept>

#include "vorn/core/temp_file.h"
#include "vorn/core/transcript.h"

namespace vorn {

void writeJson(const Transcript& transcript, const std::string& path) { writeJson(transcript.document(), path); }

void writeJson(const nlohmann::json& document, const std::string& path) {
  std::string why;
  if (!writeFileWhole(path, [&](std::ostream& os) { os << std::setw(2) << document << '\n'; }, why))
    throw std::runtime_error(why);
}

}  // namespace vorn
