// Small helpers the model grammar's routines share: pool blocks, the PROC
// node's lists, statement names, errors and tokens.
#include <algorithm>
#include <cstring>

#include "frame/host_services.h"
#include "host/kernel.h"
#include "model/grammar/model_grammar.h"

// Gives the grammar's routines pool memory, the first statement's slots, resets of the shared
// parse state, and name and token tests. The allocators end the step on failure instead of
// returning null.
HostPool* zgrampool() { return gHostCtx->pools[1]; }

void* zgramalloc(int64_t size) {
  void* b = zpoolalloc(zgrampool(), static_cast<int32_t>(size), kPoolZeroed);
  if (!b) {
    hostMsgNoMemory(size);
    hostStepEnd(1016, 0);
  }
  return b;
}

// The block may move, so the caller must store the returned pointer.
void* zgramgrow(void* block, int64_t newBytes) {
  void* b = hostPoolRealloc(zgrampool(), block, newBytes, 0x1006);
  if (!b) {
    hostMsgNoMemory(newBytes);
    hostStepEnd(1016, 0);
  }
  return b;
}

// The minimum of 25 leaves room for the fixed long name even when the name width is small.
char* zeffnamebuf(const ModelGrammarCtx* ctx) {
  return static_cast<char*>(zgramalloc(std::max(ctx->nameWidth + 1, 25)));
}

StmtSlot* zprocslot(int32_t k) {
  StmtNode* proc = zparsestate()->stmtList;
  if (!proc || !proc->slots || k > proc->maxSlot) return nullptr;
  return &proc->slots[k];
}

// Matches a prefix, so a longer name that begins with it passes too.
bool zstmtnameis(const StmtNode* node, const char* prefix) {
  if (!node) return false;
  const size_t n = std::strlen(prefix);
  return std::memcmp(node->name, prefix, std::min<size_t>(n, sizeof node->name)) == 0;
}

void zgramerror(int32_t number, std::initializer_list<HostMsgArg> args) {
  hostMsgIssue(kModelCatalog, number, args);
  // From here on zmodelact ignores further actions while the status is set.
  zparsestate()->parseStatus = kParseStatementError;
}

void zclearops(ModelGrammarCtx* ctx) {
  for (int32_t& c : ctx->opCount) c = 0;
  ctx->maxOrder = 0;
}

// Resets the pointers without freeing the terms. With the tail back at the head, the next term
// appended becomes the first.
void zbarclear(ModelGrammarCtx* ctx) {
  ctx->barHead = nullptr;
  ctx->barTail = &ctx->barHead;
}

void zitemname(const HostToken* item, const char** text, int32_t* length) {
  const char* t = item ? item->text : nullptr;
  int32_t n = t ? item->length : 0;
  // A name literal such as 'abc'N has length 6; dropping the opening quote and the last two
  // characters leaves abc, length 3.
  if (n > 2 && (t[0] == '"' || t[0] == '\'') && (t[n - 1] == 'N' || t[n - 1] == 'n') && t[n - 2] == t[0]) {
    ++t;
    n -= 3;
  }
  *text = t;
  *length = n;
}

bool ztokenis(const HostToken* token, char c) {
  return token && token->length == 1 && token->text && token->text[0] == c;
}

// The nestv ids do not count toward the order of an effect.
int32_t zidcount(const EffectSpec* e) { return e->cont.count + e->cross.count + e->nest.count; }
