// zstorequant: order statistics of values kept in a utility store, sorted
// by the host sort into a new store.
#include <cstring>

#include "data/trees/host_sort.h"
#include "frame/host_services.h"
#include "frame/lifecycle/lifecycle.h"
#include "frame/proc_ctx.h"
#include "frame/tables/quantiles.h"
#include "host/ctx.h"
#include "host/kernel.h"
#include "host/msg_ids.h"
#include "host/pool.h"
#include "host/sort.h"
#include "host/stores.h"

namespace {

// Index i counts doubles from 0, so value 3 is read at byte 24.
double readAt(HostStore* t, int64_t i) {
  double v = 0.0;
  hostStoreSeek(t, 8.0 * static_cast<double>(i));
  hostStoreRead(t, &v, 8);
  return v;
}

// Two positions are fetched by one 16-byte read from lo, which relies on hi being lo + 1: for lo =
// 1 and hi = 2 it covers bytes 8 to 23.
double statistic(HostStore* t, int32_t n, int32_t which) {
  const OrderPair pos = zquantpos(n, which);
  if (pos.lo == pos.hi) return readAt(t, pos.hi);
  double two[2] = {0.0, 0.0};
  hostStoreSeek(t, 8.0 * static_cast<double>(pos.lo));
  hostStoreRead(t, two, 16);
  return zquantmid(two[0], two[1]);
}

// Sorts the first n doubles of s into a new store and closes s, so the caller must use only the
// returned store afterwards.
HostStore* sortedCopy(ProcCtx* ctx, int32_t n, HostStore* s) {
  auto* key = static_cast<HostSortKeyDesc*>(zpoolalloc(gHostCtx->pools[0], sizeof(HostSortKeyDesc), kPoolZeroed));
  if (!key) {
    hostMsgNoMemory(sizeof(HostSortKeyDesc));
    // The next statements use key at once, so this relies on zprocabort not returning.
    zprocabort(ctx, 1016, 0);
  }
  // The key is the whole 8-byte record, sorted ascending, which makes a value's position its rank.
  key->keyOffset = 0;
  key->keyLength = 8;
  key->keyCount = 1;
  key->ascending = 1;
  hostStoreSeek(s, 0.0);
  HostStoreAttr attr{};
  attr.mode = kStoreModeRecords;
  HostStore* t = nullptr;
  if (hostStoreOpen(&attr, &t) != 0 || !t) {
    hostMsgIssue(724, msg724::kUtilityStoreFailed);
    zprocabort(ctx, 1008, 0);
  }
  hostStoreSeek(t, 0.0);

  HostSortCtl ctl;
  std::memset(&ctl, 0, sizeof ctl);
  // The control block holds this local's address, so it must outlive the zhostsort call.
  int64_t scratch = 0;
  ctl.w[kSortWFirst].p = reinterpret_cast<void*>(hostSortStdRoutine0());
  ctl.w[kSortWSecond].p = reinterpret_cast<void*>(hostSortStdRoutine1());
  ctl.w[kSortWInput].p = s;
  ctl.w[kSortWOutput].p = t;
  ctl.w[kSortWMode].half.lo = 1;
  ctl.w[kSortWKeyDesc].p = key;
  ctl.w[kSortWRecLength].half.lo = 8;
  ctl.w[kSortWRecCount].i = n;
  ctl.w[kSortWScratch].p = &scratch;
  ctl.w[kSortWRoutines].p = reinterpret_cast<void*>(hostSortStdRoutine22());
  ctl.w[kSortWRoutines + 1].p = reinterpret_cast<void*>(hostSortStdRoutine23());
  ctl.w[kSortWRoutines + 2].p = reinterpret_cast<void*>(hostSortStdRoutine24());
  ctl.w[kSortWPool].p = ctx->fitPool;
  const int32_t status = zhostsort(&ctl);
  if (status != 0) {
    hostMsgForCode(0, status);
    zprocabort(ctx, 1008, 0);
  }
  // Closed only now, because the sort reads its input from s.
  hostStoreClose(s, 0);
  zpoolfree(gHostCtx->pools[0], key);
  return t;
}

}  // namespace

void zstorequant(ProcCtx* ctx, int32_t quartiles, int32_t n, HostStore* s, double* out) {
  HostStore* t = sortedCopy(ctx, n, s);
  // Callers may pass ctx->quantStore itself as s; sortedCopy has closed that one, so the context
  // must take the new store before anyone uses it again.
  ctx->quantStore = t;
  // Only out[0] is written here, while the quartile case needs room for three values.
  if (!quartiles) {
    out[0] = statistic(t, n, 1);
    return;
  }
  for (int32_t which = 0; which < 3; ++which) out[which] = statistic(t, n, which);
}
