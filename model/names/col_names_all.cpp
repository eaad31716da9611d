// zcolnamesall: names and labels of all design columns, made in a catalogue
// of name records in a private pool and kept in the design pool.
#include <cstring>

#include "data/levels/levels.h"
#include "frame/pool_need.h"
#include "frame/text/text.h"
#include "host/kernel.h"
#include "host/datasets.h"
#include "host/names.h"
#include "model/names/col_names.h"

namespace {

// Builds a short-lived catalogue in a private pool and turns it into the final column names and
// labels. Constructed effects and class variables become name records with chained levels, and
// continuous variables get simpler records. Each effect then points its columns at those parts
// through its level-index rows. The level texts must be finished by zvalidnames before
// zvalidnames2 joins them per column, since the second reads what the first writes. keepNames
// copies the results into the design pool before the private pool is destroyed.
constexpr char kIntercept[] = "Intercept";
constexpr int32_t kInterceptLength = 9;

// Zeroed memory matters to effectColumns: a level part it never sets stays null, and zvalidnames2
// skips null parts.
template <class T>
T* catalogue(HostPool* pool, int64_t n) {
  return static_cast<T*>(zpoolneedornull(nullptr, pool, static_cast<int64_t>(sizeof(T)) * n, kPoolZeroed));
}

// Levels as one array, chained in order; position i of the chain is entry i.
LevelNameRec* levelChain(HostPool* pool, NameRec* owner, int32_t n) {
  // The levels are both an array and a chain because both forms are used: effectColumns indexes
  // them by level number, while zvalidnames follows next. The order must therefore agree.
  LevelNameRec* levels = catalogue<LevelNameRec>(pool, n);
  for (int32_t i = 0; i < n; ++i) {
    LevelNameRec& v = levels[i];
    // Text fields are padded with blanks and carry no terminator; their lengths are found later by
    // trimming.
    std::memset(v.levName, ' ', kNameWidth);
    std::memset(v.levLabel, ' ', kLabelWidth);
    std::memset(v.parmName, ' ', kNameWidth);
    std::memset(v.parmLabel, ' ', kLabelWidth);
    v.owner = owner;
    v.next = i + 1 < n ? &levels[i + 1] : nullptr;
  }
  owner->levels = n > 0 ? levels : nullptr;
  return levels;
}

// The level and parameter texts start out identical. They part ways in zvalidnames, which rewrites
// parmName in place but leaves levName as it is and puts its result in validName.
void setLevelText(LevelNameRec& v, const char* text, int32_t length) {
  zcopyfield(text, length, v.levName, kNameWidth);
  zcopyfield(text, length, v.levLabel, kLabelWidth);
  std::memcpy(v.parmName, v.levName, kNameWidth);
  std::memcpy(v.parmLabel, v.levLabel, kLabelWidth);
}

// A constructed effect's name also serves as its label. cprefix stays at the -1 set by
// znamerecsnew, so with a width of 0 znameprefix reserves two characters for the level: at a limit
// of 8, up to 6 characters of the name are kept.
void constructedRecord(HostPool* pool, NameRec* r, const ConstructedEffect& x) {
  zcopyfield(x.name, x.nameLength, r->name, kNameWidth);
  zcopyfield(x.name, x.nameLength, r->label, kLabelWidth);
  r->fmtWidth = 0;
  LevelNameRec* levels = levelChain(pool, r, x.colCount);
  for (int32_t j = 0; j < x.colCount; ++j) {
    const char* t = x.levelLabels != nullptr ? x.levelLabels[j] : nullptr;
    // A missing label array or entry is passed as null with length 0, so effects without level
    // labels still get one record per column.
    setLevelText(levels[j], t, t != nullptr && x.levelLabelLength != nullptr ? x.levelLabelLength[j] : 0);
  }
}

void classRecord(HostPool* pool, NameRec* r, const VarRec& v) {
  // Without levels the record keeps its blank name and null levels pointer, which effectColumns
  // turns into null parts.
  if (v.levelCount <= 0) return;
  const HostVarInfo* info = v.info;
  const char* name = info != nullptr ? info->name : "";
  const int32_t nameLength = info != nullptr ? info->nameLength : 0;
  zcopyfield(name, nameLength, r->name, kNameWidth);
  if (info != nullptr && info->labelLength > 0)
    zcopyfield(info->label, info->labelLength, r->label, kLabelWidth);
  else
    zcopyfield(name, nameLength, r->label, kLabelWidth);
  // This width decides how much of the name znameprefix keeps: at a limit of 32, a width of 8
  // leaves 24 characters. The level texts below are read with the variable's own fmtWidth instead.
  r->fmtWidth = info != nullptr ? info->formatWidth : 0;
  r->cprefix = v.cprefix;
  r->lprefix = v.lprefix;
  LevelNameRec* levels = levelChain(pool, r, v.levelCount);
  for (int32_t i = 0; i < v.levelCount; ++i) setLevelText(levels[i], v.levelTexts[i], v.fmtWidth);
}

// No fallback from label to name is made here, unlike in classRecord, because zvalidnames2 chooses
// it by whether the variable stands alone in the column.
void contRecord(ContNameRec* w, const VarRec& v) {
  const HostVarInfo* info = v.info;
  zcopyfield(info != nullptr ? info->name : nullptr, info != nullptr ? info->nameLength : 0, w->name, kNameWidth);
  zcopyfield(info != nullptr ? info->label : nullptr, info != nullptr ? info->labelLength : 0, w->label, kLabelWidth);
}

// Parts of the effect's columns: level parts by the effect's level-index rows.
void effectColumns(HostPool* pool, const EffectRec& e, NameRec* ceRecs, NameRec* classRecs,
                   ContNameRec* conts, ColNameRec* cols) {
  const int32_t levelParts = e.ceCount + e.classCount;
  for (int32_t k = 0; k < e.colCount; ++k) {
    ColNameRec& c = cols[e.firstCol + k];
    c.nLevelParts = levelParts;
    c.nContParts = e.contCount;
    // Constructed parts count as crossed and come first. With one constructed part, three class
    // parts and crossedCount 2, parts 0 to 2 are named as crossed and part 3 by its valid level
    // name.
    c.nCrossedParts = e.ceCount + e.crossedCount;
    c.levelParts = catalogue<LevelNameRec*>(pool, levelParts);
    c.contParts = catalogue<ContNameRec*>(pool, e.contCount);
    // Row k holds one zero-based level index per level part, constructed parts first, in the same
    // order as levelParts. Without a table the parts stay null.
    const int32_t* row = e.tupleTable != nullptr ? e.tupleTable + static_cast<int64_t>(k) * e.tupleWidth : nullptr;
    for (int32_t i = 0; i < levelParts && row != nullptr; ++i) {
      const NameRec& r = i < e.ceCount ? ceRecs[e.ceIdx[i]] : classRecs[e.classIdx[i - e.ceCount]];
      c.levelParts[i] = r.levels != nullptr ? &r.levels[row[i]] : nullptr;
    }
    for (int32_t j = 0; j < e.contCount; ++j) c.contParts[j] = &conts[e.contIdx[j]];
  }
}

// Copies exactly n bytes and adds the terminator, so an empty name becomes an empty string and not
// a null pointer.
char* designText(HostPool* pool, const char* text, int32_t n) {
  auto* out = static_cast<char*>(zpoolneedornull(nullptr, pool, n + 1, kPoolPlain));
  if (n > 0) std::memcpy(out, text, static_cast<size_t>(n));
  out[n] = '\0';
  return out;
}

void keepNames(ModelDesc* m, HostPool* pool, const ColNameRec* cols) {
  const int32_t n = m->colCount;
  m->colNames = static_cast<char**>(zpoolneedornull(nullptr, pool, 8 * static_cast<int64_t>(n), kPoolPlain));
  m->colLabels = static_cast<char**>(zpoolneedornull(nullptr, pool, 8 * static_cast<int64_t>(n), kPoolPlain));
  for (int32_t c = 0; c < n; ++c) {
    // Column 0 takes the fixed intercept text for both name and label, whatever its column record
    // holds.
    const char* src = c == 0 ? kIntercept : cols[c].name;
    int32_t len = c == 0 ? kInterceptLength : static_cast<int32_t>(zlentrim(cols[c].name, kNameWidth));
    char* name = designText(pool, src, len);
    if (c > 0 && len > 0) {
      // The host's rule may cut the name (to 8 characters under V6); the
      // intercept keeps its fixed name.
      hostNameNormalize(0, name, len);
      // The length is measured again because normalizing can shorten the name; the new terminator
      // still falls inside the block made for the longer text.
      len = static_cast<int32_t>(zlentrim(name, static_cast<uint64_t>(len)));
      name[len] = '\0';
    }
    m->colNames[c] = name;
    // The longest lengths are only raised here, starting from the values already in the model.
    if (len > m->longestColName) m->longestColName = len;
    const int32_t ll = c == 0 ? kInterceptLength : static_cast<int32_t>(zlentrim(cols[c].label, kLabelWidth));
    m->colLabels[c] = designText(pool, c == 0 ? kIntercept : cols[c].label, ll);
    if (ll > m->longestColLabel) m->longestColLabel = ll;
  }
}

}  // namespace

int32_t zcolnamesall(DesignCtx* c) {
  ModelDesc* m = c->model;
  HostPool* pool = hostPoolCreate(0, 1024, 0);
  if (pool == nullptr) {
    hostMsgNoMemory(1024);
    hostStepEnd(1016, 0);
  }
  // One array holds both kinds of record, constructed effects first, so a single loop can validate
  // them all. It is null when there are none, and then no loop touches it.
  NameRec* recs = znamerecsnew(m->ceCount + m->classCount, pool);
  NameRec* ceRecs = recs;
  NameRec* classRecs = recs != nullptr ? recs + m->ceCount : nullptr;
  for (int32_t x = 0; x < m->ceCount; ++x) constructedRecord(pool, &ceRecs[x], m->ces[x]);
  for (int32_t k = 0; k < m->classCount; ++k) classRecord(pool, &classRecs[k], m->classVars[k]);
  auto* conts = catalogue<ContNameRec>(pool, m->contCount);
  for (int32_t j = 0; j < m->contCount; ++j) contRecord(&conts[j], m->contVars[j]);
  auto* cols = catalogue<ColNameRec>(pool, m->colCount);
  for (int32_t i = 0; i < m->colCount; ++i) {
    std::memset(cols[i].name, ' ', kNameWidth);
    std::memset(cols[i].label, ' ', kLabelWidth);
  }
  for (int32_t e = 0; e < m->effectCount; ++e)
    effectColumns(pool, m->effects[e], ceRecs, classRecs, conts, cols);
  for (int32_t i = 0; i < m->ceCount + m->classCount; ++i) zvalidnames(&recs[i], 1);
  zvalidnames2(cols, m->colCount);
  if (m->colCount > 0) {
    // The texts go to the design pool because the model keeps them after the catalogue's pool is
    // gone.
    keepNames(m, c->data->pool, cols);
  } else {
    m->colNames = nullptr;
    m->colLabels = nullptr;
  }
  hostPoolDestroy(pool);
  return 0;
}
