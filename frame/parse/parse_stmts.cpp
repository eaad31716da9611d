// zparsestmts: the statement parse of a run, one step after another. The
// steps after the parse itself (the PROC settings, data sets and stores) come
// with the run lifecycle.
#include "frame/parse/parse_stmts.h"

#include "frame/grammar/zstmtgrammar.h"
#include "host/parse.h"
#include "model/grammar/model_grammar.h"


namespace {

// A fresh parse state for the parse. The DEBUG flags zparseinit read are
// kept: the semantic actions' trace depends on them.
void prepareParseState() {
  ModelParseState* state = zparsestate();
  const uint8_t syn = state->debugSyn;
  const uint8_t sem = state->debugSem;
  *state = ModelParseState{};
  state->debugSyn = syn;
  state->debugSem = sem;
  zmodelctxnew(20, 1);
}

void runParser(void* stmtBuffer) {
  uint8_t result[64] = {};
  hostParseStmts(zstmtgrammar(), zparsestate(), 0, 0, &zmodelact, &zmodelstmtcb, result, 1, stmtBuffer);
}

// An empty statement list or a parse that met an error ends the step.
void checkParse() {
  const ModelParseState* state = zparsestate();
  if (!state->stmtList || state->parseStatus != 0) hostStepEnd(2000, 0);
}

}  // namespace

void zparsestmts(ProcCtx* ctx) {
  (void)ctx;
  prepareParseState();
  runParser(nullptr);
  checkParse();
}
