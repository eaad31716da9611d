// What a run writes once its steps are done: the SVG files and the HTML
// report (--svg-dir, --html), the JSON transcript (--json), and the end of
// the listing on standard output. A file that cannot be written whole is an
// ERROR line and leaves any older file of that name as it was.
#pragma once
#include <ostream>
#include <string>

namespace vorn {

class Host;
class JsonStream;

// False when anything could not be written (each failure is logged). json:
// the transcript written as the run went, finished here; null for none.
bool writeRunFiles(Host& host, const std::string& svgDir, const std::string& htmlPath, JsonStream* json,
                   std::ostream& listing);

}  // namespace vorn
