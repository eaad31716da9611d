// Stepping the input data view, directly or through the host's buffered
// record service.
#include "data/source/record_source.h"
#include "host/records.h"

namespace {
HostDataView* viewOf(DesignCtx* c) { return c->data != nullptr ? c->data->view : nullptr; }
}  // namespace

int32_t zdsrewind(DesignCtx* c) {
  HostDataView* v = viewOf(c);
  if (v == nullptr) return 0;
  return hostDsPosition(v, kDsPosGroupStart) != 0 ? 1 : 0;
}

// A failed read or the end flag ends the pass: the host completes the request
// (reporting a real read error) and no stale record is taken for a new one.
int32_t zviewnext(HostDataView* v) {
  if (v == nullptr) return 0;
  RecRequest req{};
  req.view = v;
  if (v->flags & kViewHostPath) {
    const int32_t status = hostRecNext(&req);
    if (status != 0) {
      hostRecComplete(&req, status, 1);
      return 0;
    }
    return v->hostPathRecord != nullptr ? 1 : 0;
  }
  req.code = kRecNext;
  req.flags = kRecCountObs;
  const int32_t status = v->methods->read(v, &req);
  v->lastStatus = status;
  if (status == 0 && !(v->flags & kViewEnd)) {
    ++v->obsCount;
    v->curRecord = req.record;
    return v->curRecord != nullptr ? 1 : 0;
  }
  hostRecComplete(&req, status, 1);
  return 0;
}

int32_t zdsnext(DesignCtx* c) { return zviewnext(viewOf(c)); }

int32_t zbufrewind(DesignCtx* c) {
  RecRequestBuf req{};
  req.base.view = viewOf(c);
  req.base.code = kRecRewind;
  hostBufRewind(&req.base);
  return 0;
}

int32_t zbufnext(DesignCtx* c) {
  RecRequestBuf req{};
  req.base.view = viewOf(c);
  req.base.code = kRecNext;
  return hostBufNext(&req.base) == 0 ? 1 : 0;
}
