// The fit of one BY group: the passes and tables it runs itself, and the
// estimators, covariance tables, robust distances, diagnostics, plots,
// goodness-of-fit tables and OUTEST= rows it calls.
#pragma once
#include <cstdint>

struct ProcCtx;
struct StmtNode;

int32_t zfitgroup(ProcCtx* ctx, StmtNode* model);

// Passes and tables of the frame.
int32_t zdatapass(ProcCtx* ctx);
int32_t zsscppass(ProcCtx* ctx);
// Ends the step at once when the crossproducts of p design columns cannot be
// held, before any pass over the data spends time on that many columns.
void zsscpcheck(ProcCtx* ctx, int32_t p);
void zmodelinfo(ProcCtx* ctx);
// The MethodName of the run's method block; null when it has none.
const char* zmethodname(const ProcCtx* ctx);
void zsummaryvars(ProcCtx* ctx);
// The INEST= starting estimates; the result is always 0 and not used.
int32_t zinestread(ProcCtx* ctx);

// Estimators.
int32_t zltsfit(ProcCtx* ctx);
// sLTS of the LTS fit of the group with the LTS block's options, made
// without output and without reporting its failure: 0 when it fails.
double zltsscale(ProcCtx* ctx);
int32_t zsest(ProcCtx* ctx);
int32_t zmfit(ProcCtx* ctx);
int32_t zinits(ProcCtx* ctx);
int32_t zinitlts(ProcCtx* ctx);
int32_t zmmfit(ProcCtx* ctx);

// Before the design matrix is standardised: the regressors of the group's
// MCD run taken from it on the data scale, so that zmcd reads no kept rows
// (none when the run has no MCD or the group no such matrix); any rows of
// an earlier group are released.
void zmcdmatrixrows(ProcCtx* ctx);

// After the estimator.
int32_t zmcd(ProcCtx* ctx);
void zcovbtab(ProcCtx* ctx);
void zdiagnostics(ProcCtx* ctx);
void zplotdata(ProcCtx* ctx);
int32_t zgoodfitm(ProcCtx* ctx);
int32_t zgoodfitmm(ProcCtx* ctx);
void zltsrsquare(ProcCtx* ctx);
int32_t zgoodfits(ProcCtx* ctx);
void zoutestrows(ProcCtx* ctx);
void zfwls(ProcCtx* ctx);

// A zero-filled block of the per-fit pool; a request beyond the pool's
// 32-bit sizes, or one the pool cannot meet, reports the shortage and ends
// the step with 1016.
void* zfitalloc(ProcCtx* ctx, int64_t bytes);
// The same request, null (nothing reported) when it cannot be met.
void* zfitzeroed(ProcCtx* ctx, int64_t bytes);
// The same request with flags 0x2006: null when it cannot be met.
void* zfittry(ProcCtx* ctx, int64_t bytes);
