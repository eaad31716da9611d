// The names of the EFFECT statements parsed so far, gathered once per grammar
// context: a MODEL term may name one of them.
#include <cstring>

#include "frame/text/text.h"
#include "host/datasets.h"
#include "host/msg_ids.h"
#include "model/grammar/model_grammar.h"

namespace {

bool isEffectStmt(const StmtNode* n) { return std::memcmp(n->name, "EFFECT ", 7) == 0; }
bool isModelStmt(const StmtNode* n) { return std::memcmp(n->name, "MODEL   ", 8) == 0; }

const void* nameListOf(const StmtNode* n) {
  if (!n->slots || n->maxSlot < kEffectNameSlot) return nullptr;
  const StmtSlot& s = n->slots[kEffectNameSlot];
  return s.present ? s.items : nullptr;
}

// The EFFECT statements before the MODEL statement; -1 while one of them has
// no name yet (it is still being parsed).
int32_t countEffectStmts(const StmtNode* list) {
  int32_t count = 0;
  for (const StmtNode* n = list; n && !isModelStmt(n); n = n->next) {
    if (!isEffectStmt(n)) continue;
    if (!nameListOf(n)) return -1;
    ++count;
  }
  return count;
}

}  // namespace

void zgathereffnames(ModelParseState* state, ModelGrammarCtx* ctx) {
  ctx->effNamesDone = 1;
  const int32_t count = countEffectStmts(state->stmtList);
  if (count < 0) {
    ctx->effNamesDone = 0;
    return;
  }
  ctx->effNameCount = 0;
  if (count == 0) return;

  ctx->effNames = static_cast<char**>(zgramalloc(int64_t{count} * static_cast<int64_t>(sizeof(char*))));
  int32_t stored = 0;
  for (const StmtNode* n = state->stmtList; n && !isModelStmt(n); n = n->next) {
    if (!isEffectStmt(n)) continue;
    const char* text = nullptr;
    int32_t length = 0;
    if (znameget(nameListOf(n), 0, &text, &length) != 0) continue;
    int32_t number = 0;
    if (state->dataSet) hostDsFindVar(state->dataSet, text, length, &number, 0);
    if (number != 0) {
      zgramerror(msg174::kEffectNameIsVariable, {msgText(text, length)});
      break;
    }
    bool repeated = false;
    for (int32_t k = 0; k < stored && !repeated; ++k)
      repeated = zcmpnocase(text, static_cast<uint64_t>(length), ctx->effNames[k], std::strlen(ctx->effNames[k]), 0) == 0;
    if (repeated) {
      zgramerror(msg174::kEffectNameRepeated, {msgText(text, length)});
      break;
    }
    char* copy = static_cast<char*>(zgramalloc(length + 1));
    std::memcpy(copy, text, static_cast<size_t>(length));
    ctx->effNames[stored++] = copy;
  }
  ctx->effNameCount = stored;
}
