// Thin wrappers over the host's thread-pool extension: load and create, queue
// an item, wait for all queued items, shut down.
#include "data/threads/puddle.h"

#include "host/kernel.h"
#include "host/services.h"
#include "host/thread_pool.h"

namespace {
constexpr char16_t kPuddleExtName[] = u"qvepdl";
// Length without the terminating zero: the six characters of "qvepdl".
constexpr int32_t kPuddleExtNameLen = 6;

[[noreturn]] void puddleFatal(const char* line) {
  hostLogNote(line);
  hostStepEnd(1012, 0);
}
}  // namespace

// Returns 0 with the pool running, 1 when the extension does not load and 2 when the pool is not
// created; with kPudFatal either failure ends the step instead. After a 2 the extension stays in
// team->poolExt, from where zpudt releases it.
int32_t zpudi(ParTeam* team, int32_t threads, uint32_t flags, PuddleWorkerFn* worker) {
  team->poolExt = qvExtensionLoad(kPuddleExtName, kPuddleExtNameLen);
  if (team->poolExt == nullptr) {
    if ((flags & kPudFatal) == 0) return 1;
    puddleFatal("qvExtensionLoad failed in zpudi");
  }
  PuddleParams params{};
  params.threads = threads;
  params.threadsAgain = threads;
  params.one = 1;
  params.worker = worker;
  params.flags = 0xA0000000u;
  team->pool = tpdlCreate(team->poolExt, &params);
  if (team->pool != nullptr) return 0;
  if ((flags & kPudFatal) == 0) return 2;
  puddleFatal("tpdlCreate failed in zpudi");
}

// A nonzero status ends the step, so a caller only ever sees 0 returned.
int32_t puddleEnque(ParTeam* team, void* item) {
  const int32_t status = tpdlEnqueue(team->pool, item);
  if (status != 0) puddleFatal("puddleEnque failed");
  return status;
}

void zpudlwt(ParTeam* team) {
  HostEventDesc desc;
  hostEventDescInit(&desc);
  HostEvent* done = kifCreateEvent(&desc);
  if (done == nullptr) puddleFatal("zpudlwt failed");
  if (tpdlArmCompletion(team->pool, done) != 0) {
    // puddleFatal does not return, so the event has to be released first.
    eventRelease(done);
    puddleFatal("zpudlwt failed");
  }
  hostEventWait(nullptr, 1, 1, &done);
  eventRelease(done);
  tpdlEndWait(team->pool);
}

// Copes with a team whose setup stopped halfway, since each pointer is tested by itself. The pool
// goes before the extension that created it.
void zpudt(ParTeam* team) {
  if (team->pool != nullptr) {
    tpdlShutdown(team->pool);
    tpdlRelease(team->pool);
  }
  if (team->poolExt != nullptr) extRelease(team->poolExt);
}
