// Routines on the variable records of the model description: the CLASS width
// rule, finding and appending CLASS and continuous records, variable lists,
// and the labels of polynomial effects.
#pragma once
#include <cstdint>

#include "model/model_desc.h"

struct HostDataSet;
struct HostVarInfo;

// Formatted width of a CLASS variable by the description's width option.
int32_t zclasswidth(const ModelDesc* m, const HostVarInfo* info);
// Gives the record its width and the next text offset, and grows the
// description's total and largest CLASS widths.
void zclassplace(ModelDesc* m, VarRec* v);
// Fits the width of each unformatted character CLASS variable that takes its
// declared length (no TRUNCATE=) to longest(arg, info), the longest value of
// the variable in the data sets the step reads it from, when that is
// shorter: a declared length only bounds the values, and the blanks past the
// longest change no level, so the level texts are as long as the data's.
// Offsets and the description's total and largest widths follow.
using ZLongestFn = int32_t (*)(void* arg, const HostVarInfo* info);
void zclassfit(ModelDesc* m, ZLongestFn longest, void* arg);

void zaddclassrec(HostDataSet* ds, ModelDesc* m, int32_t count, const int32_t* number);
int32_t zfindclassrec(const ModelDesc* m, int32_t number);
int32_t zmapcontvars(HostDataSet* ds, ModelDesc* m, int32_t n, int32_t* numbers, int32_t* positions);
int32_t zanyclass(const ModelDesc* m, int32_t n, const int32_t* numbers);
int32_t zdedupvars(int32_t* values, int32_t n);

int32_t zpolylabels(ModelDesc* m, ConstructedEffect* ce, const char* name, int32_t nameLength);
void zpolyterm(const ModelDesc* m, const PolyDetails* d, int32_t n, const int32_t* vars, char* out);
// Length of the label zpolyterm writes.
int32_t zpolytermlength(const ModelDesc* m, const PolyDetails* d, int32_t n, const int32_t* vars);
