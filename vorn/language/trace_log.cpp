// The trace log: text gathered into a line, written to the log as a plain
// line when it ends.
#include <mutex>
#include <string>

#include <fmt/format.h>

#include "host/entries.h"
#include "host/model_parse.h"
#include "vorn/core/host.h"
#include "vorn/language/language.h"
#include "vorn/core/service_entry.h"

namespace vorn {
namespace {

// Guards the one line that all the services below add to; line() itself takes no lock.
std::mutex gLineMutex;
std::string& line() {
  static std::string l;
  return l;
}

// The swap takes the text and leaves an empty line behind in one step under the lock. The lock is
// released before the host is called, so logLine runs without it.
void endLine() {
  std::string text;
  {
    std::lock_guard<std::mutex> lock(gLineMutex);
    text.swap(line());
  }
  currentHost().logLine(' ', text);
}

// The indent is a column, not a number of blanks to add: with "ab" gathered and an indent of 5,
// three blanks come before s. A line already at or past that column gets none.
void append(const std::string& s, int32_t indent) {
  std::lock_guard<std::mutex> lock(gLineMutex);
  if (indent > 0 && line().size() < static_cast<size_t>(indent)) line().resize(static_cast<size_t>(indent), ' ');
  line() += s;
}

// A negative length means the text ends at its NUL. A null text adds nothing but still pads the
// line to the indent.
void putText(int32_t, const char* text, int32_t length, int32_t indent) {
  std::string s;
  if (text) s = length < 0 ? std::string(text) : std::string(text, static_cast<size_t>(length));
  append(s, indent);
}

// Right-aligned, so 42 with width 5 gets three blanks before it; a wider number is not cut.
void putInt(int32_t, int64_t value, int32_t width, int32_t) { append(fmt::format("{:>{}}", value, width > 0 ? width : 0), 0); }

void putCStr(int32_t, const char* text) { append(text ? text : "", 0); }

void putLine(int32_t) { endLine(); }

// %n ends the line; %p, %d, %s take the one value, each with an optional width.
void logPrintf(int32_t, const char* format, const void* value) {
  std::string out;
  for (const char* p = format ? format : ""; *p; ++p) {
    if (*p != '%') {
      out += *p;
      continue;
    }
    int width = 0;
    while (p[1] >= '0' && p[1] <= '9') width = width * 10 + (*++p - '0');
    const char conv = *++p;
    // A format that ends within a conversion stops here, and the text before the percent sign is
    // still written.
    if (conv == '\0') break;
    std::string field;
    switch (conv) {
      case 'n':
        // What was collected so far must reach the shared line before it ends, and is then cleared
        // so that it is not written twice.
        append(out, 0);
        out.clear();
        endLine();
        continue;
      case 'p': field = fmt::format("{}", value); break;
      case 'd': field = fmt::format("{}", reinterpret_cast<intptr_t>(value)); break;
      case 's': field = value ? static_cast<const char*>(value) : ""; break;
      // Any other letter stands for itself, which is how %% gives a percent sign.
      default: field = std::string(1, conv); break;
    }
    out += fmt::format("{:>{}}", field, width);
  }
  // The text after the last %n ends a line of its own: "a%nb" writes two lines, a and b.
  append(out, 0);
  endLine();
}

}  // namespace

void registerTraceLogServices(Host& h) {
  using namespace hostentry;
  h.setEntry(HostLog, kLogPrintf, VORN_SERVICE(HostLogPrintfFn, logPrintf));
  h.setEntry(HostLog, kLogPutText, VORN_SERVICE(HostLogPutTextFn, putText));
  h.setEntry(HostLog, kLogPutInt, VORN_SERVICE(HostLogPutIntFn, putInt));
  h.setEntry(HostLog, kLogPutCStr, VORN_SERVICE(HostLogPutCStrFn, putCStr));
  h.setEntry(HostLog, kLogPutLine, VORN_SERVICE(HostLogPutLineFn, putLine));
}

}  // namespace vorn
