// The decoded record layout: the slots of one observation in a record buffer,
// in one order shared by the layout builder and the record fetch.
#pragma once
#include <cstdint>

#include "model/model_desc.h"

enum class RecSlot { Cont, ExtraExpl, Resp, ExtraResp1, ExtraResp2, ClassFmt, Weight, WeightNone, Freq, ClassRaw };

struct RecSlotInfo {
  RecSlot kind;
  int32_t index;   // within its kind (continuous, response, CLASS or weight index)
  VarRec* var;     // null for WeightNone and for an absent frequency variable
  int32_t size;    // bytes of the slot
  int64_t offset;  // from the start of the record buffer
};

// Calls f(const RecSlotInfo&) for every slot in layout order; returns the
// record size.
template <class F>
int64_t zforslots(DesignCtx* c, bool withClass, F&& f) {
  ModelDesc* m = c->model;
  int64_t off = 0;
  auto emit = [&](RecSlot kind, int32_t index, VarRec* var, int32_t size) {
    f(RecSlotInfo{kind, index, var, size, off});
    off += size;
  };
  for (int32_t j = 0; j < m->contCount; ++j) emit(RecSlot::Cont, j, &m->contVars[j], 8);
  if (c->extraExpl != nullptr) emit(RecSlot::ExtraExpl, 0, c->extraExpl, 8);
  for (int32_t r = 0; r < c->respCount; ++r) emit(RecSlot::Resp, r, &c->responses[r], 8);
  if (c->extraResp1 != nullptr) emit(RecSlot::ExtraResp1, 0, c->extraResp1, 8);
  if (c->extraResp2 != nullptr) emit(RecSlot::ExtraResp2, 0, c->extraResp2, 8);
  if (withClass)
    for (int32_t k = 0; k < m->classCount; ++k)
      if (m->classVars[k].info != nullptr) emit(RecSlot::ClassFmt, k, &m->classVars[k], m->classVars[k].fmtWidth);
  if (c->weightCount == 0)
    emit(RecSlot::WeightNone, 0, nullptr, 8);
  else
    for (int32_t i = 0; i < c->weightCount; ++i) emit(RecSlot::Weight, i, &c->weights[i], 8);
  emit(RecSlot::Freq, 0, c->freqVar, 8);
  for (int32_t k = 0; k < m->classCount; ++k) {
    VarRec* v = &m->classVars[k];
    if (v->info == nullptr) continue;
    emit(RecSlot::ClassRaw, k, v, v->info->type == kVarNumeric ? 8 : v->info->storedLength);
  }
  return off;
}
