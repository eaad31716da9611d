/*
 * Splits row-wise work into tasks: zmcdrowteam picks a team or null, zmcdrows hands the body row
 * ranges, and the distance passes pack their arguments into a struct that the body reads back
 * through a void pointer.
 */
#include "mcd/row_passes.h"

#include "data/parallel/par_team.h"
#include "frame/method_blocks.h"
#include "frame/proc_ctx.h"
#include "mcd/kernels.h"
#include "mcd/mcd_run.h"
#include "mest/row_slices.h"

ParTeam* zmcdrowteam(const McdRun* run, int32_t n) {
  ParTeam* team = &run->ctx->taskTeam;
  // The product is formed in double, so a large n times p cannot overflow int32_t.
  if (team->threadCount < 2 || !zteamuse(team, static_cast<double>(n) * run->p)) return nullptr;
  return team;
}

void zmcdrows(ParTeam* team, int32_t n, void (*body)(void* arg, int32_t begin, int32_t end), void* arg) {
  if (team == nullptr || n <= kSliceRows) {
    body(arg, 0, n);
    return;
  }
  struct Slices {
    void (*body)(void*, int32_t, int32_t);
    void* arg;
    int32_t n;
  } s{body, arg, n};
  // Rounding up gives a partial last slice its own task: 2 * kSliceRows + 1 rows make 3.
  ztaskrun(team, (n + kSliceRows - 1) / kSliceRows, [](void* v, int32_t k) {
    const Slices* s = static_cast<const Slices*>(v);
    s->body(s->arg, zslicebegin(k), zsliceend(k, s->n));
  }, &s);
}

void zmcdmahalrows(ParTeam* team, int32_t n, int32_t p, const double* X, const double* t, const double* A,
                   double* out) {
  struct Arg {
    int32_t p;
    const double *X, *t, *A;
    double* out;
  } a{p, X, t, A, out};
  zmcdrows(team, n, [](void* v, int32_t begin, int32_t end) {
    const Arg* a = static_cast<const Arg*>(v);
    for (int32_t i = begin; i < end; ++i) a->out[i] = zmahalpk(a->p, a->X + static_cast<int64_t>(i) * a->p, a->t, a->A);
  }, &a);
}

void zmcdeigdistteam(ParTeam* team, McdBlock* b, int32_t n, const double* X) {
  // Set before the rows are dispatched, since every slice reads it from the shared block.
  b->keptComponents = zmcdkept(b);
  struct Arg {
    const McdBlock* b;
    const double* X;
  } a{b, X};
  zmcdrows(team, n, [](void* v, int32_t begin, int32_t end) {
    const Arg* a = static_cast<const Arg*>(v);
    zmcdeigdistrows(a->b, a->b->keptComponents, begin, end, a->X);
  }, &a);
}

// Sizes per-slice scratch, so it must match the split in zmcdrows; a serial pass starts at row 0
// and uses slice 0.
int32_t zmcdslices(int32_t n) { return n > kSliceRows ? (n + kSliceRows - 1) / kSliceRows : 1; }
int32_t zmcdslice(int32_t begin) { return begin / kSliceRows; }
