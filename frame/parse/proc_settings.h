// The part of the statement reading that follows the parse itself.
#pragma once

struct ProcCtx;

void zparsesettings(ProcCtx* ctx);
