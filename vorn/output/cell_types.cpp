#include "vorn/output/cell_types.h"

#include <cstring>
#include <string>

#include "host/msg.h"
#include "vorn/core/host_string.h"
#include "vorn/output/records.h"

namespace vorn::out {

namespace {

// Bound variables belong to the caller and need not be aligned for their type.
template <class T>
T load(const void* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

nlohmann::json readDouble(const Column& c) { return doubleJson(load<double>(c.binding)); }
nlohmann::json readInt(const Column& c) { return load<int32_t>(c.binding); }
nlohmann::json readFixed(const Column& c) {
  return trimmedText(static_cast<const char*>(c.binding), static_cast<size_t>(c.length));
}
nlohmann::json readChar(const Column& c) { return trimmedText(static_cast<const char*>(c.binding), 1); }
nlohmann::json readString(const Column& c) { return stringText(load<const HostString*>(c.binding)); }
// A counted text: a 16-bit length, then the characters; or a 16-byte cell
// with the length at byte 2 and a pointer to the characters at byte 8.
nlohmann::json readCounted(const Column& c) {
  const char* base = static_cast<const char*>(c.binding);
  if (c.countedCell16) {
    size_t n = load<uint16_t>(base + 2);
    const char* text = load<const char*>(base + 8);
    if (c.length > 0 && n > static_cast<size_t>(c.length)) n = static_cast<size_t>(c.length);
    return text && n > 0 ? std::string(text, n) : std::string();
  }
  size_t n = load<uint16_t>(c.binding);
  if (c.length > 0 && n > static_cast<size_t>(c.length)) n = static_cast<size_t>(c.length);
  return std::string(static_cast<const char*>(c.binding) + 2, n);
}

constexpr CellType kTypes[] = {
    {vtDouble, "double", true, &readDouble},       {vtInt, "int", true, &readInt},
    {vtFixedChars, "fixedchars", false, &readFixed}, {vtChar, "char", false, &readChar},
    {vtString, "string", false, &readString},      {vtCountedText, "countedtext", false, &readCounted},
};

}  // namespace

const CellType* cellType(int32_t code) {
  for (const CellType& t : kTypes)
    if (t.code == code) return &t;
  return nullptr;
}

std::string trimmedText(const char* text, size_t length) {
  while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\0')) --length;
  return std::string(text, length);
}

}  // namespace vorn::out
