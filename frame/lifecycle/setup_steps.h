// The statement walk of the set-up: MODEL and TEST counts, the warnings for
// OUTPUT and TEST statements before any MODEL statement, and the TEST labels.
#pragma once
#include <cstdint>

struct ProcCtx;
struct StmtNode;

struct StmtCounts {
  int32_t models;
  int32_t tests;
  StmtNode* lastModel;  // the MODEL statement in use
};

StmtCounts zcountstmts(ProcCtx* ctx, StmtNode* list);
