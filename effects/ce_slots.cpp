// Reading the EFFECT statement's slots, and the builder's messages.
#include "effects/ce_build.h"
#include "host/kernel.h"

// Reads statement slots, where a null lookup means that the slot was not given: the number then
// falls back to the caller's default, the count to 0 and the items to null.
bool zceslotgiven(const StmtNode* s, int k) { return stmtSlot(s, k) != nullptr; }

double zceslotnum(const StmtNode* s, int k, double dflt) {
  const StmtSlot* slot = stmtSlot(s, k);
  return slot != nullptr ? slot->v.number : dflt;
}

// A count of 0 covers both an absent slot and an empty list; zceslotgiven tells them apart.
int32_t zceslotcount(const StmtNode* s, int k) {
  const StmtSlot* slot = stmtSlot(s, k);
  return slot != nullptr ? slot->v.list.count : 0;
}

void* zceslotitems(const StmtNode* s, int k) {
  const StmtSlot* slot = stmtSlot(s, k);
  return slot != nullptr ? slot->items : nullptr;
}

void zceerror(ModelDesc* m, int32_t number, int32_t severity, std::initializer_list<HostMsgArg> args) {
  hostMsgIssue(174, number, args);
  zmodelseverity(m, severity);
}
