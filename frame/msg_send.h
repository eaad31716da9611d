// Sending messages to output objects through their class chain.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/msg.h"

int32_t zmsgsend(void* object, const MsgClass* cls, uint32_t number, int32_t count, MsgAttr* records);
int32_t omSetAttrs(void* object, int32_t count, MsgAttr* records);
int32_t omGetAttrs(void* object, int32_t count, MsgAttr* records);
int32_t omRelease(void* object);

// zmsgsend with a fixed array of records.
template <size_t N>
inline int32_t zsendv(void* object, uint32_t number, MsgAttr (&records)[N]) {
  return zmsgsend(object, nullptr, number, static_cast<int32_t>(N), records);
}
