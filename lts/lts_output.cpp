// The two factoids of the LTS fit and its FitStatus label.
#include <cstring>

#include "frame/msg_send.h"
#include "frame/tables/factoid.h"
#include "frame/proc_ctx.h"
#include "frame/tables/tables.h"
#include "host/msg_attr.h"
#include "host/services.h"
#include "host/strings.h"
#include "lts/lts_fit.h"

namespace {
// Numeric format of the factoids' double entries.
constexpr int32_t kDoubleFormat = 4;

HostString* literal(const char* text) { return hostStrLiteral(text, static_cast<int32_t>(std::strlen(text))); }
}  // namespace

// The object is created first, by a message to the output manager, because name and label are then
// set on the object itself. The one label number supplies both akKey10B and akLabel.
void* zltsfactoid(ProcCtx* ctx, const char* name, const char* templ, int32_t label) {
  MsgAttr create[] = {
      attrText(akClassFamily, "elv", 3),
      attrText(akClassName, "factoid", 7),
      attrObject(akNewObject, nullptr),
      attrString(akTemplate, literal(templ)),
  };
  zchecked(zsendv(ctx->outManager, omCreate, create));
  // The new object comes back in the akNewObject attribute, so this index must follow it if the
  // array is reordered.
  void* f = create[2].v.p;
  MsgAttr attrs[] = {attrString(akName, literal(name)), attrString(akKey10B, hostStrMsg(724, label)),
                     attrString(akLabel, hostStrMsg(724, label))};
  zchecked(omSetAttrs(f, 3, attrs));
  return f;
}

void zltsentryint(void* factoid, int32_t label, int32_t value) { zfactoidentry(factoid, label, attrLong(akValue, value)); }

void zltsentrydouble(void* factoid, int32_t label, double value) {
  zfactoiddouble(factoid, label, kDoubleFormat, value);
}

// Finishing comes before the release, since it still needs the object; the caller must not use the
// pointer afterwards.
void zltsfactoidend(void* factoid) {
  zchecked(zmsgsend(factoid, nullptr, omFinish, 0, nullptr));
  zchecked(omRelease(factoid));
}

void zltsfitstatus(ProcCtx* ctx, int32_t label) {
  int32_t len = 0;
  const char* text = hostMsgTextRef(724, label, &len);
  // Blanking first keeps a shorter text from leaving the tail of an earlier status, and a null or
  // empty text gives a blank one.
  std::memset(ctx->fitStatus, ' ', sizeof ctx->fitStatus);
  // No terminator is added, and a 15-byte text loses its last 3 bytes.
  if (text && len > 0) std::memcpy(ctx->fitStatus, text, static_cast<size_t>(len < 12 ? len : 12));
}
