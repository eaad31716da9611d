// The thread pool of a ParTeam, on the host's thread-pool extension qvepdl.
#pragma once
#include <cstdint>

#include "data/parallel/par_team.h"
#include "host/thread_pool.h"

inline constexpr uint32_t kPudFatal = 0x01;  // failures end the step instead of returning

int32_t zpudi(ParTeam* team, int32_t threads, uint32_t flags, PuddleWorkerFn* worker);
int32_t puddleEnque(ParTeam* team, void* item);
void zpudlwt(ParTeam* team);
void zpudt(ParTeam* team);
