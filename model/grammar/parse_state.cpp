// The model parse state in the host's procedure record, the DEBUG flags, and
// the grammar contexts.
#include <cstring>

#include "frame/host_services.h"
#include "frame/text/text.h"
#include "model/grammar/model_grammar.h"

ModelParseState* zparsestate() {
  return static_cast<ModelParseState*>(gHostCtx->session->proc->modelParseState);
}

namespace {

constexpr int32_t kDebugBufferSize = 200;

void upcaseCopy(char* text, int32_t length) {
  HostLocale* locale = gHostCtx->locale;
  if (locale && locale->active) {
    hostUpcaseLocale(text, length, locale);
    return;
  }
  for (int32_t i = 0; i < length; ++i)
    text[i] = static_cast<char>(gHostCtx->upcase[static_cast<unsigned char>(text[i])]);
}

void readDebugSetting(ModelParseState* state) {
  int32_t reported = 0;
  const char* text = hostSettingText("DEBUG", &reported);
  if (!text) return;
  const int32_t n = static_cast<int32_t>(std::strlen(text));
  if (n == 0 || zallchar(' ', text, n)) return;

  char local[kDebugBufferSize];
  char* copy = local;
  if (n > kDebugBufferSize) {
    copy = static_cast<char*>(zpoolalloc(gHostCtx->pools[0], n, kPoolPlain));
    if (!copy) return;  // the flags stay off; nothing else depends on them
  }
  std::memcpy(copy, text, static_cast<size_t>(n));
  upcaseCopy(copy, n);
  state->debugSyn = zindexstr(copy, n, "SYN", 3) >= 0 ? 1 : 0;
  state->debugSem = zindexstr(copy, n, "SEM", 3) >= 0 ? 1 : 0;
  if (copy != local) zpoolfree(gHostCtx->pools[0], copy);
}

}  // namespace

void zparseinit() {
  auto* state = static_cast<ModelParseState*>(zpoolalloc(gHostCtx->pools[0], sizeof(ModelParseState), kPoolZeroed));
  if (!state) {
    hostMsgNoMemory(static_cast<int64_t>(sizeof(ModelParseState)));
    hostStepEnd(1016, 0);
  }
  gHostCtx->session->proc->modelParseState = state;
  // The host kernel values the parse state can hold are never read by the
  // module; they are not fetched.
  readDebugSetting(state);
}

ModelGrammarCtx* zgrammarctxmake(int32_t nameWidth, int32_t defaultRole) {
  auto* ctx = static_cast<ModelGrammarCtx*>(zgramalloc(sizeof(ModelGrammarCtx)));
  ctx->nameWidth = nameWidth;
  ctx->defaultRole = defaultRole;
  zbarclear(ctx);
  ctx->chainHead = nullptr;
  ctx->chainTail = &ctx->chainHead;
  zparsestate()->grammarCtx = ctx;
  return ctx;
}

void zmodelctxnew(int32_t nameWidth, int32_t defaultRole) {
  zgrammarctxmake(nameWidth, defaultRole);
  ModelParseState* state = zparsestate();
  if (!state->actionRoutine) state->actionRoutine = reinterpret_cast<void*>(&zmodelact);
}
