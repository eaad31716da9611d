// The host's message catalogues: texts, severities and typed placeholders.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/msgarg.h"

namespace vorn {

enum class Severity : char { Note = 'N', Warning = 'W', Error = 'E', Label = 'L' };

// Placeholders: %d (integer), %g (double, shortest form), %f (double, fixed),
// %s (text), %% a percent sign. Arguments are consumed in order.
struct CatalogEntry {
  int32_t catalog;
  int32_t number;
  Severity severity;
  const char* text;
};

const CatalogEntry* catalogFind(int32_t catalog, int32_t number);
// The entry's text with its arguments filled in; a missing entry or an
// argument of the wrong type is shown, not hidden.
std::string catalogFormat(int32_t catalog, int32_t number, std::span<const HostMsgArg> args);
std::string formatWithArgs(const std::string& format, std::span<const HostMsgArg> args);

// Per-catalogue tables (one file each).
std::span<const CatalogEntry> catalog0();
std::span<const CatalogEntry> catalog172();
std::span<const CatalogEntry> catalog174();
std::span<const CatalogEntry> catalog210();
std::span<const CatalogEntry> catalog724();
std::span<const CatalogEntry> catalog848();

}  // namespace vorn
