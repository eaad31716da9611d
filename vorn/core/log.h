// The log: standard error, one line per message.
#pragma once
#include <cstdint>
#include <string>

namespace vorn {

// severity 'N', 'W', 'E' or ' ' (a plain line).
void writeLogLine(char severity, const std::string& text, bool withNumber, int32_t catalog, int32_t number);

// The number of ERROR lines written so far (the run's exit status reads it).
int64_t errorLinesWritten();

}  // namespace vorn
