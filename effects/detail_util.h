// What the detail tables of constructed effects share: labels from
// catalogue 848, names as message arguments, short-lived buffers and bound
// columns.
#pragma once
#include <cstring>

#include "frame/host_services.h"
#include "frame/msg_send.h"
#include "frame/tables/data_table.h"
#include "host/datasets.h"
#include "host/kernel.h"
#include "host/msg.h"
#include "host/msg_attr.h"
#include "host/pool.h"
#include "host/strings.h"
#include "model/model_desc.h"

namespace cedetail {

inline constexpr int32_t kCat = 848;

inline HostString* literal(const char* s) { return hostStrLiteral(s, static_cast<int32_t>(std::strlen(s))); }
inline HostMsgArg effectArg(const ConstructedEffect* r) { return msgText(r->effectName, r->effectNameLen); }
inline HostMsgArg nameArg(const HostVarInfo* v) { return msgText(v->name, v->nameLength); }
inline HostString* varName(const HostVarInfo* v) {
  return hostStrFormat("%*v", 3, {msgInt(v->nameLength), msgText(v->name, v->nameLength)});
}

// A zeroed buffer from the host's short-lived pool; running out of memory
// ends the step.
inline void* pooled(int64_t bytes) {
  void* p = zpoolalloc(gHostCtx->pools[0], static_cast<int32_t>(bytes > 0 ? bytes : 1), kPoolZeroed);
  if (p == nullptr) {
    hostMsgNoMemory(bytes);
    hostStepEnd(1016, 0);
  }
  return p;
}
inline void unpooled(void* p) { zpoolfree(gHostCtx->pools[0], p); }

inline void addColumn(DataTable& t, uint16_t type, const char* name, void* binding) {
  MsgAttr c[] = {attrInt(akDataType, type), attrString(akName, literal(name)), attrBinding(binding)};
  zchecked(zsendv(t.table, omAddColumn, c));
}

}  // namespace cedetail
