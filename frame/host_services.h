// Module-side helpers over the host's kernel interface.
#pragma once
#include <cstdint>

struct HostPool;
struct HostThreadObj;

// Allocation from a host pool through its own entry; zallocz zero-fills.
void* zpoolalloc(HostPool* pool, int32_t size, int32_t flags);
void* zallocz(HostPool* pool, int32_t size);
int32_t zpoolfree(HostPool* pool, void* block);
// Ends the step through the host when a service returned a failing status.
void zrccheck(int32_t status);

// Waits through the thread object's kWaitEvents; a null thread is the
// calling thread's object, else the interface's fallback (kKifWaitFailed when
// there is neither).
int32_t zwaitevents(HostThreadObj* thread, int32_t count, void** events, int32_t* index, uint8_t flag,
                    int32_t timeout);
// The word the host keeps for the calling thread after a host abort.
int32_t zhostquery();
