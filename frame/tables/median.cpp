// zmedian: quartiles and medians in place, by Hoare's FIND within brackets
// of a sample for large arrays; zmedianteam: the median with the brackets'
// passes on the task team.
#include "frame/host_services.h"
#include "frame/tables/quantiles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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

void zfind(double* x, int64_t n, int64_t k) {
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

namespace {

double selected(double* x, int32_t n, int64_t k) {
  zfind(x, n, k);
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

// Large arrays: sample values taken evenly through the array give each pair
// of order statistics a bracket, kMargin sample ranks either side of the
// pair's rank in the sample (about 4 standard deviations of the rank in a
// random sample). One pass counts the values below and inside each bracket,
// one moves the values inside to the front, and FIND runs there alone.
constexpr int32_t kSample = 8192;
constexpr int32_t kMargin = 192;
constexpr int32_t kMinBracketed = 4 * kSample;
constexpr int64_t kChunk = 65536;  // values a task of the team counts or moves
constexpr int32_t kMaxPairs = 3;

struct Tally {
  int64_t below[kMaxPairs];   // values < lo
  int64_t inside[kMaxPairs];  // values in [lo, hi]
  bool odd;                   // a NaN, a negative zero or an infinity seen
};

struct Brackets {
  double* x;
  int64_t n;
  int64_t slice;  // values a task takes
  int32_t m;
  double lo[kMaxPairs], hi[kMaxPairs];
  Tally* tally;  // per slice
};

int32_t sliceCount(const Brackets& b) { return static_cast<int32_t>((b.n + b.slice - 1) / b.slice); }

// Two doubles at a time (SSE2 on x86-64): each comparison gives a lane
// of all ones (-1) or zeros, so subtracting it counts.
using Lanes = double __attribute__((vector_size(16)));
using Counts = int64_t __attribute__((vector_size(16)));

template <int32_t M>
void countSlice(void* v, int32_t c) {
  Brackets* b = static_cast<Brackets*>(v);
  const int64_t first = c * b->slice, end = std::min(b->n, first + b->slice);
  const double* x = b->x;
  Lanes lo[M], hi[M];
  // Values in [lo, hi]: those up to hi less those below lo.
  Counts below[M] = {}, upTo[M] = {}, notFinite = {}, zeroBits = {};
  for (int32_t j = 0; j < M; ++j) lo[j] = Lanes{b->lo[j], b->lo[j]}, hi[j] = Lanes{b->hi[j], b->hi[j]};
  constexpr double kMax = std::numeric_limits<double>::max();
  const Lanes max{kMax, kMax};
  const Counts negativeZero{INT64_MIN, INT64_MIN};
  int64_t i = first;
  for (; i + 2 <= end; i += 2) {
    Lanes v;
    std::memcpy(&v, x + i, sizeof v);
    Counts bits;
    std::memcpy(&bits, &v, sizeof bits);
    // NaN and infinities fail |v| <= max; a zero's bits keep the sign of a
    // negative one.
    const Counts magnitude = bits & ~negativeZero;
    Lanes a;
    std::memcpy(&a, &magnitude, sizeof a);
    notFinite |= ~(a <= max);
    zeroBits |= bits & (v == Lanes{0.0, 0.0});
    for (int32_t j = 0; j < M; ++j) {
      below[j] -= v < lo[j];
      upTo[j] -= v <= hi[j];
    }
  }
  Tally& t = b->tally[c];
  t = Tally{};
  for (int32_t j = 0; j < M; ++j) t.below[j] = below[j][0] + below[j][1], t.inside[j] = upTo[j][0] + upTo[j][1] - t.below[j];
  t.odd = (notFinite[0] | notFinite[1]) != 0 || ((zeroBits[0] | zeroBits[1]) & INT64_MIN) != 0;
  for (; i < end; ++i) {
    const double value = x[i];
    t.odd |= !(std::fabs(value) <= kMax) || (value == 0.0 && std::signbit(value));
    for (int32_t j = 0; j < M; ++j) {
      t.below[j] += value < b->lo[j];
      t.inside[j] += value >= b->lo[j] && value <= b->hi[j];
    }
  }
}

// Swaps the values in some bracket to the front of the slice. They are few:
// two values are tested at once, and the branch on the pair is mostly
// foreseen.
template <int32_t M>
void compactSlice(void* v, int32_t c) {
  Brackets* b = static_cast<Brackets*>(v);
  const int64_t first = c * b->slice, end = std::min(b->n, first + b->slice);
  double* x = b->x;
  Lanes lo[M], hi[M];
  for (int32_t j = 0; j < M; ++j) lo[j] = Lanes{b->lo[j], b->lo[j]}, hi[j] = Lanes{b->hi[j], b->hi[j]};
  int64_t w = first;
  const auto keep = [&](int64_t i) {
    const double value = x[i];
    x[i] = x[w];
    x[w++] = value;
  };
  int64_t i = first;
  for (; i + 2 <= end; i += 2) {
    Lanes pair;
    std::memcpy(&pair, x + i, sizeof pair);
    // In a bracket: up to hi and not below lo, which implies up to hi.
    Counts in = {};
    for (int32_t j = 0; j < M; ++j) in |= (pair <= hi[j]) ^ (pair < lo[j]);
    if ((in[0] | in[1]) == 0) continue;
    if (in[0]) keep(i);
    if (in[1]) keep(i + 1);
  }
  for (; i < end; ++i) {
    bool in = false;
    for (int32_t j = 0; j < M; ++j) in |= x[i] >= b->lo[j] && x[i] <= b->hi[j];
    if (in) keep(i);
  }
}

// The passes for m brackets.
constexpr TaskFn* kCount[] = {nullptr, &countSlice<1>, &countSlice<2>, &countSlice<3>};
constexpr TaskFn* kCompact[] = {nullptr, &compactSlice<1>, &compactSlice<2>, &compactSlice<3>};

void runSlices(ParTeam* team, Brackets* b, TaskFn* fn) {
  const int32_t slices = sliceCount(*b);
  if (team) {
    ztaskrun(team, slices, fn, b);
    return;
  }
  for (int32_t c = 0; c < slices; ++c) fn(b, c);
}

enum class Outcome { kDone, kOdd, kMissed, kOverlap };

// The pairs' statistics (positions ascending) through their brackets. x is
// left as it came unless kDone: with kOdd the answer may depend on FIND's
// order, with kMissed some pair lies outside its bracket, with kOverlap two
// brackets share values (each pair then needs its own pass).
Outcome bracketed(ParTeam* team, Tally* tallies, int32_t n, double* x, const OrderPair* pos, int32_t m, double* out) {
  double sample[kSample];
  for (int32_t j = 0; j < kSample; ++j) {
    sample[j] = x[static_cast<int64_t>(j) * n / kSample];
    if (sample[j] != sample[j]) return Outcome::kOdd;
  }
  std::sort(sample, sample + kSample);
  Brackets b{x, n, team ? kChunk : n, m, {}, {}, tallies};
  constexpr double kInf = std::numeric_limits<double>::infinity();
  for (int32_t j = 0; j < m; ++j) {
    const int64_t r = pos[j].lo * kSample / n;
    b.lo[j] = r - kMargin < 0 ? -kInf : sample[r - kMargin];
    b.hi[j] = r + kMargin + 1 >= kSample ? kInf : sample[r + kMargin + 1];
  }
  runSlices(team, &b, kCount[m]);

  const int32_t slices = sliceCount(b);
  Tally all{};
  for (int32_t c = 0; c < slices; ++c) {
    all.odd |= tallies[c].odd;
    for (int32_t j = 0; j < m; ++j) {
      all.below[j] += tallies[c].below[j];
      all.inside[j] += tallies[c].inside[j];
    }
  }
  if (all.odd) return Outcome::kOdd;
  for (int32_t j = 0; j < m; ++j)
    if (all.below[j] > pos[j].lo || pos[j].hi >= all.below[j] + all.inside[j]) return Outcome::kMissed;
  for (int32_t j = 1; j < m; ++j)
    if (!(b.hi[j - 1] < b.lo[j])) return Outcome::kOverlap;

  runSlices(team, &b, kCompact[m]);
  // The slices' fronts moved together. A slice's front moves only towards
  // the start, so swapping forward keeps every value.
  int64_t front = 0;
  for (int32_t c = 0; c < slices; ++c) {
    int64_t kept = 0;
    for (int32_t j = 0; j < m; ++j) kept += tallies[c].inside[j];
    const int64_t first = c * b.slice;
    if (front != first)
      for (int64_t i = 0; i < kept; ++i) std::swap(x[front + i], x[first + i]);
    front += kept;
  }
  // The brackets ascend without sharing values: each one's values to the
  // front of what the brackets below left.
  int64_t offset[kMaxPairs] = {0};
  for (int32_t j = 0; j + 1 < m; ++j) {
    int64_t w = offset[j];
    const double hi = b.hi[j];
    for (int64_t i = w; i < front; ++i) {
      const double value = x[i], first = x[w];
      const bool in = value <= hi;
      x[i] = in ? first : value;
      x[w] = in ? value : first;
      w += in;
    }
    offset[j + 1] = w;
  }
  for (int32_t j = 0; j < m; ++j) {
    double* part = x + offset[j];
    const int64_t size = all.inside[j], k = pos[j].lo - all.below[j];
    zfind(part, size, k);
    const double a = part[k];
    out[j] = a;
    if (pos[j].hi != pos[j].lo) {
      // The next order statistic is the least of those above position k.
      double next = part[k + 1];
      for (int64_t i = k + 2; i < size; ++i) next = std::min(next, part[i]);
      out[j] = zquantmid(a, next);
    }
  }
  return Outcome::kDone;
}

// Statistics `which` (0 Q1, 1 median, 2 Q3) of `count` in ascending order;
// tallies holds a slice count's records for the team, one without it.
void statistics(ParTeam* team, Tally* tallies, int32_t n, double* x, const int32_t* which, int32_t count, double* out) {
  OrderPair pos[kMaxPairs];
  for (int32_t j = 0; j < count; ++j) pos[j] = zquantpos(n, which[j]);
  Outcome got = n >= kMinBracketed ? bracketed(team, tallies, n, x, pos, count, out) : Outcome::kOdd;
  if (got == Outcome::kOverlap) {
    for (int32_t j = 0; j < count; ++j)
      if (bracketed(team, tallies, n, x, pos + j, 1, out + j) != Outcome::kDone) out[j] = statistic(x, n, which[j]);
    return;
  }
  if (got != Outcome::kDone)
    for (int32_t j = 0; j < count; ++j) out[j] = statistic(x, n, which[j]);
}

}  // namespace

void zmedian(int32_t, int32_t quartiles, int32_t n, double* x, double* out) {
  if (n <= 0) return;
  static constexpr int32_t kQuartiles[] = {0, 1, 2}, kMedian[] = {1};
  Tally tally;
  statistics(nullptr, &tally, n, x, quartiles ? kQuartiles : kMedian, quartiles ? 3 : 1, out);
}

double zmedianteam(ProcCtx* ctx, int32_t n, double* x) {
  double m = 0.0;
  // The work rule of the fit's passes: n times the design columns.
  const double work = static_cast<double>(n) * ctx->designCtx->model->colCount;
  if (n >= kMinBracketed && ctx->taskTeam.threadCount >= 2 && zteamuse(&ctx->taskTeam, work)) {
    const int64_t slices = (n + kChunk - 1) / kChunk;
    auto* tallies = static_cast<Tally*>(zfitalloc(ctx, static_cast<int64_t>(sizeof(Tally)) * slices));
    static constexpr int32_t kMedian[] = {1};
    statistics(&ctx->taskTeam, tallies, n, x, kMedian, 1, &m);
    zpoolfree(ctx->fitPool, tallies);
    return m;
  }
  zmedian(1, 0, n, x, &m);
  return m;
}
