// Variable maps and record buffers of the two decoded record layouts, and the
// one-time warning when a CLASS variable's format is wider than its
// formatted width in the model.
#include <algorithm>

#include "data/levels/levels.h"
#include "data/source/layout.h"
#include "data/source/record_source.h"
#include "frame/host_services.h"
#include "frame/pool_need.h"
#include "host/kernel.h"
#include "host/msg_ids.h"
#include "host/records.h"

namespace {

// Building a layout walks the slots twice, first to total the record size and then to map each
// variable to its offset. The fetch uses the same walk, so both agree on where a value lies. The
// maps and buffers are kept in the design data, and a layout is built only while its map is null.
// Width warnings are issued during the second walk.
int32_t formatWidthOf(const HostVarInfo* info) {
  const bool hasFormat = info->formatWord != 0 || info->formatWord2 != 0;
  return hasFormat ? info->formatWidth : info->length;
}

// Against the width rule's width: a width fitted to the data's values
// truncates none of them.
void warnWidth(VarRec* v) {
  // With a format width of 20, a fmtWidth of 12 and a ruleWidth of 16 the warning is issued; a
  // ruleWidth of 20 would prevent it.
  if (v->warned || formatWidthOf(v->info) <= std::max(v->fmtWidth, v->ruleWidth)) return;
  // The variable's own message is used only when both its catalog and its number are set.
  const bool own = v->warnCatalog != 0 && v->warnNumber != 0;
  hostMsgIssue(own ? v->warnCatalog : msg172::kCatalog, own ? v->warnNumber : msg172::kFormatTruncated,
               {msgText(v->info->name, v->info->nameLength), msgInt(v->fmtWidth)});
  // Keeps the second layout from repeating the warning.
  v->warned = 1;
}

// A slot without an entry still takes its bytes in the record, which start as zeros, so later
// offsets do not shift.
bool hasEntry(const RecSlotInfo& s) {
  switch (s.kind) {
    case RecSlot::WeightNone: return false;
    case RecSlot::ClassFmt:
    case RecSlot::ClassRaw: return true;
    case RecSlot::Resp: return s.var->info != nullptr && s.var->info->type == kVarNumeric;
    default: return s.var != nullptr && s.var->info != nullptr;
  }
}

void buildLayout(DesignCtx* c, bool withClass, HostVarMap** map, uint8_t** record) {
  ModelDesc* m = c->model;
  HostDataView* view = c->data->view;
  HostPool* pool = gHostCtx->pools[0];
  const int64_t size = zforslots(c, withClass, [](const RecSlotInfo&) {});
  if (*record != nullptr) zpoolfree(pool, *record);
  *record = size > 0 ? static_cast<uint8_t*>(zpoolneed(nullptr, pool, size, kPoolZeroed)) : nullptr;
  // An upper bound on the entries: a CLASS variable takes two with the class layout, formatted and
  // raw. The constant 2 covers the frequency and extraResp2, which have no term of their own.
  const int32_t capacity = c->respCount + c->weightCount + m->contCount + (withClass ? 2 : 1) * m->classCount + 2 +
                           (c->extraExpl != nullptr ? 1 : 0) + (c->extraResp1 != nullptr ? 1 : 0);
  hostVarMapNew(view, capacity, map);
  HostVarMap* mp = *map;
  zforslots(c, withClass, [&](const RecSlotInfo& s) {
    if (!hasEntry(s)) return;
    const int32_t number = s.var->info->number;
    int32_t conversion = kConvRaw;
    if (s.kind == RecSlot::ClassFmt) {
      hostDsVarsPrepare(view, kDsPrepFormat, number, 1);
      conversion = kConvFormatted;
      warnWidth(s.var);
    } else if (s.kind == RecSlot::ClassRaw && !withClass && s.var->info->type == kVarNumeric) {
      // Without formatted slots the numeric raw slot is the place to warn; with them, the
      // formatted slot has already done so.
      warnWidth(s.var);
    }
    hostVarMapAdd(mp, number, s.offset, nullptr, s.size, conversion, 0, 0);
  });
  hostVarMapEnd(mp);
}

}  // namespace

void zreclayout(DesignCtx* c, uint8_t withClass) {
  DesignData* d = c->data;
  // A request for the class layout also builds the numeric one if it is absent, since zrecget
  // expects both.
  if (withClass == 1 && d->mapWithClass == nullptr) buildLayout(c, true, &d->mapWithClass, &d->recWithClass);
  if (d->mapNumeric == nullptr) buildLayout(c, false, &d->mapNumeric, &d->recNumeric);
}
