// The levelization accumulator and the serial pass: distinct formatted
// values of the CLASS variables with frequency, first appearance and the
// smallest raw value, and the range of each continuous variable.
#include <cstring>
#include <limits>

#include "data/levels/levels.h"
#include "frame/pool_need.h"
#include "frame/text/text.h"
#include "host/kernel.h"
#include "numeric/basic.h"

namespace {

// Start value of the minimum. zmidrange compares with it to recognise a variable for which no
// value was seen.
constexpr double kLargest = std::numeric_limits<double>::max();

template <class T>
T* zeroed(HostPool* pool, int64_t count) {
  return static_cast<T*>(zpoolneedornull(nullptr, pool, count * static_cast<int64_t>(sizeof(T)), kPoolZeroed));
}

bool isNumericVar(const VarRec& v) { return v.info != nullptr && v.info->type == kVarNumeric; }

// Formatted widths and offsets of the CLASS variables, and the model's
// longest and total formatted width.
void completeWidths(ModelDesc* m) {
  int32_t total = 0, longest = 0;
  for (int32_t k = 0; k < m->classCount; ++k) {
    VarRec& v = m->classVars[k];
    // A width of 0 becomes 16 before offsets are added up: widths 8, 0 and 5 give offsets 0, 8 and
    // 24, total 29 and longest 16.
    if (v.fmtWidth == 0) v.fmtWidth = 16;
    v.fmtOffset = total;
    total += v.fmtWidth;
    if (v.fmtWidth > longest) longest = v.fmtWidth;
  }
  m->totalFmtWidth = total;
  m->maxFmtWidth = longest;
}

int64_t frequencyOf(const ModelDesc* m) { return zlevfreq(m->freqVar != nullptr, m->curFreq); }

bool complete(const LevAccum* acc, const ModelDesc* m) { return zlevcomplete(acc, m); }

void storeRaw(LevAccum* acc, const VarRec& v, int32_t slot, LevelNode* node) {
  // Slot -1 marks a variable without host information, for which no raw value is fetched.
  if (slot < 0) return;
  if (isNumericVar(v)) {
    node->raw.num = acc->rawNum[slot];
    return;
  }
  const RawEntry& e = acc->rawChar[slot];
  node->rawLength = static_cast<uint32_t>(e.length);
  node->raw.bytes = nullptr;
  if (e.length > 0) {
    // The node gets its own copy from the accumulator's pool, because rawChar has one buffer per
    // variable that is used again for the next observation.
    node->raw.bytes = static_cast<char*>(zpoolneedornull(nullptr, acc->pool, e.length, kPoolPlain));
    std::memcpy(node->raw.bytes, e.bytes, static_cast<size_t>(e.length));
  }
}

// A known level keeps the smallest raw value seen with its text.
void keepSmallerRaw(LevAccum* acc, const VarRec& v, int32_t slot, LevelNode* node) {
  if (slot < 0) return;
  if (isNumericVar(v)) {
    if (acc->rawNum[slot] < node->raw.num) node->raw.num = acc->rawNum[slot];
    return;
  }
  const RawEntry& e = acc->rawChar[slot];
  if (e.length <= 0 || node->raw.bytes == nullptr) return;
  // Bytewise comparison; on a tie the stored value stays.
  if (std::memcmp(e.bytes, node->raw.bytes, static_cast<size_t>(e.length)) >= 0) return;
  if (static_cast<uint32_t>(e.length) > node->rawLength)
    node->raw.bytes = static_cast<char*>(zpoolneedornull(nullptr, acc->pool, e.length, kPoolPlain));
  std::memcpy(node->raw.bytes, e.bytes, static_cast<size_t>(e.length));
  node->rawLength = static_cast<uint32_t>(e.length);
}

}  // namespace

// Truncated frequency; 0 for a missing value, one below 1 or one of 2^63 and above.
int64_t zlevfreq(bool hasFreq, double f) {
  if (!hasFreq) return 1;
  // The negated comparison also turns away NaN, and 2^63 is the first double too large for
  // int64_t, for which the cast below would be undefined. So 2.9 gives 2, while 0.5 gives 0.
  if (zismiss(f) || !(f >= 1.0) || f >= 9223372036854775808.0) return 0;
  return static_cast<int64_t>(f);
}

// An observation is complete when no fetched CLASS value is missing or all blank and no continuous
// value is missing. CLASS variables without host information have no raw slot and are not checked.
bool zlevcomplete(const LevAccum* acc, const ModelDesc* m) {
  for (int32_t i = 0; i < acc->charClassCount; ++i)
    if (zlentrim(acc->rawChar[i].bytes, static_cast<uint64_t>(acc->rawChar[i].length)) == 0) return false;
  for (int32_t i = 0; i < acc->numClassCount; ++i)
    if (zismiss(acc->rawNum[i])) return false;
  for (int32_t j = 0; j < m->contCount; ++j)
    if (zismiss(acc->values[j])) return false;
  return true;
}

LevAccum* zlevaccnew(HostDataSet* ds, ModelDesc* m) {
  HostPool* pool = hostPoolCreate(0, 1024, 0x1006);
  if (pool == nullptr) {
    hostMsgNoMemory(static_cast<int64_t>(sizeof(LevAccum)));
    hostStepEnd(1016, 0);
  }
  auto* acc = zeroed<LevAccum>(pool, 1);
  acc->pool = pool;
  // Must precede the node size and the class buffers below, which are sized from the widths it
  // completes.
  completeWidths(m);
  const int32_t n = m->classCount, c = m->contCount;
  acc->keyOffset = kLevelKeyOffset;
  // One size, taken from the widest variable, serves all trees. That lets zlevobs use a node left
  // over from one variable for the next.
  acc->nodeSize = static_cast<uint32_t>(m->maxFmtWidth + 63);
  acc->levelCounts = zeroed<int32_t>(pool, n);
  acc->trees = zeroed<SortTreeNode*>(pool, n);
  acc->minimum = static_cast<double*>(zpoolneedornull(nullptr, pool, 8 * static_cast<int64_t>(c), kPoolPlain));
  acc->maximum = static_cast<double*>(zpoolneedornull(nullptr, pool, 8 * static_cast<int64_t>(c), kPoolPlain));
  for (int32_t j = 0; j < c; ++j) {
    // The limits start crossed, so the first value seen replaces both of them.
    acc->minimum[j] = kLargest;
    acc->maximum[j] = -kLargest;
  }
  // Raw values are fetched only for CLASS variables with host information.
  for (int32_t k = 0; k < n; ++k) {
    const VarRec& v = m->classVars[k];
    if (v.info == nullptr) continue;
    if (isNumericVar(v))
      ++acc->numClassCount;
    else
      ++acc->charClassCount;
  }
  acc->numClassList = zeroed<int32_t>(pool, acc->numClassCount);
  acc->charClassList = zeroed<int32_t>(pool, acc->charClassCount);
  acc->rawSlot = zeroed<int32_t>(pool, n);
  acc->useMask = zeroed<int32_t>(pool, n);
  acc->values = zeroed<double>(pool, c);
  acc->classBufs = zeroed<char*>(pool, n);
  acc->rawNum = zeroed<double>(pool, acc->numClassCount);
  acc->rawChar = zeroed<RawEntry>(pool, acc->charClassCount);
  int32_t nn = 0, nc = 0;
  for (int32_t k = 0; k < n; ++k) {
    const VarRec& v = m->classVars[k];
    acc->useMask[k] = 1;
    acc->classBufs[k] = zeroed<char>(pool, v.fmtWidth);
    // A slot is an index into rawNum or rawChar, depending on the variable's type. With a numeric,
    // a character and another numeric variable the slots are 0, 0 and 1.
    acc->rawSlot[k] = -1;
    if (v.info == nullptr) continue;
    if (isNumericVar(v)) {
      acc->numClassList[nn] = k;
      acc->rawSlot[k] = nn++;
    } else {
      const int32_t len = v.info->storedLength;
      acc->charClassList[nc] = k;
      acc->rawChar[nc].bytes = zeroed<char>(pool, len);
      acc->rawChar[nc].length = len;
      acc->rawSlot[k] = nc++;
    }
  }
  acc->backLink = ds;
  return acc;
}

// Adds the next observation to all trees and ranges, or to none of them if any value is missing. A
// node is filled before it is known whether the level is new; if it is not, the node stays in
// *spare for the next variable or observation. The caller therefore keeps *spare between calls and
// starts it at null.
void zlevobs(HostDataSet*, LevAccum* acc, ModelDesc* m, LevelNode** found, LevelNode** spare) {
  hostEntryFn<AccFetchFn>(acc->src.fetch)(acc, m);
  if (!complete(acc, m)) return;
  const int64_t f = frequencyOf(m);

  for (int32_t i = 0; i < m->classCount; ++i) {
    const VarRec& v = m->classVars[i];
    LevelNode* node = *spare;
    if (node == nullptr)
      node = static_cast<LevelNode*>(zpoolneedornull(nullptr, acc->pool, acc->nodeSize, kPoolZeroed));
    // The text is the tree key, so it must be in place before the insertion.
    std::memcpy(levelText(node), acc->classBufs[i], static_cast<size_t>(v.fmtWidth));
    auto* got = reinterpret_cast<LevelNode*>(
        hostTreeInsert(&acc->trees[i], &node->link, v.fmtWidth, static_cast<int32_t>(acc->keyOffset)));
    *found = got;
    // The insertion returns the node that holds the key: the one passed in for a new level,
    // otherwise the one already in the tree.
    if (got == node) {
      storeRaw(acc, v, acc->rawSlot[i], node);
      node->freq = f;
      // The running level count doubles as the order of appearance: texts B, A, B give B the
      // number 0 and A the number 1, and leave the count at 2.
      node->firstSeen = acc->levelCounts[i]++;
      *spare = nullptr;
    } else {
      // A frequency of 0 still leaves the level in the tree, since only the count depends on it.
      got->freq += f;
      keepSmallerRaw(acc, v, acc->rawSlot[i], got);
      *spare = node;
    }
  }
  for (int32_t j = 0; j < m->contCount; ++j) {
    const double x = acc->values[j];
    // Missing values do not get this far, as the completeness test above has dropped their
    // observation.
    if (x <= acc->minimum[j]) acc->minimum[j] = x;
    if (acc->maximum[j] <= x) acc->maximum[j] = x;
  }
}

// Reads from the start of the data and stops at the first complete observation. The source is then
// left in the middle, which is why zlevserial rewinds again before its own pass.
bool zlevanycomplete(LevAccum* acc, ModelDesc* m) {
  acc->classLayout = 1;
  hostEntryFn<AccRewindFn>(acc->src.rewind)(acc, m);
  while (hostEntryFn<AccNextFn>(acc->src.next)(acc, m) != 0) {
    hostEntryFn<AccFetchFn>(acc->src.fetch)(acc, m);
    if (complete(acc, m)) return true;
  }
  return false;
}

void zlevserial(HostDataSet* ds, LevAccum* acc, ModelDesc* m) {
  // With a levelize pool the whole pass goes to zlevpoolpass, and the serial loop below is not
  // entered.
  if (acc->levPool != nullptr) {
    zlevpoolpass(ds, acc, m);
    return;
  }
  acc->classLayout = 1;
  hostEntryFn<AccRewindFn>(acc->src.rewind)(acc, m);
  LevelNode* found = nullptr;
  // Kept across observations, so at most one node is left unused at the end of the pass.
  LevelNode* spare = nullptr;
  while (hostEntryFn<AccNextFn>(acc->src.next)(acc, m) != 0) zlevobs(ds, acc, m, &found, &spare);
}
