// The host sort run on a caller's control block.
#pragma once
#include <cstdint>

#include "host/sort.h"

// Runs the host sort; the host's status (0 success). Entries made for the
// sort are released whatever the outcome.
int32_t zhostsort(HostSortCtl* block);
// Trampoline the host calls once, with the address of word 4.
int32_t zhostsortcb(HostSortWord* params, void* a, void* b, void* c);
