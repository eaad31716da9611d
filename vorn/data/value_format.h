// The host's one formatter of data values: what a variable's value looks like
// under its format, as the record decoder, the listing of levels and every
// other formatted read use it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "host/datasets.h"

namespace vorn {

// Numbers right-justified in the format width: BEST12. without a format,
// w.d with one (BESTw. for a format named BEST); missing values as ".", or
// the letter of a special missing value. Characters left-justified,
// truncated to a $w. format's width.
std::string formatValue(const HostVarInfo& info, double number, std::string_view text);
// BESTw.: the most digits that fit in w characters.
std::string formatBest(double v, int32_t width);
// The field of `length` bytes that a formatted read (conversion 4) fills with
// a formatted value, and the blank-padded copy of a text into a field.
void putFormatted(uint8_t* dest, int32_t length, const HostVarInfo& info, const std::string& text);
void putBlankPadded(uint8_t* dest, int32_t length, std::string_view text);

}  // namespace vorn
