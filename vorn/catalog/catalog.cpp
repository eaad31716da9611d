/*
 * Turns a catalogue number, a message number and typed arguments into the text a reader sees.
 * catalogFormat asks catalogFind for the row, which picks the table and scans it, and hands the
 * row's text to formatWithArgs; that fills the placeholders in one pass and leaves unexpected
 * types to argText. The constant tables are the only shared data, so no call has to come before
 * another.
 */
#include "vorn/catalog/catalog.h"

#include <fmt/format.h>

namespace vorn {

const CatalogEntry* catalogFind(int32_t catalog, int32_t number) {
  std::span<const CatalogEntry> table;
  switch (catalog) {
    case 0: table = catalog0(); break;
    case 172: table = catalog172(); break;
    case 174: table = catalog174(); break;
    case 210: table = catalog210(); break;
    case 724: table = catalog724(); break;
    case 848: table = catalog848(); break;
    default: return nullptr;
  }
  // A row 0 without text is a filler and must not pass for a message, so 172/0 falls through to
  // nullptr.
  for (const CatalogEntry& e : table)
    if (e.number == number && !(e.number == 0 && e.text[0] == '\0')) return &e;
  return nullptr;
}

namespace {
std::string argText(const HostMsgArg& a) {
  switch (a.type) {
    case kMsgArgInt: return std::to_string(a.i);
    case kMsgArgDouble: return fmt::format("{:g}", a.d);
    // This kind of text need not end in a zero byte, so its length decides; a length of zero or
    // less gives an empty string.
    case kMsgArgText: return a.s ? std::string(a.s, a.length > 0 ? a.length : 0) : std::string();
    case kMsgArgCStr: return a.s ? std::string(a.s) : std::string();
    default: return "<?>";
  }
}
}  // namespace

// Argument text goes straight to out and is not scanned again, so a %d inside a file name stays as
// it is. Arguments left over at the end are dropped without notice.
std::string formatWithArgs(const std::string& format, std::span<const HostMsgArg> args) {
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    char ch = format[i];
    // A percent sign at the very end has no letter after it and is copied as it stands.
    if (ch != '%' || i + 1 == format.size()) { out += ch; continue; }
    char spec = format[++i];
    if (spec == '%') { out += '%'; continue; }
    if (next >= args.size()) { out += "<missing>"; continue; }
    const HostMsgArg& a = args[next++];
    switch (spec) {
      case 'd':
      case 'i':
        // A double is rounded to a whole number here: 2.6 prints as 3.
        if (a.type == kMsgArgInt) out += std::to_string(a.i);
        else if (a.type == kMsgArgDouble) out += fmt::format("{:.0f}", a.d);
        else out += argText(a);
        break;
      case 'g':
        if (a.type == kMsgArgDouble) out += fmt::format("{:g}", a.d);
        else out += argText(a);
        break;
      case 'f':
        if (a.type == kMsgArgDouble) out += fmt::format("{:f}", a.d);
        else out += argText(a);
        break;
      case 'x':
        // Only the low 32 bits are kept, so -1 prints as FFFFFFFF and not as sixteen digits.
        if (a.type == kMsgArgInt) out += fmt::format("{:X}", static_cast<uint64_t>(a.i) & 0xFFFFFFFFu);
        else out += argText(a);
        break;
      default: out += argText(a); break;
    }
  }
  return out;
}

std::string catalogFormat(int32_t catalog, int32_t number, std::span<const HostMsgArg> args) {
  const CatalogEntry* e = catalogFind(catalog, number);
  // The fallback keeps the numbers and the arguments readable: catalogue 0, number 999 with 5 and
  // "abc" gives "Message 0/999 5 abc".
  if (!e) {
    std::string s = fmt::format("Message {}/{}", catalog, number);
    for (const HostMsgArg& a : args) s += " " + argText(a);
    return s;
  }
  return formatWithArgs(e->text, args);
}

}  // namespace vorn
