// zmedian: quartiles and medians by Hoare's FIND, in place; zmedianteam:
// the median with the counting passes on the task team.
#include "frame/host_services.h"
#include "frame/tables/quantiles.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "data/parallel/par_team.h"
#include "frame/fit/fit.h"
#include "frame/proc_ctx.h"
#include "host/pool.h"
#include "model/model_desc.h"

OrderPair zquantpos(int32_t n, int32_t which) {
  if (n <= 1) return {0, 0};
  const int64_t h = n / 2, q = h / 2, h2 = h + n % 2;
  switch (which) {
    case 0: return h % 2 ? OrderPair{q, q} : OrderPair{q - 1, q};
    case 1: return n % 2 ? OrderPair{h, h} : OrderPair{h - 1, h};
    default: return h % 2 ? OrderPair{h2 + q, h2 + q} : OrderPair{h2 + q - 1, h2 + q};
  }
}

namespace {

// After the call x[k] is the k-th order statistic, nothing before it is
// greater and nothing after it smaller.
void find(double* x, int64_t n, int64_t k) {
  int64_t l = 0, r = n - 1;
  while (l < r) {
    const double v = x[k];
    int64_t i = l, j = r;
    do {
      while (x[i] < v) ++i;
      while (v < x[j]) --j;
      if (i <= j) {
        const double t = x[i];
        x[i] = x[j];
        x[j] = t;
        ++i;
        --j;
      }
    } while (i <= j);
    if (j < k) l = i;
    if (k < i) r = j;
  }
}

double selected(double* x, int32_t n, int64_t k) {
  find(x, n, k);
  return x[k];
}

// Each selection runs over the whole array and is read right after it.
double statistic(double* x, int32_t n, int32_t which) {
  const OrderPair pos = zquantpos(n, which);
  if (pos.lo == pos.hi) return selected(x, n, pos.hi);
  const double a = selected(x, n, pos.lo);
  const double b = selected(x, n, pos.hi);
  return zquantmid(a, b);
}

}  // namespace

void zmedian(int32_t, int32_t quartiles, int32_t n, double* x, double* out) {
  if (n <= 0) return;
  if (!quartiles) {
    out[0] = statistic(x, n, 1);
    return;
  }
  for (int32_t which = 0; which < 3; ++which) out[which] = statistic(x, n, which);
}

namespace {

// Sample values taken evenly through the array; the median's bracket is
// kMargin sample ranks either side of the sample's own median (about 4
// standard deviations of the rank in a random sample).
constexpr int32_t kSample = 2048;
constexpr int32_t kMargin = 96;
constexpr int64_t kChunk = 65536;  // values a task counts or gathers

struct Bracket {
  const double* x;
  int64_t n;
  double lo, hi;
  int64_t* below;   // per chunk: values < lo
  int64_t* inside;  // per chunk: values in [lo, hi]; then the gather offsets
  int32_t* odd;     // per chunk: a NaN or a negative zero seen
  double* out;
};

void countChunk(void* v, int32_t c) {
  Bracket* b = static_cast<Bracket*>(v);
  const int64_t first = c * kChunk, end = std::min(b->n, first + kChunk);
  int64_t below = 0, inside = 0;
  bool odd = false;
  for (int64_t i = first; i < end; ++i) {
    const double x = b->x[i];
    below += x < b->lo;
    inside += (x >= b->lo) & (x <= b->hi);
    odd |= x != x || (x == 0.0 && std::signbit(x));
  }
  b->below[c] = below;
  b->inside[c] = inside;
  b->odd[c] = odd;
}

void gatherChunk(void* v, int32_t c) {
  Bracket* b = static_cast<Bracket*>(v);
  const int64_t first = c * kChunk, end = std::min(b->n, first + kChunk);
  double* out = b->out + b->inside[c];
  for (int64_t i = first; i < end; ++i) {
    const double x = b->x[i];
    if (x >= b->lo && x <= b->hi) *out++ = x;
  }
}

// The median from the values in the bracket, or false when they do not hold
// it (or a NaN or negative zero makes the answer depend on order, or the
// bracket is too full of ties to gather).
bool bracketed(ProcCtx* ctx, int32_t n, const double* x, double* median) {
  ParTeam* team = &ctx->taskTeam;
  auto* sample = static_cast<double*>(zfitalloc(ctx, 8 * kSample));
  bool nan = false;
  for (int32_t j = 0; j < kSample; ++j) {
    sample[j] = x[static_cast<int64_t>(j) * n / kSample];
    nan |= sample[j] != sample[j];
  }
  const OrderPair pos = zquantpos(n, 1);
  Bracket b{x, n, 0.0, 0.0, nullptr, nullptr, nullptr, nullptr};
  if (!nan) {
    std::sort(sample, sample + kSample);
    const int64_t r = pos.lo * kSample / n;
    constexpr double kInf = std::numeric_limits<double>::infinity();
    b.lo = r - kMargin < 0 ? -kInf : sample[r - kMargin];
    b.hi = r + kMargin + 1 >= kSample ? kInf : sample[r + kMargin + 1];
  }
  zpoolfree(ctx->fitPool, sample);
  if (nan) return false;

  const auto chunks = static_cast<int32_t>((n + kChunk - 1) / kChunk);
  auto* counts = static_cast<int64_t*>(zfitalloc(ctx, 8 * 2 * static_cast<int64_t>(chunks)));
  auto* odd = static_cast<int32_t*>(zfitalloc(ctx, 4 * static_cast<int64_t>(chunks)));
  b.below = counts;
  b.inside = counts + chunks;
  b.odd = odd;
  ztaskrun(team, chunks, &countChunk, &b);
  int64_t below = 0, inside = 0;
  bool usable = true;
  for (int32_t c = 0; c < chunks; ++c) {
    const int64_t k = b.inside[c];
    b.inside[c] = inside;
    below += b.below[c];
    inside += k;
    usable &= odd[c] == 0;
  }
  usable &= below <= pos.lo && pos.hi < below + inside && inside <= n / 4;
  if (usable) b.out = static_cast<double*>(zfittry(ctx, 8 * inside));
  if (b.out) {
    ztaskrun(team, chunks, &gatherChunk, &b);
    const int64_t k = pos.lo - below;
    find(b.out, inside, k);
    const double a = b.out[k];
    *median = a;
    if (pos.hi != pos.lo) {
      // The next order statistic is the least of those above position k.
      double next = b.out[k + 1];
      for (int64_t i = k + 2; i < inside; ++i) next = std::min(next, b.out[i]);
      *median = zquantmid(a, next);
    }
    zpoolfree(ctx->fitPool, b.out);
  }
  zpoolfree(ctx->fitPool, odd);
  zpoolfree(ctx->fitPool, counts);
  return b.out != nullptr;
}

}  // namespace

double zmedianteam(ProcCtx* ctx, int32_t n, double* x) {
  double m = 0.0;
  // The work rule of the fit's passes: n times the design columns.
  const double work = static_cast<double>(n) * ctx->designCtx->model->colCount;
  if (n >= 4 * kSample && ctx->taskTeam.threadCount >= 2 && zteamuse(&ctx->taskTeam, work) && bracketed(ctx, n, x, &m))
    return m;
  zmedian(1, 0, n, x, &m);
  return m;
}
