// HostKernel: the host's naming rules for variable names.
#pragma once
#include <cstdint>

#include "host/ctx.h"
#include "host/entries.h"

// Makes the blank-padded name of `length` bytes a valid variable name under
// the host's VALIDVARNAME rule, in place and without changing its length.
using HostNameNormalizeFn = void(int32_t mode, char* name, int32_t length);

inline void hostNameNormalize(int32_t mode, char* name, int32_t length) {
  zhostcall<HostNameNormalizeFn>(HostKernel, hostentry::kKernNameNormalize, mode, name, length);
}
