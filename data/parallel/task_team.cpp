// A team that runs independent tasks: a run splits a count of tasks into the
// team's contiguous slices, and each slice's tasks run in order on one
// worker. A task's result depends on nothing but its own inputs, so results
// are the same whatever the thread count. The pool is made on the first run:
// a step that never has enough work starts no threads for it.
#include <atomic>
#include <cstring>

#include "data/parallel/par_team.h"
#include "data/parallel/split.h"
#include "data/threads/puddle.h"
#include "frame/host_services.h"
#include "host/kernel.h"
#include "host/pool.h"
#include "host/services.h"
#include "host/thread_pool.h"

void ztaskinit(ParTeam* team, int32_t threads, int32_t force, int32_t minWork) {
  std::memset(team, 0, sizeof *team);
  team->threadCount = threads;
  team->force = force;
  team->minWork = minWork;
}

namespace {

// The pool and the slots, made on the first run.
void ready(ParTeam* team) {
  if (team->slots == nullptr) {
    const int64_t bytes = static_cast<int64_t>(team->threadCount) * static_cast<int64_t>(sizeof(TaskSlot));
    team->slots = bytes <= INT32_MAX ? zallocz(gHostCtx->pools[0], static_cast<int32_t>(bytes)) : nullptr;
    if (team->slots == nullptr) {
      hostMsgNoMemory(bytes);
      hostStepEnd(1016, 0);
    }
    zpudi(team, team->threadCount, kPudFatal, &ztaskwork);
  }
}

// The tasks of a claimed run, taken in turn by whichever items run.
struct Claimed {
  TaskFn* fn;
  void* arg;
  int32_t count;
  std::atomic<int32_t> next{0};
};

void claim(void* arg, int32_t) {
  Claimed* c = static_cast<Claimed*>(arg);
  for (int32_t t = c->next.fetch_add(1, std::memory_order_relaxed); t < c->count;
       t = c->next.fetch_add(1, std::memory_order_relaxed))
    c->fn(c->arg, t);
}

}  // namespace

void ztaskrun(ParTeam* team, int32_t count, TaskFn* fn, void* arg) {
  if (count <= 0) return;
  ready(team);
  TaskSlot* slots = static_cast<TaskSlot*>(team->slots);
  zparsplit(team, count, [&](int k, int32_t start, int32_t end) {
    slots[k].start = start;
    slots[k].end = end;
  });
  const double t0 = hostTimerSeconds();
  for (int k = 0; k < team->threadCount; ++k) {
    slots[k].fn = fn;
    slots[k].arg = arg;
    if (slots[k].start < slots[k].end) puddleEnque(team, &slots[k]);
  }
  zpudlwt(team);
  team->elapsed += hostTimerSeconds() - t0;
}

void ztaskrunclaimed(ParTeam* team, int32_t count, TaskFn* fn, void* arg) {
  if (count <= 0) return;
  ready(team);
  TaskSlot* slots = static_cast<TaskSlot*>(team->slots);
  Claimed c{fn, arg, count};
  const int32_t items = count < team->threadCount ? count : team->threadCount;
  const double t0 = hostTimerSeconds();
  for (int k = 0; k < items; ++k) {
    slots[k] = TaskSlot{&claim, &c, 0, 1};
    puddleEnque(team, &slots[k]);
  }
  zpudlwt(team);
  team->elapsed += hostTimerSeconds() - t0;
}

void ztaskwork(HostPuddle*, void* item) {
  const TaskSlot* s = static_cast<const TaskSlot*>(item);
  for (int32_t t = s->start; t < s->end; ++t) s->fn(s->arg, t);
}

// Only a team that ran has a pool and slots.
void ztaskfree(ParTeam* team) {
  if (team->slots == nullptr) return;
  zpudt(team);
  if (gHostCtx->pools[0] != nullptr) zpoolfree(gHostCtx->pools[0], team->slots);
  team->slots = nullptr;
  team->pool = nullptr;
  team->poolExt = nullptr;
}
