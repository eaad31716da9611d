// Output data set definitions: the variables of a data set the step writes,
// each bound to a value of the module, and the row object that keeps the
// bindings for the writes.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "host/ds_define.h"
#include "vorn/data/dataset.h"

namespace vorn {

class Host;

// One variable of a defined data set and the module's value it takes.
struct RowBinding {
  int32_t number;     // variable number in the defined data set, from 1
  void* value;        // the module's value; null for a copied input variable
  int32_t length;     // bytes of the value
  DataSet* from;      // copied variables: their data set and number there
  int32_t fromNumber;
};

// What hostDsDefineEnd hands back: the data set and its bindings.
struct OutputRowObject {
  DataSet* dataSet = nullptr;
  std::vector<RowBinding> bindings;
};

// Variable names are matched without regard to case.
bool sameVarName(std::string_view a, std::string_view b);

void registerDefineServices(Host& h);

}  // namespace vorn
