// Cross products X'y and packed X'X over a team. Slot 0 adds into the caller's
// arrays; every other slot into its own accumulators, which the caller adds in
// afterwards, slots 1, 2, ... in order.
#include <cstring>

#include "data/parallel/par_team.h"
#include "data/parallel/split.h"
#include "data/threads/puddle.h"
#include "frame/host_services.h"
#include "host/kernel.h"
#include "host/pool.h"
#include "host/services.h"
#include "host/thread_pool.h"
#include "numeric/packed_size.h"

namespace {

double* accumAlloc(int64_t count) {
  const int64_t bytes = count * static_cast<int64_t>(sizeof(double));
  // The size is computed in 64 bits because zallocz takes a 32-bit one; anything larger goes
  // straight to the out-of-memory path.
  void* block = bytes <= INT32_MAX ? zallocz(gHostCtx->pools[1], static_cast<int32_t>(bytes)) : nullptr;
  if (block == nullptr) {
    hostMsgNoMemory(bytes);
    hostStepEnd(1016, 0);
  }
  return static_cast<double*>(block);
}

// Accumulators of a slot after slot 0: grown when p grows, zeroed otherwise.
void accumPrepare(SscpSlot* s, int32_t p) {
  const int64_t nxx = zpacksize(p);
  if (s->capacity < p) {
    if (s->xy != nullptr) zpoolfree(gHostCtx->pools[1], s->xy);
    if (s->xx != nullptr) zpoolfree(gHostCtx->pools[1], s->xx);
    // Cleared before the new requests, so that the slot does not point at freed blocks if one of
    // them fails.
    s->xy = nullptr;
    s->xx = nullptr;
    s->capacity = 0;
    s->xy = accumAlloc(p);
    s->xx = accumAlloc(nxx);
  } else {
    std::memset(s->xy, 0, sizeof(double) * static_cast<size_t>(p));
    std::memset(s->xx, 0, sizeof(double) * static_cast<size_t>(nxx));
  }
  // zsscpwork uses capacity as the row width, so it must equal this run's p even when the blocks
  // are larger. Going from p = 10 to 4 and back to 10 therefore allocates again.
  s->capacity = p;
}

}  // namespace

void zsscprun(ParTeam* team, int32_t rows, int32_t p, double* xy, const double* X, const double* y, double* xx) {
  SscpSlot* slots = static_cast<SscpSlot*>(team->slots);
  // Slices are kept while the row count repeats. Ten rows on four threads give 0-2, 2-4, 4-6 and
  // 6-10, ends exclusive.
  if (rows != team->splitSize) {
    zparsplit(team, rows, [&](int k, int32_t start, int32_t end) {
      slots[k].start = start;
      slots[k].end = end;
    });
  }
  const double t0 = hostTimerSeconds();
  for (int k = 0; k < team->threadCount; ++k) {
    SscpSlot* s = &slots[k];
    s->rows = X;
    s->y = y;
    // Slot 0 is pointed at the caller's arrays on each run and never goes through accumPrepare,
    // which would clear or free them. Sums already in those arrays are kept and added to.
    if (k == 0) {
      s->xy = xy;
      s->xx = xx;
      s->capacity = p;
    } else {
      accumPrepare(s, p);
    }
    // A worker may start at once, so the slot has to be complete by now.
    puddleEnque(team, s);
  }
  zpudlwt(team);
  team->elapsed += hostTimerSeconds() - t0;
}

void zsscpwork(HostPuddle*, void* item) {
  const SscpSlot* s = static_cast<const SscpSlot*>(item);
  const int32_t p = s->capacity;
  double* xy = s->xy;
  double* xx = s->xx;
  for (int32_t i = s->start; i < s->end; ++i) {
    const double* r = s->rows + static_cast<int64_t>(i) * p;
    const double yi = s->y[i];
    for (int32_t j = 0; j < p; ++j) {
      const double rj = r[j];
      xy[j] += yi * rj;
      // Row j of the packed triangle starts after the j(j+1)/2 entries of the rows above: row 2
      // starts at 3 and holds entries 3 to 5. Symmetry makes k > j unnecessary.
      double* xxj = xx + zpacksize(j);
      for (int32_t k = 0; k <= j; ++k) xxj[k] += rj * r[k];
    }
  }
}
