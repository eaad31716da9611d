// The MMProfile factoid: the chi function, the fit constant c1 and the
// efficiency it was chosen for.
#include "frame/proc_ctx.h"
#include "frame/tables/tables.h"
#include "host/msg.h"
#include "host/msg_attr.h"
#include "host/strings.h"
#include "smm/mm.h"
#include "smm/mm_fit.h"

namespace {
constexpr char kTemplate[] = "Vorn.Durafit.MMProfile";
constexpr char kName[] = "MMProfile";
}  // namespace

void zmmprofile(ProcCtx* ctx) {
  MmBlock* mm = ctx->mmBlock;
  mm->outManager = ctx->outManager;
  MsgAttr create[] = {
      attrText(akClassFamily, "elv", 3),
      attrText(akClassName, "factoid", 7),
      attrObject(akNewObject, nullptr),
      attrInt(akKey094, -1),
      attrString(akTemplate, hostStrLiteral(kTemplate, sizeof kTemplate - 1)),
      attrString(akKey10B, hostStrMsg(724, 224)),
      attrString(akName, hostStrLiteral(kName, sizeof kName - 1)),
      attrString(akLabel, hostStrMsg(724, 224)),
  };
  zchecked(zsendv(mm->outManager, omCreate, create));
  mm->factoid = create[2].v.p;

  const char* chi = mm->chiFunction[0] == kChiTukey ? "Tukey   " : "Yohai   ";
  MsgAttr name[] = {attrString(akLabel, hostStrMsg(724, 207)), attrString(akValue, hostStrLiteral(chi, 8))};
  zchecked(zsendv(mm->factoid, omAddEntry, name));
  MsgAttr c1[] = {attrString(akLabel, hostStrMsg(724, 225)), attrInt(akKey10E, 4), attrDouble(akValue, mm->c1)};
  zchecked(zsendv(mm->factoid, omAddEntry, c1));
  MsgAttr eff[] = {attrString(akLabel, hostStrMsg(724, 210)), attrInt(akKey10E, 4), attrDouble(akValue, mm->eff)};
  zchecked(zsendv(mm->factoid, omAddEntry, eff));
  zchecked(zmsgsend(mm->factoid, nullptr, omFinish, 0, nullptr));
}
