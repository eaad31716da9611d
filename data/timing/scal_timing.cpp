// The ScalableTiming table.
#include <algorithm>
#include <cstring>

#include "data/timing/timing_tables.h"
#include "frame/proc_ctx.h"
#include "frame/tables/data_table.h"
#include "host/msg.h"
#include "host/msg_attr.h"
#include "host/services.h"
#include "host/strings.h"

namespace {

constexpr char kTemplate[] = "VORN.Durafit.ScalableTiming";
constexpr char kName[] = "ScalableTiming";
constexpr int32_t kSectionWidth = 22;

// The bound section text: a catalogue message, blank-padded and cut to the field.
void setSection(char (&field)[kSectionWidth], int32_t msg) {
  // Blanking first means a missing message gives an empty section rather than the text of the
  // previous row. No terminator is stored, as the column has fixed width.
  std::memset(field, ' ', kSectionWidth);
  int32_t len = 0;
  const char* text = hostMsgTextRef(724, msg, &len);
  if (text != nullptr && len > 0) std::memcpy(field, text, static_cast<size_t>(std::min(len, kSectionWidth)));
}

}  // namespace

void zscaltiming(ProcCtx* ctx) {
  // Without an output manager there is nothing to publish to.
  if (ctx->outManager == nullptr) return;
  // These three variables are bound to the columns by address: each row is made by setting them
  // and calling ztablerow, so they must outlive the table's use.
  char section[kSectionWidth];
  int32_t threads = 0;
  double time = 0;

  DataTable t = ztablecreate(ctx, kName, hostStrMsg(724, 420));
  MsgAttr colSection[] = {
      attrInt(akDataType, vtFixedChars),
      attrString(akName, hostStrLiteral("CodeSection", 11)),
      attrInt(akLength, kSectionWidth),
      attrBinding(section),
  };
  ztablecolumnrecs(t, colSection);
  ztablecolumn(t, vtInt, "Threads", 0, &threads);
  ztablecolumn(t, vtDouble, "time", 0, &time);
  ztableopen(ctx, t, kTemplate);

  threads = ctx->perfOptions.cpuCount;
  double shown = 0;
  auto addTimedRow = [&](double seconds, int32_t msg) {
    // Written as a negated test so that a NaN is skipped along with zero and negative times.
    if (!(seconds > 0)) return;
    time = seconds;
    setSection(section, msg);
    ztablerow(t);
    shown += time;
  };
  addTimedRow(ctx->xprodSeconds, 421);
  addTimedRow(ctx->winSeconds, 422);

  threads = 0;
  // The remainder is the time since the group started less the rows shown above: 10 seconds
  // elapsed with rows of 3 and 2 leaves 5. This row is written even when nothing was timed.
  time = hostTimerSeconds() - ctx->groupStart - shown;
  setSection(section, 423);
  ztablerow(t);

  ztableclose(ctx, t);
}
