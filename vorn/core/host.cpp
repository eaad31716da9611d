/*
 * Builds the context and the entry tables handed to the module, and carries a step from start to
 * end. The constructor fills the tables with a stub, makes the object the current host and lets
 * the service families register over the stubs. A step then goes through beginStep, runStep and
 * endStep; stepEnd leaves the body by throwing StepEnded, which runStep turns into a code, while
 * worker failures arrive through carried_. One non-recursive mutex guards pools, kept objects,
 * strings and hook counters, so code holding it must not call a method that locks it again.
 */
#include "host/threads.h"
#include "vorn/core/host.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include "vorn/catalog/catalog.h"
#include "vorn/core/log.h"
#include "vorn/core/pool_impl.h"
#include "vorn/language/language.h"
#include "vorn/names/names.h"
#include "vorn/matrix/matrix.h"
#include "vorn/data/library.h"
#include "vorn/extensions/extensions.h"
#include "vorn/parser/parser_host.h"
#include "vorn/session/session_services.h"
#include "vorn/core/service_entry.h"

namespace vorn {

namespace {
Host* gCurrent = nullptr;
// Set by beginStep and compared by onStepThread; it decides whether stepEnd may run the
// termination handler.
std::thread::id gStepThread;

// Any entry that our host does not provide ends the step with an internal error.
void unavailableService() {
  // stepEnd throws, so control does not go back to the module after a call to a missing service.
  Host& h = currentHost();
  h.logLine('E', "Internal error: the module called a host service that this host does not provide.", 0, 9);
  h.stepEnd(9999);
}

HostThreadObj* kifNoThread(HostKernelIface*) { return nullptr; }
int32_t kifQuery(HostKernelIface*, int32_t, uint32_t, int32_t* out) {
  if (out) *out = 0;
  return 0;
}
}  // namespace

// Dereferences without a check, so a Host must exist; haveHost tells whether one does.
Host& currentHost() { return *gCurrent; }
bool haveHost() { return gCurrent != nullptr; }

Host::Host(HostOptions options) : options_(std::move(options)) {
  // Both outer arrays get their full size here and are not resized later, because ctx_.vectors
  // keeps pointing at vectorArray_'s storage.
  tables_.resize(kHostVectorCount);
  vectorArray_.resize(kHostVectorCount, nullptr);
  // Every vector the module may use gets a table of 64 entries, each first
  // pointing at the unavailable-service stub.
  for (int v : {HostCore, HostObjects, HostCollate, HostTree, HostMatrix, HostKernel, HostLanguage, HostUtilFiles,
                HostMacro, HostStmtParser, HostTimer, HostLog, HostDataSets, HostDataSetOut, HostStrings,
                HostOutputRoot, HostSort}) {
    tables_[v].assign(64, reinterpret_cast<void*>(&unavailableService));
    vectorArray_[v] = tables_[v].data();
  }
  for (int c = 0; c < 256; ++c) {
    int u = c;
    if (c >= 'a' && c <= 'z') u = c - 32;
    // Accented letters of the single-byte set sit 32 above their capitals too, so 0xE9 becomes
    // 0xC9. 0xF7 is left out because it is the division sign, not a letter.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) u = c - 32;
    upcase_[c] = static_cast<uint8_t>(u);
  }
  // The active field doubles as the on/off switch: it points at the locale itself or is null.
  locale_.active = options_.collateLocale ? &locale_ : nullptr;
  session_.record = &sessionRecord_;
  session_.proc = &procRecord_;
  sessionRecord_.handle = &sessionRecord_;

  kernelEntries_.assign(kifentry::kCount, reinterpret_cast<void*>(&unavailableService));
  kernelEntries_[kifentry::kCurrentThread] = VORN_SERVICE(KifCurrentThreadFn, kifNoThread);
  kernelEntries_[kifentry::kQuery] = VORN_SERVICE(KifQueryFn, kifQuery);
  kernelIface_.entries = kernelEntries_.data();
  kernelIface_.fallbackThread = nullptr;

  ctx_.vectors = vectorArray_.data();
  ctx_.used = used_.data();
  ctx_.session = &session_;
  ctx_.upcase = upcase_.data();
  ctx_.locale = &locale_;
  ctx_.kernel = &kernelIface_;

  // Must come before the registrations, so that code run during them can already use
  // currentHost().
  gCurrent = this;
  // setEntry overwrites, so if two families fill the same slot, the later call in this list wins.
  registerKernelServices(*this);
  registerStringServices(*this);
  registerCoreServices(*this);
  registerOutputServices(*this);
  registerThreadServices(*this);
  registerDataServices(*this);
  registerParserServices(*this);
  registerLanguageServices(*this);
  registerSessionServices(*this);
  registerNameServices(*this);
  registerMatrixServices(*this);
  registerExtensionServices(*this);

  // Two run-lived pools that outlive steps.
  auto* p0 = new PoolImpl(*this, 0);
  auto* p1 = new PoolImpl(*this, 0);
  // These two are not in pools_, so the end of a step leaves them alone; the destructor deletes
  // them.
  runPools_[0] = p0->asHostPool();
  runPools_[1] = p1->asHostPool();
  ctx_.pools[0] = runPools_[0];
  ctx_.pools[1] = runPools_[1];
}

Host::~Host() {
  // Runs while gCurrent is still set, so clean-up of pools and kept objects can still reach the
  // host.
  releaseStepResources();
  for (HostPool* p : runPools_) delete PoolImpl::from(p);
  if (gCurrent == this) gCurrent = nullptr;
}

// A vector number out of range throws from at(). Entries may be set in any order, and a later call
// replaces an earlier one.
void Host::setEntry(int vector, int entry, void* fn) {
  std::vector<void*>& t = tables_.at(vector);
  if (t.empty()) {
    t.assign(64, reinterpret_cast<void*>(&unavailableService));
    vectorArray_[vector] = t.data();
  }
  // Growing can move the table, so the pointer the module reads must be refreshed. Entry 70 in a
  // table of 64 makes it 71 long, with stubs in 64 to 69.
  if (entry >= static_cast<int>(t.size())) {
    t.resize(entry + 1, reinterpret_cast<void*>(&unavailableService));
    vectorArray_[vector] = t.data();
  }
  t[entry] = fn;
}

// A slot nobody filled returns the stub, not null; numbers out of range throw.
void* Host::entry(int vector, int entry) const { return tables_.at(vector).at(entry); }

void Host::setKernelEntry(int entry, void* fn) {
  if (entry >= static_cast<int>(kernelEntries_.size())) {
    kernelEntries_.resize(entry + 1, reinterpret_cast<void*>(&unavailableService));
    // Same as in setEntry: the resize may have moved the array that the interface points to.
    kernelIface_.entries = kernelEntries_.data();
  }
  kernelEntries_[entry] = fn;
}

// Resets what belongs to one step. errorLines_ stays, since it counts over the whole run.
void Host::beginStep(const std::string& name) {
  transcript_.beginStep(name);
  termHandler_ = nullptr;
  allocationCount_ = 0;
  storeOpenCount_ = 0;
  fpReported_.clear();
  highestCode_ = 0;
  errorLogged_ = false;
  carried_ = 0;
  resourceShortage_ = false;
  outputRowCount_ = 0;
  inStep_ = true;
  procRecord_.procCtx = nullptr;
  procRecord_.modelParseState = nullptr;
  // beginStep must therefore be called on the thread that will run the body.
  gStepThread = std::this_thread::get_id();
}

namespace {
// Codes 0 to 99 are ordinary results; 112, 1012 or -1 are aborts.
bool isAbort(int32_t code) { return code < 0 || code >= 100; }

// What an abort code means, for a step that ends with one before any error
// said why.
const char* abortMeaning(int32_t code, bool resourceShortage) {
  switch (code) {
    case 1008: return "a data set could not be read";
    case 1012:
      return resourceShortage ? "resources ran out: a thread, a thread pool or an event could not be created"
                              : "the statements or the data do not allow the analysis";
    case kCodeOutOfMemory: return "out of memory";
    case 1020: return "a host service failed";
    case 2000: return "the statements have errors";
    case 112:
    case 120: return "a utility store or a host service failed";
    case kCodeInternal: return "an internal error: the procedure reached a state it cannot go on from";
    default: return "an error";
  }
}
}  // namespace

// Call it only inside a catch block, since failed rethrows the current exception to learn its
// type. It does not return normally: stepEnd throws.
void serviceFailed(const char* service) {
  Host& h = currentHost();
  h.stepEnd(h.failed(std::string("the host service ") + service, std::current_exception()));
}

int32_t Host::failed(const std::string& where, std::exception_ptr e) {
  int32_t code = kCodeInternal;
  std::string what;
  try {
    // Rethrowing lets the catch clauses sort the exception by type. bad_alloc must stand before
    // std::exception, its base class, or it would be reported as an internal error.
    std::rethrow_exception(e);
  } catch (const std::bad_alloc&) {
    code = kCodeOutOfMemory;
  } catch (const std::exception& x) {
    what = x.what();
  } catch (...) {
    what = "an exception of a type the host does not know";
  }
  // Building the message allocates and may itself throw, hence the fallback below, which only
  // writes fixed texts.
  try {
    if (code == kCodeOutOfMemory) {
      const HostMsgArg args[] = {msgInt(code), msgCStr(abortMeaning(code, false))};
      issue(0, 291, args);
    } else {
      const HostMsgArg args[] = {msgCStr(where.c_str()), msgCStr(what.c_str())};
      issue(0, 301, args);
    }
  } catch (...) {
    // Too little memory left even for the message: the line alone.
    errorLogged_ = true;
    std::fputs(code == kCodeOutOfMemory ? "ERROR: The step ended with abort code 1016: out of memory.\n"
                                        : "ERROR: Internal error: a host service failed.\n",
               stderr);
  }
  return code;
}

void Host::carry(int32_t code) {
  int32_t none = 0;
  // The exchange succeeds only while carried_ is 0, so after carry(1012) a later carry(9999)
  // changes nothing.
  if (code != 0) carried_.compare_exchange_strong(none, code);
}

bool Host::onStepThread() const { return std::this_thread::get_id() == gStepThread; }

int32_t Host::runStep(const std::function<void()>& body) {
  int32_t code = 0;
  try {
    body();
    code = highestCode_;
  } catch (const StepEnded& e) {
    code = e.code;
  } catch (...) {
    // Escaped the procedure itself: its clean-up runs as after a host abort.
    code = failed("the procedure", std::current_exception());
    // The handler is cleared before it runs so it cannot run twice, and whatever it throws is
    // dropped so that the first failure's code stands.
    if (HostTermHandler h = std::exchange(termHandler_, nullptr)) {
      try {
        h();
      } catch (...) {
      }
    }
  }
  // A worker's failure that no wait passed on ends the step all the same.
  if (const int32_t carried = takeCarried(); carried != 0 && !isAbort(code)) code = carried;
  return code;
}

void Host::endStep(int32_t code) {
  // Explains an abort only when no ERROR line has been written in this step, so the log does not
  // report one failure twice.
  if (isAbort(code) && !errorLogged_) {
    const HostMsgArg args[] = {msgInt(code), msgCStr(abortMeaning(code, resourceShortage_))};
    issue(0, 291, args);
  }
  // Set before the hooks because they may read endingCode(). It keeps this value even if a hook
  // fails.
  endingCode_ = code;
  // Hooks run in the order they were added, and one that throws does not stop the rest. Its
  // failure becomes the step's code only if the step was not already aborting.
  for (auto& hook : stepEndHooks_) {
    try {
      hook();
    } catch (...) {
      const int32_t c = failed("the end of the step", std::current_exception());
      if (!isAbort(code)) code = c;
    }
  }
  // Comes after the hooks, so they can still use the step's pools and kept objects.
  releaseStepResources();
  // Asked again after runStep, because a worker's failure may have been carried since, for example
  // while a hook joined threads.
  if (const int32_t carried = takeCarried(); carried != 0 && !isAbort(code)) code = carried;
  const bool aborted = isAbort(code);
  // An abort code goes in both arguments, with a negative one raised to 0 in the first: 1012 gives
  // (1012, 1012), -5 gives (0, -5), and an ordinary 4 gives (4, 0).
  transcript_.endStep(aborted ? std::max<int32_t>(code, 0) : code, aborted ? code : 0);
  if (code > highestCode_) highestCode_ = code;
  inStep_ = false;
}

void Host::stepEnd(int32_t code) {
  // On a worker thread the end of step unwinds only to the thread's recovery
  // point; the procedure's thread runs the termination handler.
  if (onStepThread()) {
    HostTermHandler h = termHandler_;
    termHandler_ = nullptr;  // a handler that ends the step itself does not loop
    // If the handler calls stepEnd itself, that inner exception leaves from here and its code
    // replaces this one.
    if (h) h();
  }
  throw StepEnded{code};
}

HostPool* Host::createPool(int64_t initial, int64_t increment, uint32_t flags) {
  (void)initial;
  (void)increment;
  std::lock_guard<std::mutex> lock(mutex_);
  // The size hints are ignored. The host owns the pool, and the returned handle is good until
  // destroyPool or the end of the step.
  pools_.push_back(std::make_unique<PoolImpl>(*this, flags));
  pools_.back()->markStepPool();
  return pools_.back()->asHostPool();
}

void Host::destroyPool(HostPool* pool) {
  if (!pool) return;
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = pools_.begin(); it != pools_.end(); ++it) {
    // Compares handles without following the argument, so a pool not in the list, such as a
    // run-lived one, is ignored.
    if ((*it)->asHostPool() == pool) {
      pools_.erase(it);
      return;
    }
  }
}

bool Host::failThisStoreOpen() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Counts even with the hook off. Since the count rises before the test, failStoreOpenAt = 3
  // fails just the third open, whereas failStoreOpen fails them all.
  ++storeOpenCount_;
  return options_.failStoreOpen || (options_.failStoreOpenAt > 0 && storeOpenCount_ == options_.failStoreOpenAt);
}

bool Host::failThisOutputRow() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++outputRowCount_;
  return options_.failOutputRowAt > 0 && outputRowCount_ == options_.failOutputRowAt;
}

bool Host::failThisAllocation() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++allocationCount_;
  return options_.failAllocAt > 0 && allocationCount_ == options_.failAllocAt;
}

void Host::releaseStepResources() {
  {
    // The lock ends with this block because clearKept takes the same mutex.
    std::lock_guard<std::mutex> lock(mutex_);
    pools_.clear();
  }
  clearKept();
  termHandler_ = nullptr;
}

void Host::clearKept() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Destructors of kept objects run under the lock, so they must not call keep, keepString or
  // anything else that takes it. HostString pointers given out earlier become invalid here.
  kept_.clear();
  stepStrings_.clear();
  groupStrings_.clear();
  stringsInGroup_ = false;
}

HostString* Host::keepString(std::string text) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::deque<HostString>& to = stringsInGroup_ ? groupStrings_ : stepStrings_;
  to.push_back(HostString{std::move(text)});
  // A deque does not move its elements on push_back, so pointers handed out earlier stay good
  // until the container is cleared.
  return &to.back();
}

void Host::startGroupStrings(bool inGroup) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Cleared in both cases: with inGroup false this frees the last group's strings, and later ones
  // go to the step's list.
  groupStrings_.clear();
  stringsInGroup_ = inGroup;
}

int32_t Host::issue(int32_t catalog, int32_t number, std::span<const HostMsgArg> args) {
  const CatalogEntry* e = catalogFind(catalog, number);
  // A number missing from the catalog is still issued, as a note.
  char sev = e ? static_cast<char>(e->severity) : 'N';
  if (sev == 'L') sev = 'N';
  std::string text = catalogFormat(catalog, number, args);
  // The host's own parser messages name their place themselves.
  if (catalog != 0 && (sev == 'E' || sev == 'W') && messagePlace_)
    if (const std::string place = messagePlace_(); !place.empty()) text = place + ": " + text;
  nlohmann::json jargs = nlohmann::json::array();
  for (const HostMsgArg& a : args) {
    switch (a.type) {
      case kMsgArgInt: jargs.push_back(a.i); break;
      case kMsgArgDouble: jargs.push_back(a.d); break;
      // Counted text need not end in NUL, so its length is used; a negative length or a null
      // pointer gives an empty string.
      case kMsgArgText: jargs.push_back(a.s ? std::string(a.s, a.length > 0 ? a.length : 0) : ""); break;
      case kMsgArgCStr: jargs.push_back(a.s ? std::string(a.s) : ""); break;
      default: jargs.push_back(nullptr); break;
    }
  }
  std::string groupLine;
  {
    // The lock covers only the transcript. The group line is copied out here so that writing to
    // the log happens without it.
    std::lock_guard<std::mutex> lock(mutex_);
    transcript_.addMessage(catalog, number, sev, std::move(jargs), text);
    if ((sev == 'W' || sev == 'E') && transcript_.byGroup()) groupLine = transcript_.byGroup()->line;
  }
  logLine(sev, text, catalog, number);
  // The log says which group a warning or an error is about; the transcript
  // has the group on the message itself.
  if (!groupLine.empty()) writeLogLine('N', byGroupLogText(groupLine), false, -1, -1);
  return 0;
}

void Host::logLine(char severity, const std::string& text, int32_t catalog, int32_t number) {
  if (severity == 'E') {
    // This flag is what keeps endStep from adding its own abort message.
    errorLogged_ = true;
    ++errorLines_;
  }
  // Lines logged without a catalog carry -1 and so get no number prefix, even with msgnum on.
  writeLogLine(severity, text, options_.msgnum && catalog >= 0, catalog, number);
}

void Host::fpCondition(uint32_t code) {
  {
    // Each code is reported once per step. The lock ends before issue is called, since issue takes
    // it too.
    std::lock_guard<std::mutex> lock(mutex_);
    for (uint32_t c : fpReported_)
      if (c == code) return;
    fpReported_.push_back(code);
  }
  // Any code other than overflow and divide-by-zero gets message 7, so two different such codes
  // produce it twice.
  int32_t number = code == kFpOverflow ? 5 : code == kFpDivideByZero ? 6 : 7;
  issue(0, number, {});
}

}  // namespace vorn
