// The ID variables of the Diagnostics table.
#include "diag/id_values.h"

#include <cstring>

#include "data/source/record_source.h"
#include "frame/fit/fit.h"
#include "frame/host_services.h"
#include "frame/proc_ctx.h"
#include "frame/warn.h"
#include "host/datasets.h"
#include "host/kernel.h"
#include "host/msg_ids.h"
#include "host/msgarg.h"
#include "host/pool.h"
#include "host/records.h"
#include "host/strings.h"

namespace {

// Asks for at least one byte, so a group without numeric or without character ID variables still
// gets a buffer. A null result therefore means failure in zidbegin's check, and nothing else.
void* tryZeroed(ProcCtx* ctx, int64_t bytes) {
  void* b = zfitzeroed(ctx, bytes > 0 ? bytes : 1);
  if (!b) hostMsgNoMemory(bytes);
  return b;
}

}  // namespace

bool zidbegin(ProcCtx* ctx, IdValues* ids, const char* table) {
  *ids = IdValues{};
  const int32_t n = ctx->nIdVars;
  int32_t width = 0;
  for (int32_t i = 0; i < n; ++i)
    if (ctx->idInfos[i] && ctx->idInfos[i]->length > width) width = ctx->idInfos[i]->length;
  // Lengths of 8 and 60 give a slot width of 48. Numeric variables count towards the maximum too,
  // which can only make the text slots wider.
  ids->width = width < kIdWidthMax ? width : kIdWidthMax;
  HostDataView* view = hostViewOf(ctx->dataSet);
  // The reset above set consumed to 0, and zidseek counts from there, so the view has to stand at
  // the start of the group.
  hostDsPosition(view, kDsPosGroupStart);
  hostVarMapNew(view, n, &ids->map);
  ids->lengths = static_cast<int32_t*>(tryZeroed(ctx, 4 * static_cast<int64_t>(n)));
  ids->names = static_cast<HostString**>(tryZeroed(ctx, static_cast<int64_t>(sizeof(HostString*)) * n));
  ids->numbers = static_cast<double*>(tryZeroed(ctx, 8 * static_cast<int64_t>(ctx->nNumericIds)));
  ids->texts = static_cast<char*>(tryZeroed(ctx, static_cast<int64_t>(ids->width) * ctx->nCharIds));
  // The allocations are tested together because both release functions skip null members and so
  // can undo a partly filled IdValues.
  if (!ids->lengths || !ids->names || !ids->numbers || !ids->texts || !ids->map) {
    zidendmap(ids);
    zidfree(ctx, ids);
    if (table) hostMsgIssue(724, msg724::kIdColumnsLeftOut, {msgCStr(table)});
    return false;
  }
  for (int32_t i = 0; i < n; ++i) {
    const HostVarInfo* v = ctx->idInfos[i];
    int32_t length = v->length;
    if (length > kIdWidthMax) {
      zwarn(ctx, msg724::kIdTooLong);
      length = kIdWidthMax;
    }
    ids->lengths[i] = length;
    ids->names[i] = hostStrFormat(v->name, v->nameLength);
  }
  // Numeric and character slots are counted separately: variables typed numeric, character,
  // numeric go to numbers[0], the first text slot and numbers[1]. Code that binds to the slots
  // must count the same way.
  int32_t num = 0, chr = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (ctx->idInfos[i]->type == kVarNumeric)
      hostVarMapAdd(ids->map, ctx->idVars[i], 0, &ids->numbers[num++], 8, kConvRaw, 0, 0);
    else
      hostVarMapAdd(ids->map, ctx->idVars[i], 0, ids->texts + static_cast<size_t>(ids->width) * chr++, ids->width,
                    kConvRaw, 0, 0);
  }
  hostVarMapEnd(ids->map);
  return true;
}

// Positions count from 0 and must increase from call to call, since the view moves forward only.
// With consumed at 3 and position 5, two records are skipped, the third read delivers record 5,
// and consumed ends at 6.
void zidseek(ProcCtx* ctx, IdValues* ids, int32_t position) {
  HostDataView* view = hostViewOf(ctx->dataSet);
  for (int64_t skip = position - ids->consumed; skip > 0; --skip) {
    zviewnext(view);
    ++ids->consumed;
  }
  if (!zviewnext(view)) return;
  ++ids->consumed;
  HostVarMap* map = ids->map;
  if ((map->flags & kVarMapFast) && map->decode) {
    map->target = nullptr;
    map->decode(map);
  } else {
    hostRecDecode(map, nullptr);
  }
}

void zidendmap(IdValues* ids) {
  if (ids->map) hostVarMapFree(ids->map);
  ids->map = nullptr;
}

// The map holds the addresses of these buffers, so zidendmap comes first. Clearing the pointers
// makes a repeated call harmless.
void zidfree(ProcCtx* ctx, IdValues* ids) {
  for (void* b : {static_cast<void*>(ids->lengths), static_cast<void*>(ids->names), static_cast<void*>(ids->numbers),
                  static_cast<void*>(ids->texts)})
    if (b) zpoolfree(ctx->fitPool, b);
  ids->lengths = nullptr;
  ids->names = nullptr;
  ids->numbers = nullptr;
  ids->texts = nullptr;
}
