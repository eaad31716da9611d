// The run lifecycle: the procedure main, its set-up, the termination handler
// and the common failure exit.
#pragma once
#include <cstdint>

struct ProcCtx;
struct StmtNode;

extern "C" void zprocmain();
int32_t zprocsetup(ProcCtx* ctx);
void zprocterm();
// The clean-up of zprocterm (unless the context is null or it has run), then
// the end of the step with `code`. Does not return.
[[noreturn]] void zprocabort(ProcCtx* ctx, int32_t code, int32_t arg);
// The clean-up itself, at most once per run.
void zproccleanup(ProcCtx* ctx);

void zprocprep(ProcCtx* ctx, StmtNode* model);
