// Sliding-window sums over a team: out[i] = x[i] + ... + x[i+w-1].
#include "data/parallel/par_team.h"
#include "data/parallel/split.h"
#include "data/threads/puddle.h"
#include "host/services.h"
#include "host/thread_pool.h"

void zwinsumrun(ParTeam* team, double* out, const double* x, int32_t n, int32_t w) {
  WinSumSlot* slots = static_cast<WinSumSlot*>(team->slots);
  if (n != team->splitSize) {
    zparsplit(team, n, [&](int k, int32_t start, int32_t end) {
      slots[k].start = start;
      slots[k].end = end;
    });
  }
  const double t0 = hostTimerSeconds();
  for (int k = 0; k < team->threadCount; ++k) {
    slots[k].out = out;
    slots[k].x = x;
    slots[k].width = w;
    puddleEnque(team, &slots[k]);
  }
  zpudlwt(team);
  team->elapsed += hostTimerSeconds() - t0;
}

// Sums the slice's first window directly, then slides: one subtraction and one
// addition per later position.
void zwinsumwork(HostPuddle*, void* item) {
  const WinSumSlot* s = static_cast<const WinSumSlot*>(item);
  if (s->start >= s->end) return;
  const double* x = s->x;
  double sum = 0;
  for (int32_t j = 0; j < s->width; ++j) sum += x[s->start + j];
  s->out[s->start] = sum;
  for (int32_t i = s->start + 1; i < s->end; ++i) {
    sum = sum - x[i - 1] + x[i + s->width - 1];
    s->out[i] = sum;
  }
}
