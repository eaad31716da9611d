// The PerfSettings factoid.
#include "frame/host_services.h"
#include "frame/msg_send.h"
#include "frame/tables/factoid.h"
#include "data/timing/timing_tables.h"
#include "frame/proc_ctx.h"
#include "host/msg.h"
#include "host/msg_attr.h"
#include "host/strings.h"

namespace {

constexpr char kTemplate[] = "Vorn.Durafit.PerfSettings";
constexpr char kName[] = "PerfSettings";

// Passes only negative statuses on; zero and positive ones count as success.
void checked(int32_t status) {
  if (status < 0) zrccheck(status);
}

MsgAttr msgValue(int32_t msg) { return attrString(akValue, hostStrMsg(724, msg)); }
MsgAttr intValue(int32_t v) { return attrInt(akValue, v); }
MsgAttr yesNo(bool on) { return msgValue(on ? 402 : 403); }

}  // namespace

void zperfsettings(ProcCtx* ctx) {
  // Without an output manager there is nothing to publish to.
  if (ctx->outManager == nullptr) return;
  const PerfOptions& po = ctx->perfOptions;
  // The order matters: the new object is read back below by its position in this array.
  MsgAttr create[] = {
      attrText(akClassFamily, "elv", 3),
      attrText(akClassName, "factoid", 7),
      attrObject(akNewObject, nullptr),
      attrString(akTemplate, hostStrLiteral(kTemplate, sizeof kTemplate - 1)),
      attrInt(akKey094, -1),
      attrString(akName, hostStrLiteral(kName, sizeof kName - 1)),
      attrString(akKey10B, hostStrMsg(724, 400)),
      attrString(akLabel, hostStrMsg(724, 400)),
  };
  checked(zsendv(ctx->outManager, omCreate, create));
  // The create call fills in the akNewObject attribute, which is element 2. An attribute inserted
  // ahead of it would make this read the wrong value.
  void* factoid = create[2].v.p;

  zfactoidentry(factoid, 401, yesNo(po.threadsOn != 0));
  // Equal counts share one entry, differing counts get two. With cpuCount 4 and hostCpuCount 8,
  // entries 405 and 406 show 4 and 8; with 8 and 8, entry 404 alone shows 8.
  if (po.cpuCount != po.hostCpuCount) {
    zfactoidentry(factoid, 405, intValue(po.cpuCount));
    zfactoidentry(factoid, 406, intValue(po.hostCpuCount));
  } else {
    zfactoidentry(factoid, 404, intValue(po.cpuCount));
  }
  if (po.details != 0) {
    zfactoidentry(factoid, 407, intValue(ctx->winMinWork));
    zfactoidentry(factoid, 408, intValue(ctx->xprodMinWork));
    zfactoidentry(factoid, 409, yesNo(po.force != 0));
  }
  // The factoid is finished only after its last entry, and released last because the pointer is
  // not used afterwards.
  checked(zmsgsend(factoid, nullptr, omFinish, 0, nullptr));
  checked(omRelease(factoid));
}
