// The constructed-effect data pass's pieces: percentile stores, knot
// placement and lag tables.
#pragma once
#include <cstdint>

#include "host/stores.h"
#include "model/model_desc.h"

// The sorted value stores of the PERCENTILES spline variables of one run.
struct PctlStores {
  int32_t storeResult;
  int32_t nStores;
  int32_t* storeVar;          // per pair: its continuous VarRec index, ascending
  int32_t* varStore;          // per continuous VarRec: its pair
  HostStore** valueStores;
  HostStore** sortedStores;
  double nObs;
  double sumFreqs;            // 0 without a frequency variable
};

// Builds the stores; ends the step (1020) when a store or the sort fails.
void zpctlsetup(DesignCtx* c, PctlStores* ps);
// Closes the stores of a run, discarding them.
void zpctlclose(PctlStores* ps);

// Knots of a spline group head: B-spline (zknots) or truncated power basis;
// 0, or 1 after message 63, 91 or 89.
int32_t zknots(ConstructedEffect* ce, ModelDesc* m, DesignCtx* c, const PctlStores* ps);
int32_t ztpfknots(ConstructedEffect* ce, ModelDesc* m, DesignCtx* c, const PctlStores* ps);
// The k-th of n percentile knots (k from 1) read from a sorted store by the
// percentile rule; `running` carries the frequency path's reading state.
struct PctlReader {
  double C;          // running frequency total
  double current;
  double previous;
  double lastFreq;
};
double zpctlknot(HostStore* sorted, double N, bool withFreq, int32_t k, int32_t n, PctlReader* r);

// The subject trees of the listed lag records, and one lag record's tables;
// 0, or 5 after message 77, 78, 79, 82, 83 or 92.
void zsubjecttrees(DesignCtx* c);
int32_t zlagtable(DesignCtx* c, ConstructedEffect* ce);
