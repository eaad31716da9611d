// Warnings of the procedure's own catalogue: each one raises the step's
// return code to 4.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "frame/proc_ctx.h"
#include "host/kernel.h"
#include "host/msg_ids.h"

inline void zwarn(ProcCtx* ctx, int32_t number, std::initializer_list<HostMsgArg> args = {}) {
  hostMsgIssue(msg724::kCatalog, number, args);
  zrcmerge(ctx, 4);
}

// The scale of a fit has collapsed to zero: warns and sets the fit's flag,
// which makes the fit end with the estimates reached so far.
inline void zcollapsed(ProcCtx* ctx, uint8_t* flag) {
  zwarn(ctx, msg724::kScaleCollapsed);
  *flag = 1;
}
