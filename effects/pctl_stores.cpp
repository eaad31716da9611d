// zpctlsetup: the values of the PERCENTILES spline variables of every usable
// observation, written to utility stores and sorted by the host sort.
#include <cmath>
#include <cstring>

#include "data/fetch/obs_fetch.h"
#include "data/trees/host_sort.h"
#include "effects/ce_pass.h"
#include "frame/host_services.h"
#include "host/callable.h"
#include "host/kernel.h"
#include "host/pool.h"
#include "host/sort.h"
#include "model/desc/model_desc_build.h"
#include "numeric/basic.h"

namespace {

constexpr int32_t kFailed = 1020;

// Takes the pointer by reference and clears it, so a repeated call does nothing.
void release(void*& block) {
  if (block != nullptr) zpoolfree(gHostCtx->pools[1], block);
  block = nullptr;
}

[[noreturn]] void fail(PctlStores* ps) {
  // The stores are closed first because zpctlclose finds them through the pointer arrays that are
  // freed next. The status in storeResult then selects the message before the step ends.
  zpctlclose(ps);
  for (void** b : {reinterpret_cast<void**>(&ps->valueStores), reinterpret_cast<void**>(&ps->sortedStores),
                   reinterpret_cast<void**>(&ps->storeVar), reinterpret_cast<void**>(&ps->varStore)})
    release(*b);
  hostMsgForCode(0, ps->storeResult);
  hostStepEnd(kFailed, 0);
}

// Our store and sort services return 0 or a positive status; any other
// than 0 is a failure.
void check(PctlStores* ps, int32_t status) {
  // The status is recorded before the test because fail takes no status of its own and reads it
  // from ps.
  ps->storeResult = status;
  if (status != 0) fail(ps);
}

}  // namespace

// Accepts a partly built set: null arrays and null entries are skipped, and each closed entry is
// cleared, so a second call closes nothing twice.
void zpctlclose(PctlStores* ps) {
  for (HostStore** a : {ps->valueStores, ps->sortedStores}) {
    for (int32_t k = 0; a != nullptr && k < ps->nStores; ++k) {
      if (a[k] != nullptr) hostStoreClose(a[k], 1);
      a[k] = nullptr;
    }
  }
}

void zpctlsetup(DesignCtx* c, PctlStores* ps) {
  ModelDesc* m = c->model;
  // With everything zero, the early returns below leave nStores at 0 and no arrays to release.
  std::memset(ps, 0, sizeof *ps);
  if (m->contCount == 0) return;
  ps->varStore = static_cast<int32_t*>(zdescalloc(4 * static_cast<int64_t>(m->contCount), true));
  for (int32_t x = 0; x < m->ceCount; ++x) {
    const ConstructedEffect& ce = m->ces[x];
    if (ce.type != kCeSpline || !ce.isPrimary || ce.spline->knotMethod != kKnotPercentiles) continue;
    // At first varStore is only a flag per variable, so a variable used by several effects is
    // still counted once.
    for (int32_t j = 0; j < ce.nInputs; ++j) ps->varStore[ce.contIdx[j]] = 1;
  }
  for (int32_t v = 0; v < m->contCount; ++v) ps->nStores += ps->varStore[v];
  if (ps->nStores == 0) {
    release(reinterpret_cast<void*&>(ps->varStore));
    return;
  }
  ps->storeVar = static_cast<int32_t*>(zdescalloc(4 * static_cast<int64_t>(ps->nStores), false));
  for (int32_t v = 0, k = 0; v < m->contCount; ++v) {
    if (!ps->varStore[v]) continue;
    // The flag is replaced by the store index. Flags 0, 1, 0, 1 become store 0 for variable 1 and
    // store 1 for variable 3, and storeVar holds 1, 3. Variables without a store keep 0, which is
    // also a valid index, so varStore may be read only for percentile variables.
    ps->varStore[v] = k;
    ps->storeVar[k++] = v;
  }
  ps->valueStores = static_cast<HostStore**>(zdescalloc(8 * static_cast<int64_t>(ps->nStores), true));
  ps->sortedStores = static_cast<HostStore**>(zdescalloc(8 * static_cast<int64_t>(ps->nStores), true));
  HostStoreAttr attr{};
  attr.mode = kStoreModeRecords;
  for (int32_t k = 0; k < ps->nStores; ++k) {
    check(ps, hostStoreOpen(&attr, &ps->valueStores[k]));
    check(ps, hostStoreOpen(&attr, &ps->sortedStores[k]));
  }
  const bool withFreq = c->freqVar != nullptr;
  auto* y = static_cast<double*>(zdescalloc(8 * static_cast<int64_t>(c->respCount > 0 ? c->respCount : 1), false));
  double n = 0, F = 0;
  hostEntryFn<RecRewindFn>(c->src.rewind)(c);
  while (hostEntryFn<RecNextFn>(c->src.next)(c)) {
    double w = 1.0, f = 1.0;
    if (zobsfetch(c, y, c->weights != nullptr ? &w : nullptr, withFreq ? &f : nullptr) != 0) continue;
    if (c->weights != nullptr && (zismiss(w) || w <= 0)) continue;
    if (withFreq) {
      // Frequencies count in whole units: 2.7 is taken as 2, and 0.5 leaves the observation out.
      if (zismiss(f) || std::floor(f) <= 0) continue;
      f = std::floor(f);
      F += f;
    }
    n += 1;
    for (int32_t k = 0; k < ps->nStores; ++k) {
      // Each record is the value, followed by the frequency if there is one. zpctlknot reads the
      // sorted stores in this same layout, 8 or 16 bytes per record.
      check(ps, hostStoreWrite(ps->valueStores[k], &c->curValues[ps->storeVar[k]], 8));
      if (withFreq) check(ps, hostStoreWrite(ps->valueStores[k], &f, 8));
    }
  }
  ps->nObs = n;
  // Without a frequency variable this stays 0, and the knot code takes a nonzero sum as the sign
  // that the records carry frequencies.
  ps->sumFreqs = F;
  zpoolfree(gHostCtx->pools[1], y);
  // One key: the value, the first 8 bytes of each record, ascending.
  HostSortKeyDesc key{0, 8, 1, 1};
  int64_t scratch = 0;
  for (int32_t k = 0; k < ps->nStores; ++k) {
    HostSortCtl ctl;
    std::memset(&ctl, 0, sizeof ctl);
    ctl.w[kSortWFirst].p = reinterpret_cast<void*>(hostSortStdRoutine0());
    ctl.w[kSortWSecond].p = reinterpret_cast<void*>(hostSortStdRoutine1());
    ctl.w[kSortWInput].p = ps->valueStores[k];
    ctl.w[kSortWOutput].p = ps->sortedStores[k];
    ctl.w[kSortWMode].half.lo = 1;
    ctl.w[kSortWKeyDesc].p = &key;
    // The record length must match what was written above, or the sort would split the records at
    // the wrong places.
    ctl.w[kSortWRecLength].half.lo = withFreq ? 16 : 8;
    ctl.w[kSortWRecCount].i = static_cast<int64_t>(n);
    ctl.w[kSortWScratch].p = &scratch;
    ctl.w[kSortWRoutines].p = reinterpret_cast<void*>(hostSortStdRoutine22());
    ctl.w[kSortWRoutines + 1].p = reinterpret_cast<void*>(hostSortStdRoutine23());
    ctl.w[kSortWRoutines + 2].p = reinterpret_cast<void*>(hostSortStdRoutine24());
    ctl.w[kSortWPool].p = gHostCtx->pools[1];
    // Writing left the value store at its end, so it is rewound for the sort to read from the
    // first record.
    hostStoreRewind(ps->valueStores[k], 0);
    hostStoreRewind(ps->sortedStores[k], 0);
    check(ps, zhostsort(&ctl));
  }
}
