// The host sort: a stable sort of fixed-length records from one utility
// store into another, ascending by a double key with missing values first.
// The module's trampoline in word 2 is called once, first; it runs the first
// routine and turns words 22..29 into entries in words 30..37, which this
// sort then calls: 30 reads, 31 orders, 32 writes.
#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

#include "host/sort.h"
#include "vorn/core/host.h"
#include "vorn/data/access_services.h"
#include "vorn/data/missing.h"
#include "vorn/data/stores.h"
#include "vorn/core/service_entry.h"

namespace vorn {
namespace {

enum SortStatus : int32_t {
  kSortOk = 0,
  kSortBadBlock = 1,
  kSortNoRoutine = 2,
  kSortReadFailed = 3,
  kSortWriteFailed = 4,
};

// The routines receive a pointer to word kSortWParams of the control block; stepping back by that
// many words gives its start. It holds only for a pointer into such a block.
HostSortCtl* blockOf(HostSortWord* params) { return reinterpret_cast<HostSortCtl*>(params - kSortWParams); }

struct Params {
  UtilStore* input;
  UtilStore* output;
  const HostSortKeyDesc* key;
  int32_t recLength;
  int64_t count;
};

// Reads the block into out and checks it. The fields are filled even when the result is false, so
// use them only on true. The 8-byte key must lie inside the record: an offset of 16 needs a record
// length of at least 24.
bool paramsOf(HostSortWord* p, Params& out) {
  HostSortCtl* b = blockOf(p);
  out.input = storeFromHandle(static_cast<HostStore*>(b->w[kSortWInput].p));
  out.output = storeFromHandle(static_cast<HostStore*>(b->w[kSortWOutput].p));
  out.key = static_cast<const HostSortKeyDesc*>(b->w[kSortWKeyDesc].p);
  out.recLength = b->w[kSortWRecLength].half.lo;
  out.count = b->w[kSortWRecCount].i;
  return out.input && out.output && out.key && b->w[kSortWMode].half.lo == 1 && out.count >= 0 &&
         out.key->keyLength == 8 && out.recLength >= static_cast<int32_t>(out.key->keyOffset) + 8;
}

// Missing values first, ordered by their code (._ . .A ... .Z).
int missingRank(double d) {
  // The ranks are 0 for '_', 1 for '.', 2 for 'A' and so on to 27 for 'Z'. Any other code ranks
  // with '.'.
  const char c = missingCode(d);
  return c == '_' ? 0 : c == '.' ? 1 : (c >= 'A' && c <= 'Z') ? 2 + (c - 'A') : 1;
}

int compareKeys(double x, double y) {
  // Missing values need their own branch because every < or > with a NaN is false, which would
  // make them equal to all numbers and break the ordering stable_sort requires. isMissing also
  // holds for infinities, so these sort ahead of the finite numbers.
  const bool xm = isMissing(x), ym = isMissing(y);
  if (xm || ym) {
    if (xm && ym) return missingRank(x) < missingRank(y) ? -1 : missingRank(x) > missingRank(y) ? 1 : 0;
    return xm ? -1 : 1;
  }
  return x < y ? -1 : x > y ? 1 : 0;
}

using Records = std::vector<uint8_t>;

// Checks the block only; no record is read or moved.
int32_t stdRoutine0(HostSortWord* p, void*, void*, void*) {
  Params q;
  return paramsOf(p, q) ? kSortOk : kSortBadBlock;
}

// Record comparison: a and b are records.
int32_t stdRoutine1(HostSortWord* p, void* a, void* b, void*) {
  // Runs once per comparison, so it takes the key description straight from the block without the
  // checks of paramsOf, which must have passed before.
  const auto* key = static_cast<const HostSortKeyDesc*>(blockOf(p)->w[kSortWKeyDesc].p);
  double x, y;
  // Copied out because the key offset need not be aligned for a double.
  std::memcpy(&x, static_cast<const uint8_t*>(a) + key->keyOffset, 8);
  std::memcpy(&y, static_cast<const uint8_t*>(b) + key->keyOffset, 8);
  return compareKeys(x, y);
}

int32_t stdRoutine22(HostSortWord* p, void* records, void*, void*) {
  Params q;
  if (!paramsOf(p, q)) return kSortBadBlock;
  auto* r = static_cast<Records*>(records);
  // Sized for all records at once: 3 records of 24 bytes give 72 bytes, fetched in a single read.
  r->resize(static_cast<size_t>(q.count * q.recLength));
  return q.input->read(r->data(), static_cast<int64_t>(r->size())) == 0 ? kSortOk : kSortReadFailed;
}

// Stable order of the records by the comparison routine `compare`.
int32_t stdRoutine23(HostSortWord* p, void* records, void* compare, void*) {
  Params q;
  if (!paramsOf(p, q)) return kSortBadBlock;
  auto* cmp = reinterpret_cast<HostSortRoutineFn*>(compare);
  auto* r = static_cast<Records*>(records);
  const size_t len = static_cast<size_t>(q.recLength);
  // Record length is known only at run time, so the sort moves row numbers and the records are
  // copied once afterwards. Keys 5, 2, 2 give the order 1, 2, 0.
  std::vector<int64_t> order(static_cast<size_t>(q.count));
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int64_t i, int64_t j) {
    // Only a negative result counts as "before"; equal keys give false both ways and so keep their
    // input order.
    return cmp(p, r->data() + i * len, r->data() + j * len, nullptr) < 0;
  });
  Records sorted(r->size());
  for (size_t i = 0; i < order.size(); ++i) std::memcpy(sorted.data() + i * len, r->data() + order[i] * len, len);
  // The caller's buffer takes the sorted records, since the write routine is given that same
  // buffer.
  r->swap(sorted);
  return kSortOk;
}

int32_t stdRoutine24(HostSortWord* p, void* records, void*, void*) {
  Params q;
  if (!paramsOf(p, q)) return kSortBadBlock;
  auto* r = static_cast<Records*>(records);
  return q.output->write(r->data(), static_cast<int64_t>(r->size())) == 0 ? kSortOk : kSortWriteFailed;
}

// Runs check, read, order and write in turn and returns the first status that is not kSortOk, so
// nothing is written after a failed read or ordering.
int32_t sortRun(HostSortCtl* b) {
  if (b == nullptr) return kSortBadBlock;
  // The failSort option reports a failed read before the block or the stores are used.
  if (currentHost().options().failSort) return kSortReadFailed;
  auto* trampoline = reinterpret_cast<HostSortRoutineFn*>(b->w[kSortWTrampoline].p);
  if (trampoline == nullptr) return kSortNoRoutine;
  HostSortWord* p = &b->w[kSortWParams];
  // Must come before the entry words are read below, because this call fills them in.
  if (const int32_t st = trampoline(p, nullptr, nullptr, nullptr); st != kSortOk) return st;
  auto* readAll = reinterpret_cast<HostSortRoutineFn*>(b->w[kSortWFirstCopy].p);
  auto* order = reinterpret_cast<HostSortRoutineFn*>(b->w[kSortWFirstCopy + 1].p);
  auto* writeAll = reinterpret_cast<HostSortRoutineFn*>(b->w[kSortWFirstCopy + 2].p);
  if (readAll == nullptr || order == nullptr || writeAll == nullptr) return kSortNoRoutine;
  // A comparison entry in the block is optional; without one the standard comparison is called
  // directly.
  void* compare = b->w[kSortWSecondEntry].p ? b->w[kSortWSecondEntry].p : reinterpret_cast<void*>(&stdRoutine1);
  // Lives for this one run. The routines get its address as an untyped pointer, so whatever stands
  // in the three entries must treat it as a Records.
  Records records;
  if (const int32_t st = readAll(p, &records, nullptr, nullptr); st != kSortOk) return st;
  if (const int32_t st = order(p, &records, compare, nullptr); st != kSortOk) return st;
  return writeAll(p, &records, nullptr, nullptr);
}

}  // namespace

// Apart from the fallback comparison, sortRun names none of these routines; it reaches them
// through the entries in the control block.
void registerSortServices(Host& h) {
  h.setEntry(HostSort, hostentry::kSortRun, VORN_SERVICE(HostSortRunFn, sortRun));
  h.setEntry(HostSort, hostentry::kSortStdRoutine0, VORN_SERVICE(HostSortRoutineFn, stdRoutine0));
  h.setEntry(HostSort, hostentry::kSortStdRoutine1, VORN_SERVICE(HostSortRoutineFn, stdRoutine1));
  h.setEntry(HostSort, hostentry::kSortStdRoutine22, VORN_SERVICE(HostSortRoutineFn, stdRoutine22));
  h.setEntry(HostSort, hostentry::kSortStdRoutine23, VORN_SERVICE(HostSortRoutineFn, stdRoutine23));
  h.setEntry(HostSort, hostentry::kSortStdRoutine24, VORN_SERVICE(HostSortRoutineFn, stdRoutine24));
}

}  // namespace vorn
