// The host kernel interface object carried in the host context, and the
// objects it hands out: events, thread handles, thread objects, kernel memory
// pools and extensions (the thread-pool extension qvepdl among them). Every
// object's first word is its entry table; every entry takes its object first.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/ctx.h"
#include "host/entries.h"

struct HostThreadObj {
  HostEntryTable entries;
};

struct HostKernelIface {
  HostEntryTable entries;
  HostThreadObj* fallbackThread;  // used when the calling thread has no object
};

struct HostEvent {
  HostEntryTable entries;
};
struct HostThread {  // a thread handle
  HostEntryTable entries;
};
struct HostKernelPool {
  HostEntryTable entries;
};
struct HostExtension {
  HostEntryTable entries;
};
struct HostPuddle {  // a thread pool made by the qvepdl extension
  HostEntryTable entries;
};

namespace kifentry {
enum : int {
  kCreateEvent = 2,       // (iface, description, 0, 0) -> event or null
  kCreateKernelPool = 6,  // (iface, UTF-16 name, length, description word) -> pool or null
  kExtensionLoad = 9,     // qvExtensionLoad(iface, UTF-16 name, length, 0) -> extension or null
  kCreateThread = 10,     // (iface, thread description, 0, 0) -> thread handle or null
  kCurrentThread = 11,    // (iface) -> the calling thread's object
  kPropertyByKey = 14,    // (iface, UTF-16 key, length, type, out, size in/out) -> 0 on success
  kEncodingService = 15,  // (iface) -> the encoding service, which makes transcoders
  kQuery = 33,            // (iface, item, code, out word) -> 0 on success
  kCount = 40
};
}  // namespace kifentry

namespace threadentry {  // thread objects
enum : int {
  kUnregisterAbort = 10,  // (thread, registration) -> 0
  kRegisterAbort = 11,    // (thread, handler, handler argument) -> registration or null
  kJump = 12,             // (thread, recovery point, value): back to the recovery point; never returns
  kRecoveryCall = 13,     // (thread, recovery point, body, argument, body result out) -> 0 or the jump value
  kWaitEvents = 14,       // (thread, count, events, index out, wait-all, timeout ms or -1) -> status
  kCount = 20
};
}  // namespace threadentry

namespace evententry {
enum : int {
  kRelease = 2,  // (event)
  kReset = 4,    // (event)
  kSet = 5,      // (event, status word)
  kTest = 6,     // (event, status word out) -> 1 set, 0 clear
  kCount = 8
};
}  // namespace evententry

namespace handleentry {  // thread handles
enum : int {
  kRelease = 2,      // (handle)
  kBeforeStop = 26,  // (handle, 0, 0): called before a stop signal; a host code passed unchanged
  kCount = 32
};
}  // namespace handleentry

namespace kpoolentry {  // kernel memory pools
enum : int {
  kRelease = 2,  // (pool): frees every block
  kAlloc = 3,    // (pool, bytes, flags) -> block or null; flag 0x2 zero-fills
  kFree = 4,     // (pool, block)
  kCount = 8
};
}  // namespace kpoolentry

namespace extentry {
enum : int {
  kRelease = 2,     // (extension)
  kTpdlCreate = 9,  // qvepdl: (extension, parameter block, 0, 0) -> pool or null
  kCount = 16
};
}  // namespace extentry

namespace puddleentry {
enum : int {
  kRelease = 2,        // (pool)
  kEnqueue = 3,        // (pool, item, 0, 0, 0) -> 0 on success
  kShutdown = 4,       // (pool, 0, 0, 0): stops taking items and joins the pool's threads
  kEndWait = 5,        // (pool): after an armed completion event fired
  kArmCompletion = 7,  // (pool, event) -> 0; the event is set once every queued item is done
  kCount = 8
};
}  // namespace puddleentry

// Status words of the kernel services.
inline constexpr int32_t kKifWaitFailed = static_cast<int32_t>(0x803FC009u);  // a wait named no event
inline constexpr int32_t kKifNoMemory = static_cast<int32_t>(0x803FC002u);
inline constexpr int32_t kKifNotFound = static_cast<int32_t>(0x803FC004u);    // no such property or item
inline constexpr int32_t kKifRefused = static_cast<int32_t>(0x803FC005u);     // an operation the object refused

// Event description: one byte; kind 0 is a manual-reset event, initially clear.
struct HostEventDesc {
  uint8_t kind;
};
static_assert(sizeof(HostEventDesc) == 1);

// Thread description handed to kCreateThread (80 bytes, zeroed before use).
using HostThreadRoutine = int32_t (*)(void* arg);
struct HostThreadDesc {
  HostThreadRoutine routine;  // 0x00
  uint8_t reserved08[16];
  void* arg;                  // 0x18
  uint8_t reserved20[8];
  HostEvent* exitEvent;       // 0x28: set by the host when the routine returns
  uint8_t reserved30[8];
  uint32_t flags;             // 0x38: 0x80000000
  uint8_t reserved3C[20];
};
static_assert(sizeof(HostThreadDesc) == 80);
static_assert(offsetof(HostThreadDesc, routine) == 0x00);
static_assert(offsetof(HostThreadDesc, arg) == 0x18);
static_assert(offsetof(HostThreadDesc, exitEvent) == 0x28);
static_assert(offsetof(HostThreadDesc, flags) == 0x38);

// A recovery point lives in module memory; only the host reads or writes it.
struct HostRecoveryPoint {
  uint8_t hostPrivate[656];
};
static_assert(sizeof(HostRecoveryPoint) == 656);

// An abort handler: called on the aborting thread with the abort code; it
// normally leaves through the thread object's kJump.
using HostAbortHandler = int32_t (*)(HostThreadObj* thread, void* arg, int32_t code);
using HostRecoveryBody = int32_t (*)(void* arg);

// The qvepdl pool's worker: called once per queued item, the pool first and
// the item second.
using PuddleWorkerFn = void(HostPuddle* pool, void* item);

// tpdlCreate's parameter block (104 bytes, zeroed before the fields are set).
struct PuddleParams {
  int64_t threads;         // 0x00: threads to start
  int64_t threadsAgain;    // 0x08: the same count
  int64_t one;             // 0x10: 1
  PuddleWorkerFn* worker;  // 0x18
  uint8_t reserved20[16];
  uint32_t flags;          // 0x30: 0xA0000000, passed unchanged
  uint8_t reserved34[52];
};
static_assert(sizeof(PuddleParams) == 104);
static_assert(offsetof(PuddleParams, threads) == 0x00);
static_assert(offsetof(PuddleParams, threadsAgain) == 0x08);
static_assert(offsetof(PuddleParams, one) == 0x10);
static_assert(offsetof(PuddleParams, worker) == 0x18);
static_assert(offsetof(PuddleParams, flags) == 0x30);

// Entry signatures.
using KifCreateEventFn = HostEvent*(HostKernelIface* iface, const HostEventDesc* desc, int64_t, int64_t);
using KifCreateKernelPoolFn = HostKernelPool*(HostKernelIface* iface, const char16_t* name, int32_t length,
                                              uint32_t descWord);
using KifExtensionLoadFn = HostExtension*(HostKernelIface* iface, const char16_t* name, int32_t length, int64_t);
using KifCreateThreadFn = HostThread*(HostKernelIface* iface, const HostThreadDesc* desc, int64_t, int64_t);
using KifCurrentThreadFn = HostThreadObj*(HostKernelIface* iface);
using KifPropertyFn = int32_t(HostKernelIface* iface, const char16_t* key, int32_t length, int32_t type, void* out,
                              int64_t* size);
using KifQueryFn = int32_t(HostKernelIface* iface, int32_t item, uint32_t code, int32_t* out);

using ThreadUnregisterAbortFn = int32_t(HostThreadObj* thread, void* registration);
using ThreadRegisterAbortFn = void*(HostThreadObj* thread, HostAbortHandler handler, void* arg);
using ThreadJumpFn = void(HostThreadObj* thread, HostRecoveryPoint* point, int32_t value);
using ThreadRecoveryCallFn = int32_t(HostThreadObj* thread, HostRecoveryPoint* point, HostRecoveryBody body,
                                     void* arg, int32_t* result);
using ThreadWaitEventsFn = int32_t(HostThreadObj* thread, int32_t count, void** events, int32_t* index,
                                   uint8_t flag, int32_t timeout);

using EventReleaseFn = void(HostEvent* event);
using EventResetFn = void(HostEvent* event);
using EventSetFn = void(HostEvent* event, uint32_t status);
using EventTestFn = int32_t(HostEvent* event, uint32_t* status);

using HandleReleaseFn = void(HostThread* handle);
using HandleBeforeStopFn = int32_t(HostThread* handle, int64_t, int64_t);

using KpoolReleaseFn = void(HostKernelPool* pool);
using KpoolAllocFn = void*(HostKernelPool* pool, int64_t bytes, uint32_t flags);
using KpoolFreeFn = void(HostKernelPool* pool, void* block);

using ExtReleaseFn = void(HostExtension* ext);
using TpdlCreateFn = HostPuddle*(HostExtension* ext, const PuddleParams* params, int64_t, int64_t);

using PuddleReleaseFn = void(HostPuddle* pool);
using PuddleEnqueueFn = int32_t(HostPuddle* pool, void* item, int64_t, int64_t, int64_t);
using PuddleShutdownFn = void(HostPuddle* pool, int64_t, int64_t, int64_t);
using PuddleEndWaitFn = void(HostPuddle* pool);
using PuddleArmFn = int32_t(HostPuddle* pool, HostEvent* event);

// HostKernel vector: event descriptions and waits.
using HostEventDescInitFn = void(HostEventDesc* desc);
using HostEventWaitFn = int32_t(HostThreadObj* thread, int32_t count, uint8_t waitAll, HostEvent* const* events);

// Entry k of an object's table, typed.
template <class Fn>
inline Fn* kifEntry(int k) {
  return reinterpret_cast<Fn*>(gKernelIface->entries[k]);
}
template <class Fn>
inline Fn* threadEntry(HostThreadObj* t, int k) {
  return reinterpret_cast<Fn*>(t->entries[k]);
}
template <class Fn, class Obj>
inline Fn* objEntry(Obj* object, int k) {
  return reinterpret_cast<Fn*>(object->entries[k]);
}

// Named wrappers of the kernel interface and its objects.
inline HostEvent* kifCreateEvent(const HostEventDesc* desc) {
  return kifEntry<KifCreateEventFn>(kifentry::kCreateEvent)(gKernelIface, desc, 0, 0);
}
inline HostKernelPool* kifCreateKernelPool(const char16_t* name, int32_t length, uint32_t descWord) {
  return kifEntry<KifCreateKernelPoolFn>(kifentry::kCreateKernelPool)(gKernelIface, name, length, descWord);
}
inline HostExtension* qvExtensionLoad(const char16_t* name, int32_t length) {
  return kifEntry<KifExtensionLoadFn>(kifentry::kExtensionLoad)(gKernelIface, name, length, 0);
}
inline HostThread* kifCreateThread(const HostThreadDesc* desc) {
  return kifEntry<KifCreateThreadFn>(kifentry::kCreateThread)(gKernelIface, desc, 0, 0);
}
inline HostThreadObj* kifCurrentThread() {
  return kifEntry<KifCurrentThreadFn>(kifentry::kCurrentThread)(gKernelIface);
}
inline int32_t kifProperty(const char16_t* key, int32_t length, int32_t type, void* out, int64_t* size) {
  return kifEntry<KifPropertyFn>(kifentry::kPropertyByKey)(gKernelIface, key, length, type, out, size);
}

inline void eventRelease(HostEvent* e) { objEntry<EventReleaseFn>(e, evententry::kRelease)(e); }
inline void eventReset(HostEvent* e) { objEntry<EventResetFn>(e, evententry::kReset)(e); }
inline void eventSet(HostEvent* e, uint32_t status) { objEntry<EventSetFn>(e, evententry::kSet)(e, status); }
inline int32_t eventTest(HostEvent* e, uint32_t* status) { return objEntry<EventTestFn>(e, evententry::kTest)(e, status); }

inline void threadHandleRelease(HostThread* h) { objEntry<HandleReleaseFn>(h, handleentry::kRelease)(h); }
inline int32_t threadHandleBeforeStop(HostThread* h) {
  return objEntry<HandleBeforeStopFn>(h, handleentry::kBeforeStop)(h, 0, 0);
}

inline void* threadRegisterAbort(HostThreadObj* t, HostAbortHandler handler, void* arg) {
  return threadEntry<ThreadRegisterAbortFn>(t, threadentry::kRegisterAbort)(t, handler, arg);
}
inline int32_t threadUnregisterAbort(HostThreadObj* t, void* registration) {
  return threadEntry<ThreadUnregisterAbortFn>(t, threadentry::kUnregisterAbort)(t, registration);
}
[[noreturn]] inline void threadJump(HostThreadObj* t, HostRecoveryPoint* point, int32_t value) {
  threadEntry<ThreadJumpFn>(t, threadentry::kJump)(t, point, value);
  __builtin_trap();  // a jump that returns is a broken host
}
// Runs body(arg) under the recovery point: 0 when it returned (its result in
// *result), else the value a jump to the point carried (never 0).
inline int32_t threadRecoveryCall(HostThreadObj* t, HostRecoveryPoint* point, HostRecoveryBody body, void* arg,
                                  int32_t* result) {
  return threadEntry<ThreadRecoveryCallFn>(t, threadentry::kRecoveryCall)(t, point, body, arg, result);
}

inline void kpoolRelease(HostKernelPool* p) { objEntry<KpoolReleaseFn>(p, kpoolentry::kRelease)(p); }
inline void* kpoolAlloc(HostKernelPool* p, int64_t bytes, uint32_t flags) {
  return objEntry<KpoolAllocFn>(p, kpoolentry::kAlloc)(p, bytes, flags);
}
inline void kpoolFree(HostKernelPool* p, void* block) { objEntry<KpoolFreeFn>(p, kpoolentry::kFree)(p, block); }

inline void extRelease(HostExtension* x) { objEntry<ExtReleaseFn>(x, extentry::kRelease)(x); }
inline HostPuddle* tpdlCreate(HostExtension* x, const PuddleParams* params) {
  return objEntry<TpdlCreateFn>(x, extentry::kTpdlCreate)(x, params, 0, 0);
}

inline void tpdlRelease(HostPuddle* p) { objEntry<PuddleReleaseFn>(p, puddleentry::kRelease)(p); }
inline int32_t tpdlEnqueue(HostPuddle* p, void* item) {
  return objEntry<PuddleEnqueueFn>(p, puddleentry::kEnqueue)(p, item, 0, 0, 0);
}
inline void tpdlShutdown(HostPuddle* p) { objEntry<PuddleShutdownFn>(p, puddleentry::kShutdown)(p, 0, 0, 0); }
inline void tpdlEndWait(HostPuddle* p) { objEntry<PuddleEndWaitFn>(p, puddleentry::kEndWait)(p); }
inline int32_t tpdlArmCompletion(HostPuddle* p, HostEvent* e) {
  return objEntry<PuddleArmFn>(p, puddleentry::kArmCompletion)(p, e);
}

inline void hostEventDescInit(HostEventDesc* desc) {
  zhostcall<HostEventDescInitFn>(HostKernel, hostentry::kKernEventDescInit, desc);
}
// Waits through the thread object (null: the calling thread's) until one, or
// with waitAll every one, of the events is set.
inline int32_t hostEventWait(HostThreadObj* thread, int32_t count, uint8_t waitAll, HostEvent* const* events) {
  return zhostcall<HostEventWaitFn>(HostKernel, hostentry::kKernEventWait, thread, count, waitAll, events);
}

// frame/host_services.cpp
int32_t zwaitevents(HostThreadObj* thread, int32_t count, void** events, int32_t* index, uint8_t flag,
                    int32_t timeout);
int32_t zhostquery();

// ---------------------------------------------------------------------------
// Extensions of the levelize pool and the format pool, the encoding service
// and its transcoders, and the kernel services they use.
struct HostDataSet;
struct HostVarInfo;

// qveavl: keyed trees over caller-owned nodes; the tree owns each node's
// first 16 bytes. Extension slot 9 creates a tree from a description.
struct HostAvlTree {
  HostEntryTable entries;
};
struct HostAvlDesc {
  int32_t count;      // key kind 9: signed 32-bit integers; kind 1: bytes
  int32_t keyOffset;  // byte offset of the key in a node
  int32_t keyKind;
  int32_t option;     // 1: an equal key is stored once (the only option)
};
inline constexpr int32_t kAvlKeyBytes = 1;
inline constexpr int32_t kAvlKeyInts = 9;

namespace avlentry {
enum : int {
  kRelease = 2,  // (tree): empties and frees the tree (not its nodes)
  kClear = 3,    // (tree): empties it
  kInsert = 6,   // (tree, node) -> node, or the node already there with an equal key
  kFind = 7,     // (tree, probe laid out like a node) -> node or null
  kFirst = 8,    // (tree) -> first node in key order, or null
  kNext = 9,     // (tree, node) -> its successor, or null
  kCount = 12
};
}  // namespace avlentry

// qveaa: a map from text to a signed 32-bit value. Extension slot 9 creates one.
struct HostAaMap {
  HostEntryTable entries;
};
namespace aaentry {
enum : int {
  kRelease = 2,  // (map)
  kAdd = 3,      // (map, text, length, value) -> 0; an existing text keeps its first value
  kFind = 4,     // (map, text, length, value out) -> 1 found, 0 not
  kCount = 8
};
}  // namespace aaentry

// qvefmt: per-thread formatting. Extension slot 9 makes a format context;
// hostVarFmtResolve makes a format instance of one variable for one thread.
struct HostFmtContext {
  HostEntryTable entries;
};
struct HostFmtInstance {
  HostEntryTable entries;
};
namespace fmtctxentry {
enum : int {
  kRelease = 2,      // (context)
  kSetEncoding = 3,  // (context, encoding) -> 0
  kCount = 8
};
}  // namespace fmtctxentry
namespace fmtentry {
enum : int {
  kRelease = 2,  // (instance)
  kKinds = 3,    // (instance) -> kFmtOutputWide | kFmtInputWide
  kRun = 4,      // (instance, width, decimals, input, input length, output, capacity, produced out) -> status
  kCount = 8
};
}  // namespace fmtentry
// Output (input) of the instance is 16-bit text to be transcoded; else bytes
// in the session encoding. Lengths and capacities count units of the kind.
inline constexpr uint32_t kFmtOutputWide = 0x1;
inline constexpr uint32_t kFmtInputWide = 0x2;
// Warning statuses of a run or a transcode whose result is usable.
inline constexpr int32_t kFmtTruncated = static_cast<int32_t>(0x803FE807u);
inline constexpr int32_t kFmtWidened = static_cast<int32_t>(0x803FE80Eu);
inline constexpr int32_t kFmtStarred = static_cast<int32_t>(0x803FE816u);
inline constexpr int32_t kFmtFailed = static_cast<int32_t>(0x803FE801u);

// The encoding service (kernel interface entry 15) makes transcoders.
struct HostEncodingSvc {
  HostEntryTable entries;
};
struct HostTranscoder {
  HostEntryTable entries;
};
namespace encentry {
enum : int {
  kInputTranscoder = 15,   // (service, encoding) -> transcoder of session bytes to 16-bit text, or null
  kOutputTranscoder = 16,  // (service, encoding) -> transcoder of 16-bit text to session bytes, or null
  kCount = 20
};
}  // namespace encentry
namespace tcentry {
enum : int {
  kRelease = 2,  // (transcoder)
  kRun = 3,      // (transcoder, source, source units, target, target capacity in units, produced out) -> status
  kCount = 8
};
}  // namespace tcentry

// The property read into a format pool's header: the session encoding (type 3).
inline constexpr char16_t kSessionEncodingKey[] = u"QVNLS.KOQ_SESSION_CEI";

using AvlCreateFn = HostAvlTree*(HostExtension* ext, const HostAvlDesc* desc);
using AvlReleaseFn = void(HostAvlTree* tree);
using AvlInsertFn = void*(HostAvlTree* tree, void* node);
using AvlFindFn = void*(HostAvlTree* tree, const void* probe);
using AvlFirstFn = void*(HostAvlTree* tree);
using AvlNextFn = void*(HostAvlTree* tree, const void* node);
using AaCreateFn = HostAaMap*(HostExtension* ext);
using AaReleaseFn = void(HostAaMap* map);
using AaAddFn = int32_t(HostAaMap* map, const char* text, int32_t length, int32_t value);
using AaFindFn = int32_t(HostAaMap* map, const char* text, int32_t length, int32_t* value);
using FmtCtxCreateFn = HostFmtContext*(HostExtension* ext);
using FmtCtxReleaseFn = void(HostFmtContext* ctx);
using FmtCtxSetEncodingFn = int32_t(HostFmtContext* ctx, int64_t encoding);
using FmtReleaseFn = void(HostFmtInstance* inst);
using FmtKindsFn = uint32_t(HostFmtInstance* inst);
using FmtRunFn = int32_t(HostFmtInstance* inst, int32_t width, int32_t decimals, const void* input, int32_t inputLength,
                         void* output, int32_t capacity, int32_t* produced);
using KifEncodingServiceFn = HostEncodingSvc*(HostKernelIface* iface);
using EncTranscoderFn = HostTranscoder*(HostEncodingSvc* svc, int64_t encoding);
using TcReleaseFn = void(HostTranscoder* tc);
using TcRunFn = int32_t(HostTranscoder* tc, const void* source, int32_t units, void* target, int32_t capacity,
                        int32_t* produced);

// HostKernel services of the format pool and the levelize pool.
using HostVarFmtResolveFn = HostFmtInstance*(void* session, int64_t encoding, HostDataSet* ds, int32_t code,
                                             int32_t number, int32_t count, int32_t reserved, HostExtension* fmtExt);
using HostVarFmtReleaseFn = void(const HostVarInfo* info);
using HostSessionEncodingFn = int64_t();
using HostMemInfoFn = int64_t();

inline HostAvlTree* avlCreate(HostExtension* x, const HostAvlDesc* d) {
  return objEntry<AvlCreateFn>(x, extentry::kTpdlCreate)(x, d);
}
inline void avlRelease(HostAvlTree* t) { objEntry<AvlReleaseFn>(t, avlentry::kRelease)(t); }
inline void avlClear(HostAvlTree* t) { objEntry<AvlReleaseFn>(t, avlentry::kClear)(t); }
inline void* avlInsert(HostAvlTree* t, void* node) { return objEntry<AvlInsertFn>(t, avlentry::kInsert)(t, node); }
inline void* avlFind(HostAvlTree* t, const void* probe) { return objEntry<AvlFindFn>(t, avlentry::kFind)(t, probe); }
inline void* avlFirst(HostAvlTree* t) { return objEntry<AvlFirstFn>(t, avlentry::kFirst)(t); }
inline void* avlNext(HostAvlTree* t, const void* node) { return objEntry<AvlNextFn>(t, avlentry::kNext)(t, node); }

inline HostAaMap* aaCreate(HostExtension* x) { return objEntry<AaCreateFn>(x, extentry::kTpdlCreate)(x); }
inline void aaRelease(HostAaMap* m) { objEntry<AaReleaseFn>(m, aaentry::kRelease)(m); }
inline int32_t aaAdd(HostAaMap* m, const char* text, int32_t length, int32_t value) {
  return objEntry<AaAddFn>(m, aaentry::kAdd)(m, text, length, value);
}
inline int32_t aaFind(HostAaMap* m, const char* text, int32_t length, int32_t* value) {
  return objEntry<AaFindFn>(m, aaentry::kFind)(m, text, length, value);
}

inline HostFmtContext* fmtContextCreate(HostExtension* x) {
  return objEntry<FmtCtxCreateFn>(x, extentry::kTpdlCreate)(x);
}
inline void fmtContextRelease(HostFmtContext* c) { objEntry<FmtCtxReleaseFn>(c, fmtctxentry::kRelease)(c); }
inline int32_t fmtContextSetEncoding(HostFmtContext* c, int64_t encoding) {
  return objEntry<FmtCtxSetEncodingFn>(c, fmtctxentry::kSetEncoding)(c, encoding);
}
inline void fmtRelease(HostFmtInstance* f) { objEntry<FmtReleaseFn>(f, fmtentry::kRelease)(f); }
inline uint32_t fmtKinds(HostFmtInstance* f) { return objEntry<FmtKindsFn>(f, fmtentry::kKinds)(f); }
inline int32_t fmtRun(HostFmtInstance* f, int32_t width, int32_t decimals, const void* input, int32_t inputLength,
                      void* output, int32_t capacity, int32_t* produced) {
  return objEntry<FmtRunFn>(f, fmtentry::kRun)(f, width, decimals, input, inputLength, output, capacity, produced);
}

inline HostEncodingSvc* kifEncodingService() {
  return kifEntry<KifEncodingServiceFn>(kifentry::kEncodingService)(gKernelIface);
}
inline HostTranscoder* encInputTranscoder(HostEncodingSvc* s, int64_t encoding) {
  return objEntry<EncTranscoderFn>(s, encentry::kInputTranscoder)(s, encoding);
}
inline HostTranscoder* encOutputTranscoder(HostEncodingSvc* s, int64_t encoding) {
  return objEntry<EncTranscoderFn>(s, encentry::kOutputTranscoder)(s, encoding);
}
inline void tcRelease(HostTranscoder* t) { objEntry<TcReleaseFn>(t, tcentry::kRelease)(t); }
inline int32_t tcRun(HostTranscoder* t, const void* source, int32_t units, void* target, int32_t capacity,
                     int32_t* produced) {
  return objEntry<TcRunFn>(t, tcentry::kRun)(t, source, units, target, capacity, produced);
}

// Resolves variable `number`'s format for one thread (code 70, count 1).
inline HostFmtInstance* hostVarFmtResolve(void* session, int64_t encoding, HostDataSet* ds, int32_t code,
                                          int32_t number, int32_t count, int32_t reserved, HostExtension* fmtExt) {
  return zhostcall<HostVarFmtResolveFn>(HostKernel, hostentry::kKernVarFmtResolve, session, encoding, ds, code, number,
                                        count, reserved, fmtExt);
}
inline void hostVarFmtRelease(const HostVarInfo* info) {
  zhostcall<HostVarFmtReleaseFn>(HostKernel, hostentry::kKernVarFmtRelease, info);
}
// The host's current encoding, as the transcoders and format contexts take it.
inline int64_t hostSessionEncoding() {
  return zhostcall<HostSessionEncodingFn>(HostKernel, hostentry::kKernSessionEncoding);
}
// The host's memory figure in kilobytes.
inline int64_t hostMemInfo() { return zhostcall<HostMemInfoFn>(HostKernel, hostentry::kKernMemInfo); }
