// The state of one MCD run (one call of zmcd): what the driver settles at
// entry and hands to the estimation paths, the cutoffs and the tail.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "host/msgarg.h"

struct ProcCtx;
struct McdBlock;
struct HostPool;

struct McdRun {
  ProcCtx* ctx;
  McdBlock* b;
  const int32_t* map;  // the parameter map in use (the leverage map under NOINT)
  int32_t m;           // design columns
  int32_t p, n, h;
  // Entry values of the option fields the run uses as working fields.
  int32_t hOption;
  double mcdCutoffOption, projCutoffOption;
  // Cutoffs in force (moment 1, updated by moment 3).
  double c2, q995;
  uint8_t bound;           // a distance beyond q995 (warning 724/196 under M)
  int32_t reweightCount;   // observations the estimate rests on (profile)
  char* marks;             // p regressor sweep marks, '0' for a dependent regressor
  double* matrix;          // m(m-1)/2 doubles for McdCov and McdCorr, or null
  double* sums;            // p
  double* sd;              // p
  double percentMax, percentH;  // breakdown values (computed, not published)
};

// Blocks of a run: the size is computed in double precision; at or beyond
// 2^31 - 1 bytes, or when the pool has none, the step ends with 1016.
void* zmcdalloc(McdRun* run, HostPool* pool, double bytes);

// The three moments of the coverage and cutoffs.
void zmcdcoverage(McdRun* run);
void zmcdprojcutoff(McdRun* run);
// -3 when no component is left (dropped = p).
int32_t zmcdfinalcutoffs(McdRun* run, double dropped);
// A warning: the message and a return code of at least 4.
void zmcdwarn(McdRun* run, int32_t number, std::initializer_list<HostMsgArg> args = {});

// The estimation paths; each returns the driver's result (0, -4, or -3 for
// the failure path).
int32_t zmcdunivariate(McdRun* run);
int32_t zmcdexactfit(McdRun* run);
int32_t zmcdmultivariate(McdRun* run);

// Output of the tail.
void zmcddependence(McdRun* run);
void zmcdinfo(McdRun* run);
void zmcdcenter(ProcCtx* ctx, const char* marks);
