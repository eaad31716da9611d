// Variable information and look-up by name for the module.
#include "host/datasets.h"
#include "host/entries.h"
#include "vorn/core/host.h"
#include "vorn/data/library.h"
#include "vorn/core/service_entry.h"

namespace vorn {
namespace {

// Returns 0 with the information found, else 1; a given info is written either way, so a failed
// call leaves null there, not a stale pointer.
int32_t varInfo(HostDataSet* handle, int32_t number, const HostVarInfo** info) {
  const DataSet* ds = dataLibrary().fromHandle(handle);
  const HostVarInfo* v = ds ? ds->info(number) : nullptr;
  if (info) *info = v;
  return v ? 0 : 1;
}

int32_t dsFindVar(HostDataSet* handle, const char* name, int32_t length, int32_t* number, int32_t) {
  const DataSet* ds = dataLibrary().fromHandle(handle);
  int32_t n = 0;
  // The length test must precede the cast: -1 would turn into a huge size_t. A rejected argument
  // leaves n at 0.
  if (ds && name && length > 0) n = ds->find(std::string_view(name, static_cast<size_t>(length)));
  if (number) *number = n;
  return n;
}

}  // namespace

// Both functions have internal linkage, so other source files reach them only through these
// entries.
void registerDataSetServices(Host& h) {
  h.setEntry(HostUtilFiles, hostentry::kUtilVarInfo, VORN_SERVICE(HostVarInfoFn, varInfo));
  h.setEntry(HostDataSets, hostentry::kDsFindVar, VORN_SERVICE(HostDsFindVarFn, dsFindVar));
}

}  // namespace vorn
