// The plot data of a fit and the diagnostic graph requests that read it.
#pragma once
#include <cstdint>

#include "host/records.h"

struct ProcCtx;
struct HostString;

// ID variables of the plot data: the map over the input data set, the value
// buffers the map decodes into, and the read position in the BY group.
struct PlotIds {
  HostVarMap* map;
  RecRequest request;
  int32_t* lengths;     // per ID variable, capped at 48
  HostString** names;   // per ID variable: its name
  double* numeric;      // one per numeric ID variable
  char* chars;          // width bytes per character ID variable, blank-filled
  int32_t width;        // the longest ID length, capped at 48
  int64_t consumed;     // records of the group read so far
};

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

// Longest ID value a plot or table shows.
inline constexpr int32_t kIdMaxLength = 48;

// Sets up the ID variable buffers and map and starts a pass over the BY
// group; warns (724/194) once per ID variable longer than 48.
void zplotidsbegin(ProcCtx* ctx, PlotIds* ids);
// Reads the input forward to the record at `position` of the group and
// decodes it into the buffers; a failed read leaves them as they were.
void zplotidsread(ProcCtx* ctx, PlotIds* ids, int32_t position);
void zplotidsend(ProcCtx* ctx, PlotIds* ids);

// The residual cutoff in effect for a CUTOFF= value (-1 when absent).
double zplotcutoff(double cutoff);

// The "DiagnosticPlots" group with the RD, DD, histogram and QQ requests,
// then the fit-plot request.
void zplotrequests(ProcCtx* ctx, const PlotSummary* s);

void zplotdata(ProcCtx* ctx);
