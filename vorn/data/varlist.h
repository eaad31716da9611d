// Expansion of one item of a variable list against a data set.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/grammar.h"  // VarListForm

namespace vorn {

class DataSet;

// Appends the variable numbers of the item to out. False with why set when
// a named variable is absent or the range is not well formed; out is then
// unchanged.
// form is a VarListForm.
bool expandVarList(const DataSet& ds, int form, std::string_view first, std::string_view second,
                   std::vector<int32_t>& out, std::string& why);

}  // namespace vorn
