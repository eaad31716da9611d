// What the passes of the fit measures over the kept observations share.
#pragma once
#include <cstdint>

#include "frame/method_blocks.h"
#include "frame/passes/kept_reader.h"
#include "mest/m_rows.h"

struct ProcCtx;
struct DesignMatrix;

// The values of the kept observations in a pass over them. A serial pass (no slices) reads them in row order through the kept
// reader, so call it for i = 0..n-1 in turn; a sliced pass, whose fit keeps
// the dense matrix, reads observation i from it (without changing this
// object, so the slices' threads may share it).
class ObsValues {
 public:
  ObsValues(ProcCtx* ctx, int32_t slices);
  MObs operator()(int32_t i);

 private:
  KeptReader rd_{};
  const DesignMatrix* matrix_ = nullptr;
};

// The sums of a reweighting pass: the convergence sums, sum w and sum w e.
struct WeightSums {
  CritSums crit;
  double sw, swr;
  WeightSums& operator+=(const WeightSums& o) {
    crit += o.crit;
    sw += o.sw;
    swr += o.swr;
    return *this;
  }
};
