// The data types of a table column: how omAddRow reads the bound variable.
#pragma once
#include <cstdint>

#include <nlohmann/json.hpp>

#include "vorn/output/objects.h"

namespace vorn::out {

struct CellType {
  int32_t code;      // the akDataType value
  const char* name;  // as the transcript names it
  bool numeric;      // right-aligned in the listing
  nlohmann::json (*read)(const Column& column);
};

// The type of this akDataType code, or null for a code columns cannot have.
const CellType* cellType(int32_t code);

// A blank-padded text without its trailing blanks (and NULs).
std::string trimmedText(const char* text, size_t length);

}  // namespace vorn::out
