// The levelization worker: formats each distinct raw value of its rows once
// (a raw-value tree caches it) and collects the formatted levels with their
// frequency, first observation and smallest raw value in its own trees.
#include <cstring>

#include "data/levelize/lev_pool.h"
#include "frame/text/text.h"
#include "host/avl_trees.h"
#include "host/kernel_pools.h"

namespace {

bool isNumeric(const VarRec& v) { return v.info != nullptr && v.info->type == kVarNumeric; }
bool frequencyOrder(int32_t code) { return code == 'F' || code == 'X' || code == 'Y' || code == 'Z'; }

// The next node of a per-variable block; a new block when it is used up.
char* nextNode(LevThread* t, int32_t k, bool formatted) {
  LevPool* p = t->pool;
  char*& block = formatted ? t->fmtBlock[k] : t->rawBlock[k];
  int32_t& used = formatted ? t->fmtBlockUsed[k] : t->rawBlockUsed[k];
  const int32_t per = formatted ? kFmtBlockNodes : kRawBlockNodes;
  const int32_t size = formatted ? p->fmtNodeSizes[k] : p->rawNodeSizes[k];
  if (block == nullptr || used >= per) {
    block = static_cast<char*>(kpoolAlloc(formatted ? t->fmtPool[k] : t->rawPool[k], static_cast<int64_t>(size) * per, 0x2));
    used = 0;
    if (block == nullptr) return nullptr;
  }
  return block + static_cast<int64_t>(used) * size;
}

// The slot's formatted text, blank-filled to the width and left-justified
// unless the variable keeps leading blanks.
void cacheText(const LevThread* t, const VarRec& v, char* dest) {
  const int32_t n = t->slot->outLength < v.fmtWidth ? t->slot->outLength : v.fmtWidth;
  std::memset(dest, ' ', static_cast<size_t>(v.fmtWidth));
  if (n > 0) std::memcpy(dest, t->slot->outText, static_cast<size_t>(n));
  if (!v.keepLeadingBlanks) zjustify(dest, v.fmtWidth, 'l', nullptr, nullptr);
}

// The slot's input: the raw double, or the raw bytes NUL-terminated. Returns k.
int32_t input(LevThread* t, int32_t k, bool numeric, const char* raw) {
  if (numeric) {
    std::memcpy(&t->slot->numIn, raw, 8);
    return k;
  }
  const int32_t len = t->pool->rawLengths[k];
  std::memcpy(t->slot->charIn, raw, static_cast<size_t>(len));
  t->slot->charIn[len] = '\0';
  t->slot->charInLength = len;
  return k;
}

// Looks the row's raw value up; a new one is stored and formatted. The value
// is to be counted (step 4) unless it was known and frequencies do not matter.
// -1 when a block was not obtained.
int32_t rawValue(LevThread* t, int32_t k, const VarRec& v, const char* raw) {
  LevPool* p = t->pool;
  const bool numeric = isNumeric(v);
  char* probe = t->scratch;
  if (numeric) {
    std::memcpy(probe + kNumRawKey, raw, 8);
  } else {
    std::memset(probe + kCharRawKey, ' ', static_cast<size_t>(p->longestChar));
    std::memcpy(probe + kCharRawKey, raw, static_cast<size_t>(p->rawLengths[k]));
  }
  if (avlFind(t->rawTree[k], probe) != nullptr) {
    if (!frequencyOrder(v.orderCode)) return 0;
  } else {
    char* node = nextNode(t, k, false);
    if (node == nullptr) return -1;
    const int32_t keyAt = numeric ? kNumRawKey : kCharRawKey;
    const int32_t keyLen = numeric ? 8 : p->longestChar;
    std::memcpy(node + keyAt, probe + keyAt, static_cast<size_t>(keyLen));
    if (!numeric) zat<char*>(node, kCharRawPtr) = node + kCharRawKey;
    avlInsert(t->rawTree[k], node);
    ++t->rawBlockUsed[k];
    zfmtvalue(t->slot, input(t, k, numeric, raw));
    if (p->keepTrees) cacheText(t, v, node + (numeric ? kNumRawText : kCharRawKey + p->longestChar));
    return 1;
  }
  zfmtvalue(t->slot, input(t, k, numeric, raw));  // a frequency order counts every row: format it again
  return 1;
}

// Step 4: the formatted level of the row.
bool countLevel(LevThread* t, int32_t k, const VarRec& v, const char* raw, int64_t obs, int64_t f) {
  LevPool* p = t->pool;
  const ModelDesc* m = t->worker->model;
  const bool numeric = isNumeric(v);
  char* node = nextNode(t, k, true);
  if (node == nullptr) return false;
  const int32_t width = m->maxFmtWidth;
  const int32_t n = t->slot->outLength < width ? t->slot->outLength : width;
  std::memset(node + kFmtKey, ' ', static_cast<size_t>(width));
  if (n > 0) std::memcpy(node + kFmtKey, t->slot->outText, static_cast<size_t>(n));
  zat<char*>(node, kFmtKeyPtr) = node + kFmtKey;
  auto* got = static_cast<char*>(avlInsert(t->fmtTree[k], node));
  const int32_t len = p->rawLengths[k];
  if (got == node) {
    zat<double>(node, kFmtRawNum) = 0.0;
    if (numeric) std::memcpy(node + kFmtRawNum, raw, 8);
    zat<int32_t>(node, kFmtRawLen) = numeric ? 0 : len;
    if (!numeric) {
      char* bytes = node + kFmtKey + width;
      std::memcpy(bytes, raw, static_cast<size_t>(len));
      zat<char*>(node, kFmtRawPtr) = bytes;
    }
    zat<int64_t>(node, kFmtFreq) = f;
    zat<int64_t>(node, kFmtFirst) = obs;
    ++t->fmtBlockUsed[k];
    return true;
  }
  if (numeric) {
    double x;
    std::memcpy(&x, raw, 8);
    if (x < zat<double>(got, kFmtRawNum)) zat<double>(got, kFmtRawNum) = x;
  } else if (std::memcmp(raw, zat<char*>(got, kFmtRawPtr), static_cast<size_t>(len)) < 0) {
    std::memcpy(zat<char*>(got, kFmtRawPtr), raw, static_cast<size_t>(len));
  }
  zat<int64_t>(got, kFmtFreq) += f;
  return true;
}

int32_t body(void* record) {
  auto* t = static_cast<LevThread*>(record);
  t->abortCode = 0;
  return zlevwork(t);
}

}  // namespace

int32_t zlevwork(LevThread* t) {
  LevWorker* w = t->worker;
  const ModelDesc* m = w->model;
  const char* row = w->buffer;
  for (int32_t r = 0; r < w->rows; ++r, row += w->rowSize) {
    int64_t obs = 0;
    std::memcpy(&obs, row, 8);
    double freq = 1.0;
    if (m->freqVar != nullptr) std::memcpy(&freq, row + 8, 8);
    const int64_t f = zlevfreq(m->freqVar != nullptr, freq);
    for (int32_t k = 0; k < m->classCount; ++k) {
      const VarRec& v = m->classVars[k];
      if (v.info == nullptr) continue;
      const char* raw = row + w->rawOffsets[k];
      const int32_t counted = rawValue(t, k, v, raw);
      if (counted < 0) return 1;
      if (counted > 0 && !countLevel(t, k, v, raw, obs, f)) return 1;
    }
  }
  return 0;
}

int32_t zlevworker(void* record) { return zlevworkerloop(static_cast<LevThread*>(record), &body); }
