// The split of a team's work into equal contiguous slices, the last taking the
// remainder: set(k, start, end) for every slot k.
#pragma once
#include <cstdint>

#include "data/parallel/par_team.h"

template <class SetSlice>
inline void zparsplit(ParTeam* team, int32_t n, SetSlice set) {
  const int32_t t = team->threadCount;
  const int32_t chunk = n / t;
  for (int32_t k = 0; k < t; ++k) set(k, k * chunk, k == t - 1 ? n : (k + 1) * chunk);
  team->splitSize = n;
}
