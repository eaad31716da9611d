// The statement parse of a run and the host parser's statement callback.
#pragma once
#include <cstdint>

struct ProcCtx;

void zparsestmts(ProcCtx* ctx);
int32_t zmodelstmtcb();
