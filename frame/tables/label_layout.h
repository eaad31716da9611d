// The layout of the label columns of the parameter tables: which CLASS
// variables and constructed effects give a column, in which position, and
// how wide each is. Built once per BY group by the observation pass.
#pragma once
#include <cstdint>

struct ModelDesc;
struct ProcCtx;

struct ParmLabelLayout {
  int32_t* classMap;   // per CLASS variable: its label position among the used ones, or -1
  int32_t* ceMap;      // per constructed effect: its position, or -1 (unused, or one column)
  int32_t* widths;     // nCeUsed + nClassUsed: the longest level text of each
  int32_t* partWidths; // maxParts: the widest part that lands in each label position
  int32_t nClassUsed;
  int32_t nCeUsed;
  int32_t nLabelParts;
  int32_t maxParts;
  int32_t longestEffectName;
  int32_t maxPartWidth;
};

// The layout of the model's effects; blocks from the fit's pool (they go
// with the BY group), exhausted memory ends the step.
ParmLabelLayout* zlabellayout(ProcCtx* ctx, const ModelDesc* m);
// Length of level text `text` of `width` bytes without its blanks.
int32_t zleveltextlength(const char* text, int32_t width);
