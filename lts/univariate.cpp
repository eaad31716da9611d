// Exact univariate LTS: the best h-subset of sorted values is a window of h
// consecutive values, so one pass over the windows with running sums finds it.
#include <cmath>

#include "data/parallel/par_team.h"
#include "frame/method_blocks.h"
#include "lts/toolkit.h"

int32_t zltsuniv(LtsBlock* block, double factor, const double* x, double* loc, double* scale, int32_t h,
                 int32_t n, int32_t* start, ParTeam* team) {
  const int32_t windows = n - h + 1;
  const double hd = static_cast<double>(h);
  double* sums = block->winWork;           // S(j) at j
  double* centred = block->winWork + n;    // c(j) = S(j)²/h at n + j
  const bool threaded = zteamuse(team, static_cast<double>(windows) * hd);

  for (int32_t j = 0; j < windows; ++j) loc[j] = 0;
  double t = 0;
  for (int32_t i = 0; i < h; ++i) t += x[i] * x[i];

  if (threaded) {
    zwinsumrun(team, sums, x, windows, h);
  } else {
    double s = 0;
    for (int32_t i = 0; i < h; ++i) s += x[i];
    sums[0] = s;
    for (int32_t j = 0; j + 1 < windows; ++j) {
      s = (s - x[j]) + x[j + h];
      sums[j + 1] = s;
    }
  }

  centred[0] = sums[0] * sums[0] / hd;
  double q = t - centred[0];
  double best = q;
  loc[0] = sums[0];
  int32_t first = 0;
  int32_t ties = 0;
  for (int32_t j = 0; j + 1 < windows; ++j) {
    centred[j + 1] = sums[j + 1] * sums[j + 1] / hd;
    q = (((q - x[j] * x[j]) + x[j + h] * x[j + h]) - centred[j + 1]) + centred[j];
    if (q < best) {
      best = q;
      loc[0] = sums[j + 1];
      first = j + 1;
      ties = 0;
    } else if (q == best) {
      ++ties;
      loc[ties] = sums[j + 1];
    }
  }
  // Among tied minimal windows the middle one, the later of two middles.
  loc[0] = loc[(ties + 1) / 2] / hd;
  *scale = best < 0 ? 0.0 : factor * std::sqrt(best / hd);
  *start = first;
  return 0;
}
