// The plot data of a fit and the diagnostic graph requests that read it.
#pragma once
#include <cstdint>

struct ProcCtx;
struct HostString;

// What the graph requests take from the plot data of the same call.
struct PlotSummary {
  void* dataRef;         // filled by omOpenOutput: the published plot data
  const char* respNameText;  // the response name and label as texts
  int32_t respNameLength;
  const char* respLabelText;
  int32_t respLabelLength;
  HostString* respName;
  HostString* respLabel;
  HostString* shortRespLabel;
  HostString* xLabel;
  HostString* shortXLabel;
  double cutoff;         // c, the residual cutoff in effect
  double leverageCutoff;
  double droppedCount;
  int32_t nolie, nlevr, nlevoff;
};

// The residual cutoff in effect for a CUTOFF= value (-1 when absent).
double zplotcutoff(double cutoff);

// The "DiagnosticPlots" group with the RD, DD, histogram and QQ requests,
// then the fit-plot request.
void zplotrequests(ProcCtx* ctx, const PlotSummary* s);

void zplotdata(ProcCtx* ctx);
