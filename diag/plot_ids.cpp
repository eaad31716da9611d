// ID variables of the plot data: read from the input records of the BY
// group through a variable map, in step with the stored observations.
#include <cstring>

#include "diag/plot_data.h"
#include "frame/fit/fit.h"
#include "frame/proc_ctx.h"
#include "host/datasets.h"
#include "host/kernel.h"
#include "host/strings.h"

namespace {

// One record through the reader's own entry, or the host path when the
// reader asks for it; true when a record was delivered.
bool readRecord(HostDataView* v, RecRequest* req) {
  req->code = kRecNext;
  req->flags |= kRecCountObs;
  // On this path the host's own read is used, and the view's lastStatus, obsCount and curRecord
  // are left as they are.
  if (v->flags & kViewHostPath) {
    const int32_t status = hostRecNext(req);
    if (status != 0) {
      hostRecComplete(req, status, 1);
      return false;
    }
    return v->hostPathRecord != nullptr;
  }
  const int32_t status = v->methods->read(v, req);
  v->lastStatus = status;
  // A zero status alone does not prove a record arrived: kViewEnd may be set as well, so both are
  // tested before the count and current record advance.
  if (status == 0 && !(v->flags & kViewEnd)) {
    ++v->obsCount;
    v->curRecord = req->record;
    return v->curRecord != nullptr;
  }
  hostRecComplete(req, status, 1);
  return false;
}

}  // namespace

// Must run before zplotidsread, since it positions the view at the group start and points the map
// at the buffers that each decode fills.
void zplotidsbegin(ProcCtx* ctx, PlotIds* ids) {
  *ids = PlotIds{};
  HostDataView* view = hostViewOf(ctx->dataSet);
  hostDsPosition(view, kDsPosGroupStart);
  ids->request.view = view;
  ids->request.flags = 8;
  hostVarMapNew(view, ctx->nIdVars, &ids->map);
  // Without ID variables the map stays empty and unended; zplotidsend still frees it.
  if (!ctx->idOn) return;

  const int32_t count = ctx->nIdVars;
  ids->lengths = static_cast<int32_t*>(zfitalloc(ctx, 4 * static_cast<int64_t>(count)));
  ids->names = static_cast<HostString**>(zfitalloc(ctx, 8 * static_cast<int64_t>(count)));
  for (int32_t k = 0; k < count; ++k) {
    const HostVarInfo* info = ctx->idInfos[k];
    int32_t length = info->length;
    if (length > kIdMaxLength) {
      hostMsgIssue(724, 194);
      zrcmerge(ctx, 4);
      length = kIdMaxLength;
    }
    ids->lengths[k] = length;
    // The widest variable sets the slot size for every character ID: lengths 8 and 20 give slots
    // at offsets 0 and 20.
    if (length > ids->width) ids->width = length;
    ids->names[k] = hostStrFormat(info->name, info->nameLength);
  }
  // The extra 8 bytes here, and the extra byte for chars, keep the request above zero when a kind
  // has no variables.
  ids->numeric = static_cast<double*>(zfitalloc(ctx, 8 * static_cast<int64_t>(ctx->nNumericIds) + 8));
  const int64_t charBytes = static_cast<int64_t>(ctx->nCharIds) * ids->width;
  ids->chars = static_cast<char*>(zfitalloc(ctx, charBytes + 1));
  std::memset(ids->chars, ' ', static_cast<size_t>(charBytes));

  int32_t numeric = 0, character = 0;
  for (int32_t k = 0; k < count; ++k) {
    if (ctx->idInfos[k]->type == kVarNumeric) {
      hostVarMapAdd(ids->map, ctx->idVars[k], 0, &ids->numeric[numeric++], 8, kConvRaw, 0, 0);
    } else {
      hostVarMapAdd(ids->map, ctx->idVars[k], 0, ids->chars + static_cast<int64_t>(character++) * ids->width,
                    ids->width, kConvRaw, 0, 0);
    }
  }
  hostVarMapEnd(ids->map);
}

// Positions count from 0 and must ascend: at position 5 with 3 consumed, two records are skipped
// and the third is decoded. A failed read leaves the previous values in the buffers.
void zplotidsread(ProcCtx*, PlotIds* ids, int32_t position) {
  HostDataView* v = ids->request.view;
  for (int64_t skip = position - ids->consumed; skip > 0; --skip) {
    ++ids->consumed;
    if (!readRecord(v, &ids->request)) return;
  }
  if (!readRecord(v, &ids->request)) return;
  ++ids->consumed;
  if ((ids->map->flags & kVarMapFast) && ids->map->decode) {
    ids->map->decode(ids->map);
  } else {
    hostRecDecode(ids->map, nullptr);
  }
}

// Clearing the pointer makes a second call do nothing.
void zplotidsend(ProcCtx*, PlotIds* ids) {
  if (ids->map) hostVarMapFree(ids->map);
  ids->map = nullptr;
}
