// The MMProfile factoid: the chi function, the fit constant c1 and the
// efficiency it was chosen for.
#include "frame/msg_send.h"
#include "frame/tables/factoid.h"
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
  mm->factoid = zfactoidcreate(mm->outManager, kTemplate, kName, 224);

  const char* chi = mm->chiFunction[0] == kChiTukey ? "Tukey   " : "Yohai   ";
  zfactoidentry(mm->factoid, 207, attrString(akValue, hostStrLiteral(chi, 8)));
  zfactoiddouble(mm->factoid, 225, 4, mm->c1);
  zfactoiddouble(mm->factoid, 210, 4, mm->eff);
  zchecked(zmsgsend(mm->factoid, nullptr, omFinish, 0, nullptr));
}
