// The profile factoid of an S fit or of the S start of MM.
#include <cstring>

#include "frame/msg_send.h"
#include "frame/tables/factoid.h"
#include "frame/method_blocks.h"
#include "frame/proc_ctx.h"
#include "frame/tables/tables.h"
#include "host/msg_attr.h"
#include "host/strings.h"
#include "smm/s_est.h"

namespace {

constexpr int32_t kDecimals = 4;

void entry(void* factoid, int32_t label, MsgAttr value) { zfactoidentry(factoid, label, value); }
// The three real-valued rows (c, breakdown, efficiency) share these decimals; the counts go
// through entry as integers.
void number(void* factoid, int32_t label, double value) { zfactoiddouble(factoid, label, kDecimals, value); }

}  // namespace

void zsprofile(ProcCtx* ctx, SBlock* b, const SProfileRows& r) {
  b->outManager = ctx->outManager;
  void* f = zfactoidcreate(ctx->outManager, r.templateName, r.name, r.label);
  b->factoid = f;
  entry(f, 204, attrInt(akValue, r.n));
  entry(f, 205, attrInt(akValue, r.p));
  entry(f, 206, attrInt(akValue, r.h));
  const LossFamily* family = zchifamily(r.chiType);
  entry(f, 207, attrString(akValue, hostStrLiteral(family ? family->chiName : "        ", 8)));
  number(f, 208, r.c);
  number(f, 209, r.breakdown);
  // Without the flag the row is left out, not shown as missing, and r.efficiency is never read.
  if (r.showEfficiency) number(f, 210, r.efficiency);
  // Finishing comes after the last entry, since the optional row must already be in the factoid.
  zchecked(zmsgsend(f, nullptr, omFinish, 0, nullptr));
}
