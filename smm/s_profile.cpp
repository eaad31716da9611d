// The profile factoid of an S fit or of the S start of MM.
#include <cstring>

#include "frame/method_blocks.h"
#include "frame/proc_ctx.h"
#include "frame/tables/tables.h"
#include "host/msg_attr.h"
#include "host/strings.h"
#include "smm/s_est.h"

namespace {

constexpr int32_t kDecimals = 4;

HostString* literal(const char* text) { return hostStrLiteral(text, static_cast<int32_t>(std::strlen(text))); }

void entry(void* factoid, int32_t label, MsgAttr value) {
  MsgAttr rec[] = {attrString(akLabel, hostStrMsg(724, label)), value};
  zchecked(zsendv(factoid, omAddEntry, rec));
}
void number(void* factoid, int32_t label, double value) {
  MsgAttr rec[] = {attrString(akLabel, hostStrMsg(724, label)), attrInt(akKey10E, kDecimals),
                   attrDouble(akValue, value)};
  zchecked(zsendv(factoid, omAddEntry, rec));
}

}  // namespace

void zsprofile(ProcCtx* ctx, SBlock* b, const SProfileRows& r) {
  b->outManager = ctx->outManager;
  MsgAttr create[] = {
      attrText(akClassFamily, "elv", 3),
      attrText(akClassName, "factoid", 7),
      attrObject(akNewObject, nullptr),
      attrInt(akKey094, -1),
      attrString(akTemplate, literal(r.templateName)),
      attrString(akKey10B, hostStrMsg(724, r.label)),
      attrString(akName, literal(r.name)),
      attrString(akLabel, hostStrMsg(724, r.label)),
  };
  zchecked(zsendv(ctx->outManager, omCreate, create));
  void* f = create[2].v.p;
  b->factoid = f;
  entry(f, 204, attrInt(akValue, r.n));
  entry(f, 205, attrInt(akValue, r.p));
  entry(f, 206, attrInt(akValue, r.h));
  const SChiFamily* family = zschifamily(r.chiType);
  entry(f, 207, attrString(akValue, hostStrLiteral(family ? family->name : "        ", 8)));
  number(f, 208, r.c);
  number(f, 209, r.breakdown);
  if (r.showEfficiency) number(f, 210, r.efficiency);
  zchecked(zmsgsend(f, nullptr, omFinish, 0, nullptr));
}
