/*
 * Cuts a pass over rows into fixed slices, each with its own block of sums, so that no thread adds
 * into another's. A sliced least-squares pass sets up its blocks with zwlsslicesof, takes one per
 * slice with zwlsslice inside the body, and calls zwlsslicesmerge after zslicesrun returns, which
 * folds the blocks into the base system and frees them.
 */
#include "frame/host_services.h"
#include "mest/row_slices.h"

#include <cstring>

#include "data/parallel/par_team.h"
#include "frame/fit/fit.h"
#include "frame/passes/design_matrix.h"
#include "frame/proc_ctx.h"
#include "host/pool.h"
#include "numeric/packed_size.h"

int32_t zslicecount(const ProcCtx* ctx, const MFit* fit) {
  const DesignMatrix* m = ctx->designMatrix;
  const ParTeam& team = ctx->taskTeam;
  if (!m || !m->ready || fit->designRow != &zmdesignrow || team.threadCount == 0) return 0;
  // Multiplied as doubles because n p can pass the int32 range; a forced team skips the threshold.
  if (!team.force && static_cast<double>(fit->n) * fit->p < static_cast<double>(team.minWork)) return 0;
  return (fit->n + kSliceRows - 1) / kSliceRows;
}

void zslicesrun(ProcCtx* ctx, int32_t count, void (*body)(void* arg, int32_t k), void* arg) {
  if (ctx->taskTeam.threadCount >= 2) {
    ztaskrunclaimed(&ctx->taskTeam, count, body, arg);
    return;
  }
  for (int32_t k = 0; k < count; ++k) body(arg, k);
}

void* zslicesalloc(ProcCtx* ctx, int64_t bytes) { return zfitalloc(ctx, bytes); }
void zslicesfree(ProcCtx* ctx, void* block) { zpoolfree(ctx->fitPool, block); }

namespace {
constexpr int64_t kLineDoubles = 8;
}  // namespace

SliceLines zslicelines(ProcCtx* ctx, int64_t used, int32_t count) {
  SliceLines l{};
  l.stride = (used + kLineDoubles - 1) / kLineDoubles * kLineDoubles;
  l.block = static_cast<double*>(zfitalloc(ctx, 8 * (l.stride * count + kLineDoubles)));
  const auto at = reinterpret_cast<uintptr_t>(l.block);
  // Steps forward to the next 64-byte line within the 8 spare doubles: an address 2 doubles past a
  // line moves by 6, an aligned one by 8 % 8 = 0. The pool must get block back, not first.
  l.first = l.block + (kLineDoubles - at / 8 % kLineDoubles) % kLineDoubles;
  return l;
}

WlsSlices zwlsslicesof(ProcCtx* ctx, const WlsSystem& base, int32_t count) {
  WlsSlices s{};
  s.base = base;
  s.count = count;
  const SliceLines l = zslicelines(ctx, zwlsdoubles(base.p), count);
  s.block = l.block;
  s.first = l.first;
  s.stride = l.stride;
  return s;
}

WlsSystem zwlsslice(const WlsSlices& s, int32_t k) {
  // Only a and g become the slice's own; status, work and map still point at the base's, so a
  // slice's body may add rows but not sweep.
  WlsSystem sys = s.base;
  sys.a = s.first + s.stride * k;
  sys.g = sys.a + zpacksize(s.base.p + 1);
  zwlszero(sys);
  return sys;
}

void zwlsslicesmerge(ProcCtx* ctx, WlsSlices* s) {
  const int64_t tri = zpacksize(s->base.p + 1);
  const int32_t q = s->base.p + 1;
  for (int32_t k = 0; k < s->count; ++k) {
    const double* a = s->first + s->stride * k;
    for (int64_t e = 0; e < tri; ++e) s->base.a[e] += a[e];
    for (int32_t j = 0; j < q; ++j) s->base.g[j] += a[tri + j];
  }
  zpoolfree(ctx->fitPool, s->block);
  s->block = nullptr;
}
