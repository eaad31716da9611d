// Levelization of the model data setup: CLASS levels and continuous ranges
// from one pass over the data, run only while the first variable has none.
#include <cstring>
#include <initializer_list>

#include "data/levelize/lev_pool.h"
#include "data/setup/model_setup.h"
#include "data/setup/setup_steps.h"
#include "data/source/record_source.h"
#include "data/trees/sort_tree.h"
#include "frame/host_services.h"
#include "frame/options/options.h"
#include "frame/pool_need.h"
#include "frame/text/text.h"
#include "host/callable.h"
#include "host/kernel.h"
#include "host/msg_ids.h"
#include "host/records.h"

namespace {

constexpr int32_t kRefTextMissingMsg = msg172::kRefNotLevel;
constexpr int32_t kRefTextSeverity = 112;

bool needsLevels(const ModelDesc* m) {
  return (m->classCount > 0 && m->classVars[0].levelCount == 0) ||
         (m->contCount > 0 && m->contVars[0].levelCount == 0);
}

void releaseEntries(LevAccum* acc) {
  for (HostEntry* slot : {&acc->src.rewind, &acc->src.next, &acc->src.fetch, &acc->src.aux}) {
    if (*slot != nullptr) hostEntryRelease(*slot);
    *slot = nullptr;
  }
}

LevAccum* newAccumulator(DesignCtx* c) {
  LevAccum* acc = zlevaccnew(hostDataSetOf(c->data->view), c->model);
  releaseEntries(acc);
  hostEntryMake(&zfwdrewind, &acc->src.rewind);
  hostEntryMake(&zfwdnext, &acc->src.next);
  hostEntryMake(&zfwdget, &acc->src.fetch);
  if (c->src.aux != nullptr) hostEntryMake(&zfwdaux, &acc->src.aux);
  acc->backLink = c;
  return acc;
}

void decideThreads(DesignCtx* c, LevAccum* acc) {
  const int32_t t = ztestthread("zlev", 4);
  if (t > 0) c->threadsWord = 1;
  if (t == 0) c->threadsWord = 0;
  if (c->threadsWord == 1 && zlevpool(c, acc) != 0) return;
  const ModelDesc* m = c->model;
  for (int32_t k = 0; k < m->classCount; ++k) {
    const HostVarInfo* info = m->classVars[k].info;
    if (info != nullptr && info->number > 0) hostDsVarsPrepare(c->data->view, kDsPrepFormat, info->number, 1);
  }
}

// The statement's REF code is kept in the saved code, so that a REF code
// that level ordering replaced by a level index is back to its statement value.
void keepRefCodes(ModelDesc* m) {
  for (int32_t k = 0; k < m->classCount; ++k) {
    VarRec& v = m->classVars[k];
    if (v.savedRefCode == 0)
      v.savedRefCode = v.refCode;
    else
      v.refCode = v.savedRefCode;
  }
}

// A left-justified (unless blanks are kept) copy of n bytes; its trimmed length.
int32_t justified(const VarRec& v, const char* text, int32_t n, char* out) {
  if (n > 0) std::memcpy(out, text, static_cast<size_t>(n));
  if (!v.keepLeadingBlanks && n > 0) zjustify(out, n, 'l', nullptr, nullptr);
  return static_cast<int32_t>(zlentrim(out, static_cast<uint64_t>(n)));
}

bool refTextFound(LevAccum* acc, const VarRec& v, int32_t k) {
  const int32_t refLen = static_cast<int32_t>(zsafestrlen(v.refText));
  auto* ref = static_cast<char*>(zpoolneed(nullptr, acc->pool, refLen > 0 ? refLen : 1, kPoolPlain));
  const int32_t r = justified(v, v.refText, refLen, ref);
  auto* level = static_cast<char*>(zpoolneed(nullptr, acc->pool, v.fmtWidth > 0 ? v.fmtWidth : 1, kPoolPlain));
  bool found = false;
  SortTreeNode* root = acc->trees[k];
  for (SortTreeNode* p = ZTREORD(root); p != nullptr; p = ZTREORD(root)) {
    const int32_t l = justified(v, levelText(reinterpret_cast<LevelNode*>(p)), v.fmtWidth, level);
    if (l == r && (l == 0 || std::memcmp(level, ref, static_cast<size_t>(l)) == 0)) {
      found = true;
      ztreordend(root);
      break;
    }
  }
  zpoolfree(acc->pool, ref);
  zpoolfree(acc->pool, level);
  return found;
}

int32_t checkRefTexts(LevAccum* acc, ModelDesc* m) {
  for (int32_t k = 0; k < m->classCount; ++k) {
    const VarRec& v = m->classVars[k];
    if (v.refCode != -3 || acc->levelCounts[k] == 0 || refTextFound(acc, v, k)) continue;
    const HostVarInfo* info = v.info;
    hostMsgIssue(172, kRefTextMissingMsg, {msgText(info ? info->name : "", info ? info->nameLength : 0)});
    zmodelseverity(m, kRefTextSeverity);
    return 2;
  }
  return 0;
}

void buildLevels(DesignCtx* c, LevAccum* acc) {
  ModelDesc* m = c->model;
  HostPool* pool = c->data->pool;
  for (int32_t k = 0; k < m->classCount; ++k)
    if (acc->levelCounts[k] != 0) zlevbuild(pool, acc, m, k, &m->classVars[k].levelTexts);
  for (int32_t j = 0; j < m->contCount; ++j) {
    VarRec& v = m->contVars[j];
    double range[2] = {v.centre, v.halfRange};  // kept as they are when there is no data
    v.levelCount = zmidrange(pool, acc, m, j, range);
    v.centre = range[0];
    v.halfRange = range[1];
  }
}

// The ranges of the continuous variables are read only by constructed
// effects and by standardised continuous values. A model with neither and
// without CLASS variables needs to know only that some record is complete,
// which its first complete record tells: the pass stops there, and a
// variable's range status says that it has data (2), its range unmeasured.
bool onlyPresenceNeeded(const ModelDesc* m) {
  return m->classCount == 0 && m->ceCount == 0 && (m->flags4 & kMdRawContinuous) != 0;
}

void markPresence(ModelDesc* m, bool present) {
  for (int32_t j = 0; j < m->contCount; ++j) m->contVars[j].levelCount = present ? 2 : 0;
}

void dropAccumulator(LevAccum* acc) {
  releaseEntries(acc);
  hostPoolDestroy(acc->pool);
}

}  // namespace

int32_t zlevlevelize(DesignCtx* c) {
  ModelDesc* m = c->model;
  if (!needsLevels(m)) return 0;
  LevAccum* acc = newAccumulator(c);
  decideThreads(c, acc);
  if (onlyPresenceNeeded(m)) {
    markPresence(m, zlevanycomplete(acc, m));
    dropAccumulator(acc);
    return 0;
  }
  zlevserial(hostDataSetOf(c->data->view), acc, m);
  if (acc->levPool != nullptr && acc->levPool->threadCount == 0) c->threadsWord = 0;  // the pool gave up
  keepRefCodes(m);
  if (checkRefTexts(acc, m) != 0) {
    dropAccumulator(acc);
    return 2;
  }
  buildLevels(c, acc);
  dropAccumulator(acc);
  return 0;
}
