// Allocation and filling of the dense design matrix.
#include "frame/host_services.h"
#include "frame/passes/design_matrix.h"

#include <cstring>

#include "data/parallel/par_team.h"
#include "frame/fit/fit.h"
#include "frame/passes/kept.h"
#include "frame/proc_ctx.h"
#include "host/pool.h"
#include "numeric/simd.h"

// Holds the design rows of a fit row by row in one array, with response, weight, frequency and
// offset beside them. M, S and MM fits want it unless LTS is also set. zdmallocate comes first,
// zdmput then writes single rows, and once the caller has set filled, zdmstandardise rescales the
// cells in place. Its ready flag prevents a second scaling, and column 0 is left as it was.
bool zdmwanted(const ProcCtx* ctx) { return (ctx->methodM || ctx->methodS || ctx->methodMM) && !ctx->methodLTS; }

bool zdmallocate(ProcCtx* ctx, int64_t n, int32_t p) {
  ctx->designMatrix = nullptr;
  auto* m = static_cast<DesignMatrix*>(zfittry(ctx, sizeof(DesignMatrix)));
  if (!m) return false;
  *m = DesignMatrix{};
  m->n = n;
  m->p = p;
  double** parts[] = {&m->x, &m->y, &m->weight, &m->freq, &m->offset};
  const bool present[] = {true, true, ctx->nWeightVars > 0, ctx->nFreqVars > 0, ctx->offsetOn != 0};
  // The design cells take p values a row, the other parts one: 1000 rows of 5 columns need 40000
  // bytes for x and 8000 for y. Absent parts stay null, which is what zdmput tests.
  for (int k = 0; k < 5; ++k) {
    if (!present[k]) continue;
    *parts[k] = static_cast<double*>(zfittry(ctx, 8 * n * (k == 0 ? p : 1)));
    if (*parts[k]) continue;
    // Part k failed, so the parts before it and the struct go back to the pool; ctx->designMatrix
    // is still null from the start of the call.
    for (int j = 0; j < k; ++j)
      if (*parts[j]) zpoolfree(ctx->fitPool, *parts[j]);
    zpoolfree(ctx->fitPool, m);
    return false;
  }
  ctx->designMatrix = m;
  return true;
}

// Index i counts from 0 and must stay below the allocated n. The weight, frequency and offset
// slots of the record must be written before the call.
void zdmput(ProcCtx* ctx, int64_t i, const double* x, double y, const uint8_t* record) {
  DesignMatrix* m = ctx->designMatrix;
  if (m->p > 0) std::memcpy(m->x + i * m->p, x, 8 * static_cast<size_t>(m->p));
  m->y[i] = y;
  if (m->weight) m->weight[i] = zslotvalue(record, ctx->weightSlot);
  if (m->freq) m->freq[i] = zslotvalue(record, ctx->freqSlot);
  if (m->offset) m->offset[i] = zslotvalue(record, ctx->offsetSlot);
}

namespace {

// Cells first.. of a row; the intercept's cell 0 stays.
void stdRow(const double* location, const double* scale, bool noInt, double* x, int32_t first, int32_t p) {
  // Without an intercept the columns are scaled but not centred. The scale is a divisor, so it
  // must not be 0 in these columns.
  if (noInt) {
    for (int32_t j = first; j < p; ++j) x[j] = x[j] / scale[j];
  } else {
    for (int32_t j = first; j < p; ++j) x[j] = (x[j] - location[j]) / scale[j];
  }
}

#if DURAFIT_HAVE_AVX2_FORMS
// Four cells a vector, each through the same subtraction and division.
DURAFIT_AVX2 void stdRowAvx2(const double* location, const double* scale, bool noInt, double* x, int32_t p) {
  int32_t j = 1;
  // With p = 10 the vectors cover cells 1 to 4 and 5 to 8, and the scalar call after the loop
  // finishes cell 9. Starting at 1 is why the loads and stores are the unaligned forms.
  for (; j + 4 <= p; j += 4) {
    const __m256d v = _mm256_loadu_pd(x + j);
    const __m256d c = noInt ? v : _mm256_sub_pd(v, _mm256_loadu_pd(location + j));
    _mm256_storeu_pd(x + j, _mm256_div_pd(c, _mm256_loadu_pd(scale + j)));
  }
  stdRow(location, scale, noInt, x, j, p);
}
#else
void stdRowAvx2(const double* location, const double* scale, bool noInt, double* x, int32_t p) {
  stdRow(location, scale, noInt, x, 1, p);
}
#endif

}  // namespace

void zdmstdrow(const ProcCtx* ctx, double* x, int32_t p) {
  if (zhasavx2()) stdRowAvx2(ctx->colLocation, ctx->colScale, ctx->noInt != 0, x, p);
  else stdRow(ctx->colLocation, ctx->colScale, ctx->noInt != 0, x, 1, p);
}

namespace {

constexpr int32_t kStdRows = 4096;  // rows of one task

void standardiseRows(const ProcCtx* ctx, DesignMatrix* m, int64_t first, int64_t end) {
  for (int64_t i = first; i < end; ++i) zdmstdrow(ctx, m->x + i * m->p, m->p);
}

}  // namespace

void zdmstandardise(ProcCtx* ctx) {
  DesignMatrix* m = ctx->designMatrix;
  // Standardising twice would centre and scale values already transformed, so a ready matrix is
  // left alone, as is one not yet filled.
  if (!m || !m->filled || m->ready) return;
  // Each cell is standardised on its own, so the rows may be split over the
  // team in any way.
  const int32_t tasks = static_cast<int32_t>((m->n + kStdRows - 1) / kStdRows);
  // The task count rounds up: 10000 rows make 3 tasks, the last one covering rows 8192 to 9999.
  if (tasks > 1 && zteamuse(&ctx->taskTeam, static_cast<double>(m->n) * m->p)) {
    ztaskrun(&ctx->taskTeam, tasks, [](void* v, int32_t t) {
      auto* c = static_cast<ProcCtx*>(v);
      DesignMatrix* dm = c->designMatrix;
      const int64_t first = static_cast<int64_t>(t) * kStdRows;
      standardiseRows(c, dm, first, first + kStdRows < dm->n ? first + kStdRows : dm->n);
    }, ctx);
  } else {
    standardiseRows(ctx, m, 0, m->n);
  }
  m->ready = 1;
}
