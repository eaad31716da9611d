// Steps of zmodeldesc, one file each.
#pragma once
#include <cstdint>

#include "model/model_desc.h"

struct HostDataSet;
struct StmtSlot;
struct StmtNode;

// Slot k of a node; null when the node has no such slot.
StmtSlot* zdescslot(StmtNode* node, int32_t k);
void zdesccontvars(ModelDesc* m, HostDataSet* ds, const StmtSlot* list);
void zdescclassvars(ModelDesc* m, HostDataSet* ds, const StmtSlot* list);
void zdesceffects(ModelDesc* m, const StmtSlot* effects, int32_t noIntercept);
void zdesclabelvars(ModelDesc* m);
