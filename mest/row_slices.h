// Passes over the dense design matrix in fixed slices of rows. With threads
// on and enough work, a pass's sums are taken per slice and merged in slice
// order, so the result depends on the slice size alone, never on the thread
// count; the slices run on the task team when it has threads. With threads
// off, or below the work threshold, the passes run serially as one sum.
#pragma once
#include <cstdint>

#include "frame/proc_ctx.h"
#include "mest/m_fit.h"
#include "mest/m_rows.h"
#include "mest/wls_step.h"

inline constexpr int32_t kSliceRows = 4096;

// The slices of the fit's rows, or 0 when the pass runs serially (the rows
// not from the matrix, threads off, or n p below the team's threshold).
int32_t zslicecount(const ProcCtx* ctx, const MFit* fit);
inline int32_t zslicebegin(int32_t k) { return k * kSliceRows; }
inline int32_t zsliceend(int32_t k, int32_t n) { return (k + 1) * kSliceRows < n ? (k + 1) * kSliceRows : n; }

// Runs body(arg, k) for slices k = 0..count-1, on the team when it has two
// threads or more (each thread taking the next slice as it is free), else in
// order on this thread.
void zslicesrun(ProcCtx* ctx, int32_t count, void (*body)(void* arg, int32_t k), void* arg);

// The sums of a pass that keeps none.
struct NoSums {
  NoSums& operator+=(const NoSums&) { return *this; }
};

// One sum of a pass.
struct OneSum {
  double v;
  OneSum& operator+=(const OneSum& o) {
    v += o.v;
    return *this;
  }
};
// Two sums of a pass.
struct TwoSums {
  double a, b;
  TwoSums& operator+=(const TwoSums& o) {
    a += o.a;
    b += o.b;
    return *this;
  }
};

// Zeroed per-slice sums from the fit pool, and their release.
void* zslicesalloc(ProcCtx* ctx, int64_t bytes);
void zslicesfree(ProcCtx* ctx, void* block);
template <class S>
S* zslicesums(ProcCtx* ctx, int32_t slices) {
  return static_cast<S*>(zslicesalloc(ctx, static_cast<int64_t>(sizeof(S)) * slices));
}

// Per-slice blocks of `used` doubles from the fit pool, each starting on a
// cache line of its own, so that threads adding rows to neighbouring slices
// do not write the same line; block is what to free.
struct SliceLines {
  double* block;
  double* first;   // slice 0's block
  int64_t stride;  // doubles per slice, whole cache lines
};
SliceLines zslicelines(ProcCtx* ctx, int64_t used, int32_t count);

// Per-slice weighted least-squares systems (the crossproducts and right-hand
// side only) for a sliced pass, from the fit pool. Each slice's system starts
// on a cache line of its own, so that threads adding rows to neighbouring
// slices do not write the same line.
struct WlsSlices {
  double* block;  // as allocated
  double* first;  // slice 0's system
  int32_t count;
  int64_t stride;  // doubles per slice, whole cache lines
  WlsSystem base;
};
WlsSlices zwlsslicesof(ProcCtx* ctx, const WlsSystem& base, int32_t count);
// Slice k's system, zeroed.
WlsSystem zwlsslice(const WlsSlices& s, int32_t k);
// base.a and base.g += every slice's, in slice order; the block is freed.
void zwlsslicesmerge(ProcCtx* ctx, WlsSlices* s);

// One pass over observations 0..n-1 that reads no design rows: row(sums, i)
// for every i. Serially (slices 0) into *total in row order; sliced, each
// slice adds to its own zeroed sums, merged into *total in slice order.
template <class S, class Row>
void zslicepass(ProcCtx* ctx, int32_t slices, int32_t n, S* total, Row row) {
  if (slices == 0) {
    for (int32_t i = 0; i < n; ++i) row(total, i);
    return;
  }
  struct Arg {
    int32_t n;
    S* parts;
    Row* row;
  };
  Arg a{n, zslicesums<S>(ctx, slices), &row};
  zslicesrun(ctx, slices, [](void* v, int32_t k) {
    Arg* a = static_cast<Arg*>(v);
    // As in zrowpass: the sums build up here and are stored once.
    S s = a->parts[k];
    for (int32_t i = zslicebegin(k), end = zsliceend(k, a->n); i < end; ++i) (*a->row)(&s, i);
    a->parts[k] = s;
  }, &a);
  for (int32_t k = 0; k < slices; ++k) *total += a.parts[k];
  zslicesfree(ctx, a.parts);
}

// One pass over the fit's standardised rows: row(sys, sums, i, x, obs) for
// every observation i with its design row x. Serially the rows come through
// MRows and add to *total and *sys directly; sliced, each slice adds to its
// own zeroed sums and system, merged into *total (S::operator+=) and *sys in
// slice order. sys may be null for a pass that fills no system.
template <class S, class Row>
void zrowpass(ProcCtx* ctx, const MFit* fit, const WlsSystem* sys, S* total, Row row) {
  const int32_t slices = zslicecount(ctx, fit);
  if (slices == 0) {
    const WlsSystem none{};
    MRows rows;
    MObs o;
    zmrowsbegin(&rows, ctx, fit, kRowsStandardised);
    for (int32_t i = 0; i < fit->n; ++i) {
      zmrowsnext(&rows, &o);
      row(sys ? *sys : none, total, i, static_cast<const double*>(ctx->designRow), o);
    }
    return;
  }
  struct Arg {
    ProcCtx* ctx;
    int32_t n;
    WlsSlices systems;
    S* parts;
    Row* row;
  };
  Arg a{ctx, fit->n, sys ? zwlsslicesof(ctx, *sys, slices) : WlsSlices{}, zslicesums<S>(ctx, slices), &row};
  zslicesrun(ctx, slices, [](void* v, int32_t k) {
    Arg* a = static_cast<Arg*>(v);
    const WlsSystem none{};
    const WlsSystem sys = a->systems.block ? zwlsslice(a->systems, k) : none;
    // The slice's sums build up here, from its zeroed slot, and are stored
    // once: the slots of neighbouring slices share cache lines.
    S s = a->parts[k];
    MObs o;
    for (int32_t i = zslicebegin(k), end = zsliceend(k, a->n); i < end; ++i) {
      zmmatrixobs(a->ctx->designMatrix, i, &o);
      (*a->row)(sys, &s, i, zmmatrixrow(a->ctx->designMatrix, i), o);
    }
    a->parts[k] = s;
  }, &a);
  if (sys) zwlsslicesmerge(ctx, &a.systems);
  for (int32_t k = 0; k < slices; ++k) *total += a.parts[k];
  zslicesfree(ctx, a.parts);
}
