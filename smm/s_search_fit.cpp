// The search step that the S fit and MM's S start share: its chi family and
// constant, its profile table and its subset size.
#include "frame/proc_ctx.h"
#include "frame/warn.h"
#include "host/msgarg.h"
#include "smm/s_est.h"

int32_t zssearchfit(ProcCtx* ctx, SBlock* b, int32_t n, int32_t p, int32_t h, int32_t candidates,
                    const SSearchRole& role, double* scale) {
  const int32_t chiType = zchifamily(b->chiFunction[0]) ? b->chiFunction[0] : kChiTukey;
  const LossFamily* family = zchifamily(chiType);
  const double c = b->k0;
  if (role.profile)
    zsprofile(ctx, b,
              SProfileRows{role.profileTemplate, role.profileName, role.profileLabel, n, p, h, chiType, c,
                           zsbreakdown(chiType, c, ctx->chiBeta), ctx->sEfficiency, role.showEfficiency});

  int32_t hSearch = h;
  if (h > n) {
    zwarn(ctx, msg724::kSubsetSizeTooLarge, {msgInt(h), msgInt(n)});
    hSearch = n;
  }
  const SSearchArgs args{n, p, hSearch, candidates, ctx->chiBeta, b->maxIter, b->tolerance, ctx->singular,
                         ctx->failRatio, static_cast<uint32_t>(ctx->seed), c, &family->chiSums,
                         role.tooManyMessage, role.collapseRaises, role.exactWarns};
  return zssearch(ctx, b, args, scale);
}
