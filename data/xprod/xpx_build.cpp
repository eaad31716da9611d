// The build of the raw crossproducts (kind 0): one pass over the records,
// each usable observation added with its weight by the row routine that fits
// the model.
#include "data/levels/levels.h"
#include "data/xprod/xpx.h"
#include "frame/host_services.h"
#include "frame/pool_need.h"
#include "host/callable.h"
#include "host/kernel.h"
#include "host/msg_ids.h"
#include "host/pool.h"
#include "numeric/packed_size.h"

namespace {

constexpr int32_t kTooLargeMsg = msg172::kCodingTooLarge;
// 0.98 x 2147483647: the packed matrix may take at most this many bytes.
constexpr double kLargestBytes = 2104533974.06;

using UsableFn = int32_t(DesignCtx* c, double* dest);

}  // namespace

// A column map gives each kept column its position; positions count from 0,
// so the matrix has one column more than the largest.
int32_t zxpxcols(const DesignCtx* c) {
  const ModelDesc* m = c->model;
  if (c->xpx.colMap == nullptr) return m->colCount;
  int32_t largest = -1;
  for (int32_t i = 0; i < m->colCount; ++i)
    if (c->xpx.colMap[i] > largest) largest = c->xpx.colMap[i];
  return largest + 1;
}


void zxpxsizecheck(int32_t q) {
  if (4.0 * q * (q + 1.0) > kLargestBytes) {
    hostMsgIssue(172, kTooLargeMsg, {msgInt(q)});
    hostStepEnd(1012, 0);
  }
}

double* zxpxbuild(DesignCtx* c) {
  XpxBlock* b = &c->xpx;
  ModelDesc* m = c->model;
  const int32_t q = zxpxcols(c) + b->respCount;
  zxpxsizecheck(q);
  auto* a = static_cast<double*>(zxpxalloc(c, 8 * zpacksize(q), true));

  XpxRowFn* rowFn = &zxpxrow;
  double* dense = nullptr;
  if ((m->flags4 & kMdFullRank) || m->ceCount > 0) {
    rowFn = &zxpxrowdense;
    const int64_t n = static_cast<int64_t>(m->colCount) + b->respCount + q;
    dense = static_cast<double*>(zpoolneedornull(nullptr, gHostCtx->pools[0], 8 * n, kPoolPlain));
  } else if (b->colMap != nullptr) {
    rowFn = &zxpxrowsel;
  }

  b->rowsUsed = 0;
  hostEntryFn<RecRewindFn>(c->src.rewind)(c);
  while (hostEntryFn<RecNextFn>(c->src.next)(c)) {
    double w = 1.0;  // stays 1 without a weight variable
    if (!hostEntryFn<UsableFn>(b->usableW)(c, &w)) continue;
    if (w <= b->weightThreshold) w = 0.0;
    if (hostEntryFn<UsableFn>(b->usable)(c, b->respBuf)) rowFn(c, b, m, dense, a, w);
  }
  if (dense != nullptr) zpoolfree(gHostCtx->pools[0], dense);
  return a;
}
