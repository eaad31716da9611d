// Run-lived blocks of the option decoding.
#include <cstring>

#include "frame/lifecycle/lifecycle.h"
#include "frame/options/method_opts.h"
#include "frame/pool_need.h"
#include "frame/proc_ctx.h"
#include "host/kernel.h"
#include "host/pool.h"

// Helpers shared by the method blocks: one takes zero-filled memory from the second host pool, the
// other copies exactly kMethodNameLen bytes and adds no terminator.
void* zrunblock(ProcCtx* ctx, int32_t size) { return zpoolneed(ctx, gHostCtx->pools[1], size, kPoolZeroed); }

void zsetmethodname(char* field, const char* name) { std::memcpy(field, name, kMethodNameLen); }
