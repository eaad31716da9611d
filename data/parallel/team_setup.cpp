// Set-up and release of the two slice-parallel teams.
#include "data/parallel/par_team.h"

#include "data/threads/puddle.h"
#include "frame/host_services.h"
#include "host/kernel.h"
#include "host/pool.h"
#include "host/thread_pool.h"

namespace {

void teamInit(ParTeam* team, int32_t threads, int32_t force, int32_t minWork, int32_t slotSize,
              PuddleWorkerFn* worker) {
  team->threadCount = threads;
  team->elapsed = 0;
  if (threads == 0) {
    team->slots = nullptr;
    return;
  }
  const int64_t bytes = static_cast<int64_t>(threads) * slotSize;
  team->slots = bytes <= INT32_MAX ? zallocz(gHostCtx->pools[0], static_cast<int32_t>(bytes)) : nullptr;
  if (team->slots == nullptr) {
    hostMsgNoMemory(bytes);
    hostStepEnd(1016, 0);
  }
  team->splitSize = 0;
  team->force = force;
  team->minWork = minWork;
  if (threads >= 1 || force != 0) zpudi(team, threads, kPudFatal, worker);
}

}  // namespace

void zwinsuminit(ParTeam* team, int32_t threads, int32_t force, int32_t minWork) {
  teamInit(team, threads, force, minWork, sizeof(WinSumSlot), &zwinsumwork);
}

void zsscpinit(ParTeam* team, int32_t threads, int32_t force, int32_t minWork) {
  teamInit(team, threads, force, minWork, sizeof(SscpSlot), &zsscpwork);
}

// The pool is shut down (its threads joined) before the slots go, so that a
// failure path with items still queued never lets a worker read freed slots.
// The accumulators of cross-product slots stay in the host context's second pool.
void zparfree(ParTeam* team) {
  if (team->threadCount >= 1 || team->force != 0) zpudt(team);
  if (team->slots != nullptr && gHostCtx->pools[0] != nullptr) {
    zpoolfree(gHostCtx->pools[0], team->slots);
    team->slots = nullptr;
  }
}

bool zteamuse(const ParTeam* team, double work) {
  if (team->threadCount == 0) return false;
  if (team->force != 0) return true;
  return team->threadCount != 1 && work >= static_cast<double>(team->minWork);
}
