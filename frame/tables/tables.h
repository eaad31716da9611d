// The shared tables of the frame: model information, observation counts,
// CLASS levels, parameter information, summary statistics and parameter
// estimates.
#pragma once
#include <cstdint>

struct ProcCtx;
struct EffectRec;
struct ParmRowRec;

// A negative status of an object message goes to zrccheck; the builder
// goes on.
inline void zchecked(int32_t status);

void zparminfo(ProcCtx* ctx);

// One design column of a parameter table.
struct ParmRowRec {
  char** levels;  // per CLASS variable of the effect: the level text of this column; null without
  double probChiSq;
  int32_t df;
  double estimate;
  double stdErr;
  double lowerCL;
  double upperCL;
  double chiSq;
};

// One model effect of a parameter table, or a Scale record.
struct ParmEffectRec {
  EffectRec* effect;  // null for a Scale record
  char* name;         // nameLength characters, no NUL
  int32_t nameLength;
  int32_t rowCount;
  ParmRowRec* rows;
};

void zparmlabels(ProcCtx* ctx, ParmEffectRec* recs);

// The Parameter cell (`width` characters) and, when `levels` is not null,
// the `parts` Level cells (`slot` characters each) of row j of a record.
struct ParmLabelLayout;
struct ModelDesc;
void zparmrowcells(const ModelDesc* m, const ParmLabelLayout* L, const ParmEffectRec& rec, int32_t j,
                   char* parameter, int32_t width, char* levels, int32_t parts, int32_t slot);
void zparmest(ProcCtx* ctx, ParmEffectRec* recs);
// Warns when a figure of the row (only its estimate, with estimateOnly) is a
// number that is not finite, naming the parameter by its cells (levelBytes
// of level cells, none when levels is null) and the figures.
void zparmfinite(ProcCtx* ctx, const ParmRowRec& r, bool estimateOnly, const char* parameter, int32_t width,
                 const char* levels, int32_t levelBytes);

// The results of a fit other than the context's current ones (the final
// weighted least squares): per design column the map, estimates, standard
// errors and limits, and the one Scale row.
struct ParmSource {
  const int32_t* map;
  const double* estimate;
  const double* stdErr;
  const double* lowerCL;
  const double* upperCL;
  double scale;
  int32_t scaleDf;
};
// effectCount + 1 records: the effects, then "Scale".
void zparmlabelsfrom(ProcCtx* ctx, ParmEffectRec* recs, const ParmSource& src);
// The "ParameterEstimatesF" table of those records.
void zparmestf(ProcCtx* ctx, ParmEffectRec* recs);

#include "frame/host_services.h"
#include "host/msg.h"
inline void zchecked(int32_t status) {
  if (status < 0) zrccheck(status);
}
