// Stages of the fit that are not built yet. Each placeholder does nothing
// and reports a fit that went through, so that the frame's own tables run
// and print; they are weak, and the real routine replaces one as soon as it
// is linked in (delete the placeholder then).
#include "frame/fit/fit.h"

// LTS estimation: does nothing yet.
__attribute__((weak)) int32_t zltsfit(ProcCtx*) { return 0; }
// S estimation: does nothing yet.
__attribute__((weak)) int32_t zsest(ProcCtx*) { return 0; }
// The S start of MM estimation: does nothing yet.
__attribute__((weak)) int32_t zinits(ProcCtx*) { return 0; }
// The LTS start of MM estimation: does nothing yet.
__attribute__((weak)) int32_t zinitlts(ProcCtx*) { return 0; }
// MCD robust distances: do nothing yet.
__attribute__((weak)) int32_t zmcd(ProcCtx*) { return 0; }
// CovB and CorrB tables: do nothing yet.
__attribute__((weak)) void zcovbtab(ProcCtx*) {}
// Outlier diagnostics: do nothing yet.
__attribute__((weak)) void zdiagnostics(ProcCtx*) {}
// Plot data and graph requests: do nothing yet.
__attribute__((weak)) void zplotdata(ProcCtx*) {}
// Goodness of fit of M, MM and S estimation, LTS R-square: do nothing yet.
__attribute__((weak)) int32_t zgoodfitm(ProcCtx*) { return 0; }
__attribute__((weak)) int32_t zgoodfitmm(ProcCtx*) { return 0; }
__attribute__((weak)) void zltsrsquare(ProcCtx*) {}
__attribute__((weak)) int32_t zgoodfits(ProcCtx*) { return 0; }
// OUTEST= rows: do nothing yet.
__attribute__((weak)) void zoutestrows(ProcCtx*) {}
// Final weighted least squares: does nothing yet.
__attribute__((weak)) void zfwls(ProcCtx*) {}
// Information tables of the constructed effects: do nothing yet.
struct ModelDesc;
__attribute__((weak)) void zceinfo(void*, ModelDesc*) {}
