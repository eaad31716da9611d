// What a run finishes once its steps are done: the HTML report (--html),
// the JSON transcript (--json), and the end of the listing on standard
// output. A file that cannot be written whole is an
// ERROR line and leaves any older file of that name as it was.
#pragma once
#include <ostream>
#include <string>

namespace vorn {

class Host;
class JsonStream;
namespace graphics {
class RunGraphics;
}

// False when anything could not be written (each failure is logged). The
// HTML report (graphics) and the transcript (json), written as the run
// went, are finished here; null for none.
bool writeRunFiles(Host& host, graphics::RunGraphics* graphics, JsonStream* json, std::ostream& listing);

}  // namespace vorn
