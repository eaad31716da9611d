// The host's THREADS and CPUCOUNT system options, and the performance
// statement that refines them.
#include <cstring>

#include "frame/options/options.h"
#include "frame/proc_ctx.h"
#include "host/grammar.h"
#include "host/kernel.h"
#include "host/kernel_iface.h"
#include "host/msg_ids.h"
#include "host/services.h"
#include "host/session.h"

namespace {

// Works out whether threads are used, how many CPUs to count on and what performance detail to
// report. The system options give the starting values, and the performance statement, if there is
// one, then overrides them. zthreadopts stops after the system options, while zperformopts does
// both steps and also records the host's own CPU count.
enum PerfFlag : int {
  kFlagThreads = 1,
  kFlagNoThreads = 2,
  kFlagCpuMin = 3,
  kFlagCpuMax = 4,
  kFlagCpuActual = 5,
  kFlagDetails = 6,
  kFlagNoTiming = 7,
  kFlagStatus = 8,
  kFlagAllDetails = 9,
  kFlagForce = 10,
};
constexpr int32_t kSlotCpuCount = 1;
constexpr int32_t kCpuMax = 1024;

// A system option that cannot be read ends the step.
double systemOption(const char* name, const char* problem) {
  double v = 0.0;
  // A nonzero return means the option could not be read; the note is logged before the step ends
  // so that the log shows the cause.
  if (hostOptGetNum(name, static_cast<int32_t>(std::strlen(name)), &v) != 0) {
    hostLogNote(problem);
    hostStepEnd(1012, 0);
  }
  return v;
}

int32_t hostCpuCount() {
  int64_t value = 0;
  int64_t size = sizeof value;
  // A failed query and a count of zero both become one CPU, so the result is never zero because
  // the host did not answer.
  if (kifProperty(u"host.cpucount", 13, 3, &value, &size) != 0 || value == 0) return 1;
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value) & 0xFFFFFFFFu));
}

void readSystemOptions(uint8_t* threadsOn, int32_t* cpuCount) {
  *threadsOn = systemOption("THREADS", "problem with global threads option") != 0.0 ? 1 : 0;
  *cpuCount = ztruncint(systemOption("CPUCOUNT", "problem with global cpucount option"), 1);
}

// Only the first seven bytes are compared, so longer names with this beginning match too, and the
// name must have seven readable bytes.
bool isPerformStmt(const StmtNode* n) { return std::memcmp(n->name, "PERFORM", 7) == 0; }

// CPUCOUNT= of the statement, first match wins; the system value otherwise.
int32_t statementCpuCount(const StmtNode* s, int32_t hostCpus, int32_t system) {
  if (stmtFlag(s, kFlagCpuMin)) return 1;
  if (stmtFlag(s, kFlagCpuMax)) return kCpuMax;
  if (stmtFlag(s, kFlagCpuActual)) return hostCpus;
  // The value is truncated, so 3.7 gives 3, and NaN falls back to the system value.
  if (stmtSlot(s, kSlotCpuCount)) return zoptint(s, kSlotCpuCount, system);
  return system;
}

}  // namespace

void zthreadopts(uint8_t* threadsOn, int32_t* cpuCount) { readSystemOptions(threadsOn, cpuCount); }

void zperformopts(StmtNode* list, PerfOptions* out) {
  *out = PerfOptions{};
  int32_t found = 0;
  for (StmtNode* n = list; n; n = n->next) {
    if (!isPerformStmt(n)) continue;
    // Later statements overwrite earlier ones, so the last one in the list takes effect; the count
    // serves only the message below.
    out->statement = n;
    ++found;
  }
  if (found > 1) hostMsgIssue(210, msg210::kManyPerformance, {msgInt(found)});
  out->hostCpuCount = hostCpuCount();
  // Must run before the statement is applied: these values stand if there is no statement, and
  // cpuCount is the fallback of statementCpuCount.
  readSystemOptions(&out->threadsOn, &out->cpuCount);
  const StmtNode* s = out->statement;
  if (!s) return;
  if (stmtFlag(s, kFlagThreads)) out->threadsOn = 1;
  // Tested after THREADS, so NOTHREADS wins when both are given.
  if (stmtFlag(s, kFlagNoThreads)) out->threadsOn = 0;
  out->details = stmtFlag(s, kFlagDetails);
  out->allDetails = stmtFlag(s, kFlagAllDetails);
  // Timing is part of the details: without the details flag it stays off.
  out->timing = out->details && !stmtFlag(s, kFlagNoTiming);
  out->status = stmtFlag(s, kFlagStatus);
  out->force = stmtFlag(s, kFlagForce);
  // The argument cpuCount still holds the system value, which is replaced only when the statement
  // has a CPU option.
  out->cpuCount = statementCpuCount(s, out->hostCpuCount, out->cpuCount);
}
