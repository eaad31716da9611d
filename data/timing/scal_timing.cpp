// The ScalableTiming table.
#include <algorithm>
#include <cstring>

#include "data/timing/timing_tables.h"
#include "frame/proc_ctx.h"
#include "host/msg.h"
#include "host/msg_attr.h"
#include "host/services.h"
#include "host/strings.h"

namespace {

constexpr char kTemplate[] = "VORN.Durafit.ScalableTiming";
constexpr char kName[] = "ScalableTiming";
constexpr int32_t kSectionWidth = 22;

void checked(int32_t status) {
  if (status < 0) zrccheck(status);
}

// The bound section text: a catalogue message, blank-padded and cut to the field.
void setSection(char (&field)[kSectionWidth], int32_t msg) {
  std::memset(field, ' ', kSectionWidth);
  int32_t len = 0;
  const char* text = hostMsgTextRef(724, msg, &len);
  if (text != nullptr && len > 0) std::memcpy(field, text, static_cast<size_t>(std::min(len, kSectionWidth)));
}

}  // namespace

void zscaltiming(ProcCtx* ctx) {
  // Without an output manager there is nothing to publish to.
  if (ctx->outManager == nullptr) return;
  char section[kSectionWidth];
  int32_t threads = 0;
  double time = 0;

  MsgAttr create[] = {
      attrText(akClassFamily, "elv", 3),
      attrText(akClassName, "data", 4),
      attrObject(akNewObject, nullptr),
      attrInt(akKey094, -1),
      attrString(akName, hostStrLiteral(kName, sizeof kName - 1)),
      attrString(akLabel, hostStrMsg(724, 420)),
  };
  checked(zsendv(ctx->outManager, omCreate, create));
  void* data = create[2].v.p;

  MsgAttr colSection[] = {
      attrInt(akDataType, vtFixedChars),
      attrString(akName, hostStrLiteral("CodeSection", 11)),
      attrInt(akLength, kSectionWidth),
      attrBinding(section),
  };
  checked(zsendv(data, omAddColumn, colSection));
  MsgAttr colThreads[] = {
      attrInt(akDataType, vtInt),
      attrString(akName, hostStrLiteral("Threads", 7)),
      attrBinding(&threads),
  };
  checked(zsendv(data, omAddColumn, colThreads));
  MsgAttr colTime[] = {
      attrInt(akDataType, vtDouble),
      attrString(akName, hostStrLiteral("time", 4)),
      attrBinding(&time),
  };
  checked(zsendv(data, omAddColumn, colTime));
  checked(zmsgsend(data, nullptr, omEndColumns, 0, nullptr));

  MsgAttr open[] = {
      attrObject(akArg, nullptr),
      attrObject(akDataObject, data),
      attrString(akTemplate, hostStrLiteral(kTemplate, sizeof kTemplate - 1)),
  };
  checked(zsendv(ctx->outManager, omOpenOutput, open));
  void* handle = open[0].v.p;

  threads = ctx->perfOptions.cpuCount;
  double shown = 0;
  auto addTimedRow = [&](double seconds, int32_t msg) {
    if (!(seconds > 0)) return;
    time = seconds;
    setSection(section, msg);
    checked(zmsgsend(data, nullptr, omAddRow, 0, nullptr));
    shown += time;
  };
  addTimedRow(ctx->xprodSeconds, 421);
  addTimedRow(ctx->winSeconds, 422);

  threads = 0;
  time = hostTimerSeconds() - ctx->groupStart - shown;
  setSection(section, 423);
  checked(zmsgsend(data, nullptr, omAddRow, 0, nullptr));

  checked(zmsgsend(data, nullptr, omFinish, 0, nullptr));
  MsgAttr close[] = {attrObject(akArg, handle)};
  checked(zsendv(ctx->outManager, omCloseOutput, close));
}
