// The intercept adjustment of the final stage of the LTS start: the
// intercept moves to the univariate LTS location of the residuals, found
// over all sorted residuals or, when many lie outside the coverage, over a
// window around the current coverage that moves while its best run lies on
// its edge.
#include <cstring>

#include "frame/proc_ctx.h"
#include "lts/toolkit.h"
#include "smm/mm_lts.h"

namespace {

// The univariate LTS of count values from rs + from; start within them.
double univariate(LtsStart* s, const double* values, int32_t count, int32_t* start) {
  double scale = 0.0;
  zltsuniv(s->b, s->factor, values, s->loc, &scale, s->h, count, start, &s->ctx->winTeam);
  return s->loc[0];
}

// The start of the current coverage in the sorted residuals: the position
// of the smallest of the h residuals of smallest magnitude.
int32_t coverageStart(LtsStart* s, const double* rs, int32_t n) {
  double* a = s->absResid;
  for (int32_t j = 0; j < n; ++j) a[j] = rs[j] < 0 ? -rs[j] : rs[j];
  zselect(s->h, n, a, s->idx);
  double* v = s->window;
  for (int32_t t = 0; t < s->h; ++t) v[t] = rs[s->idx[t]];
  zselect(1, s->h, v, s->rowsSel);
  return s->idx[s->rowsSel[0]];
}

double windowed(LtsStart* s, const double* rs, int32_t n, int32_t pos) {
  int32_t a = 100, b = 200;
  bool leftward = false, rightward = false;
  double u = 0.0;
  for (;;) {
    const int32_t from = pos - a - 1, count = s->h + b;
    std::memcpy(s->window, rs + from, sizeof(double) * count);
    int32_t start = 0;
    u = univariate(s, s->window, count, &start);
    if (start == 0) {
      if (rightward) break;
      if (!leftward) {
        leftward = true;
        b = a;
        a = 2 * a;
      } else {
        a += 100;
      }
      if (pos - a <= 0) break;
    } else if (start == b) {
      if (leftward) break;
      if (!rightward) {
        rightward = true;
        b = a;
        a = -a;
      } else {
        a -= 100;
      }
      if (s->h + pos + b - a - 1 > n) break;
    } else {
      break;
    }
  }
  return u;
}

}  // namespace

void zltsadjust(LtsStart* s, double* b, double* resid) {
  const int32_t n = s->n, h = s->h;
  double* rs = s->sorted;
  std::memcpy(rs, resid, sizeof(double) * n);
  zshelld(1, n, rs);
  double u;
  int32_t start = 0;
  if (!s->subgroupsUsed || n - h <= 200) {
    u = univariate(s, rs, n, &start);
  } else {
    const int32_t pos = coverageStart(s, rs, n);
    if (pos > 100 && pos + h + 99 <= n) u = windowed(s, rs, n, pos);
    else u = univariate(s, rs, n, &start);
  }
  b[0] += u;
  for (int32_t i = 0; i < n; ++i) resid[i] -= u;
}
