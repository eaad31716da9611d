// Module-side helpers over the host's kernel interface.
#pragma once
#include <cstdint>

struct HostThreadObj;

// Waits through the thread object's kWaitEvents; a null thread is the
// calling thread's object, else the interface's fallback (kKifWaitFailed when
// there is neither).
int32_t zwaitevents(HostThreadObj* thread, int32_t count, void** events, int32_t* index, uint8_t flag,
                    int32_t timeout);
// The word the host keeps for the calling thread after a host abort.
int32_t zhostquery();
