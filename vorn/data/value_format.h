// The host's one formatter of data values: what a variable's value looks like
// under its format, as the record decoder, the listing of levels and every
// other formatted read use it.
#pragma once
#include <cstdint>
#include <string>

#include "host/datasets.h"

namespace vorn {

// Numbers right-justified in the format width: BEST12. without a format,
// w.d with one (BESTw. for a format named BEST); missing values as ".", or
// the letter of a special missing value. Characters left-justified,
// truncated to a $w. format's width.
std::string formatValue(const HostVarInfo& info, double number, const std::string& text);
// BESTw.: the most digits that fit in w characters.
std::string formatBest(double v, int32_t width);

}  // namespace vorn
