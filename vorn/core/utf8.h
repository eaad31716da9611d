// Texts that enter the host from files: the host keeps UTF-8, and bytes of
// a file written in another encoding are taken as Latin-1.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace vorn {

// The offset of the first byte that does not belong to a well-formed UTF-8
// sequence, npos when the text is UTF-8.
size_t firstNonUtf8(std::string_view text);
// The text with each byte that is not part of a well-formed UTF-8 sequence
// read as the Latin-1 character of its value (a text that is UTF-8 is
// returned as it is).
std::string utf8FromLatin1Bytes(std::string_view text);

}  // namespace vorn
