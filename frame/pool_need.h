// The module's checked allocation: a zero-filled or plain block of a host
// pool, or the end of the step. Every estimator allocates its work through
// it (zfitalloc is its per-fit-pool form).
#pragma once
#include <cstdint>

struct HostPool;
struct ProcCtx;

// A block of `bytes` from `pool` with the pool flag word `flags`. A
// negative size, one beyond the pools' 32-bit sizes, a missing pool or a
// request the pool cannot meet reports the size and ends the step with
// 1016 (after the run's clean-up when `ctx` is given; code with no run at
// hand, such as the level builder, passes null and the step's termination
// handler cleans up). Zero bytes is a valid request.
void* zpoolneed(ProcCtx* ctx, HostPool* pool, int64_t bytes, uint32_t flags);
// The same where a size may be zero and no block is wanted then: null, and
// the pool is not asked (so the request counts against no allocation hook).
inline void* zpoolneedornull(ProcCtx* ctx, HostPool* pool, int64_t bytes, uint32_t flags) {
  return bytes > 0 ? zpoolneed(ctx, pool, bytes, flags) : nullptr;
}
// The same for a size computed in double precision: at or beyond the 32-bit
// limit the shortage is reported as that limit.
void* zpoolneedd(ProcCtx* ctx, HostPool* pool, double bytes, uint32_t flags);
