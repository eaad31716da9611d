/*
 * Writes each log line to standard error and counts the ERROR lines over the whole run, whichever
 * thread they come from.
 */
#include "vorn/core/log.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include <fmt/format.h>

namespace vorn {
namespace {
std::atomic<int64_t> errorLines{0};
}  // namespace

int64_t errorLinesWritten() { return errorLines.load(); }

void writeLogLine(char severity, const std::string& text, bool withNumber, int32_t catalog, int32_t number) {
  static std::mutex m;
  std::string line;
  if (withNumber) line += fmt::format("[{}/{}] ", catalog, number);
  switch (severity) {
    case 'N': line += "NOTE: "; break;
    case 'W': line += "WARNING: "; break;
    case 'E':
      line += "ERROR: ";
      ++errorLines;
      break;
    default: break;
  }
  line += text;
  line += '\n';
  // The line is complete before the lock is taken, so threads wait only for the write and their
  // lines do not mix.
  std::lock_guard<std::mutex> lock(m);
  std::fputs(line.c_str(), stderr);
}

}  // namespace vorn
