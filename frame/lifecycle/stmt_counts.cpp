// The set-up's walk over the statements, and the width of the TEST labels.
#include <cstring>

#include "frame/lifecycle/setup_steps.h"
#include "frame/proc_ctx.h"
#include "frame/warn.h"
#include "host/grammar.h"
#include "host/kernel.h"
#include "host/session.h"

namespace {

constexpr int32_t kTestLabelSlot = 2;
constexpr int32_t kTestLabelSize = static_cast<int32_t>(sizeof(ProcCtx::testLabel));

int32_t labelLength(const StmtNode* n) {
  const StmtSlot* s = stmtSlot(n, kTestLabelSlot);
  if (!s || !s->items) return 0;
  int16_t length = 0;
  std::memcpy(&length, s->items, sizeof length);
  return length;
}

// With two or more TEST statements an unlabelled one is labelled " i"; the
// width must hold the widest of those numbers.
void numberLabels(ProcCtx* ctx, int32_t tests) {
  std::memset(ctx->testLabel, ' ', sizeof ctx->testLabel);
  if (tests < 2) return;
  for (int32_t i = 1; i <= tests; ++i) {
    const int32_t n = hostFormatText(ctx->testLabel, kTestLabelSize, " %i", {msgInt(i)});
    std::memset(ctx->testLabel + n, ' ', static_cast<size_t>(kTestLabelSize - n));
    ctx->testLabelLen = n;
    if (n > ctx->testLabelWidth) ctx->testLabelWidth = n;
  }
}

}  // namespace

StmtCounts zcountstmts(ProcCtx* ctx, StmtNode* list) {
  StmtCounts c{0, 0, nullptr};
  for (StmtNode* n = list; n; n = n->next) {
    switch (n->name[0]) {
      case 'M':
        ++c.models;
        c.lastModel = n;
        break;
      case 'O':
        if (c.models == 0) {
          zwarn(ctx, msg724::kOutputBeforeModel);
        }
        break;
      case 'T': {
        if (c.models == 0) {
          zwarn(ctx, msg724::kTestBeforeModel);
        }
        ++c.tests;
        const int32_t l = labelLength(n);
        if (l > ctx->testLabelWidth) ctx->testLabelWidth = l;
        break;
      }
      default: break;
    }
  }
  if (c.tests >= 1) numberLabels(ctx, c.tests);
  return c;
}
