// Final order of the levels of a CLASS variable (ORDER=, DESCENDING), the
// reference level and its move to the end, then the coding matrix.
#include <cstring>

#include "data/levels/levels.h"
#include "frame/pool_need.h"
#include "frame/text/text.h"
#include "host/kernel.h"
#include "host/msg_ids.h"

namespace {

// What a key record holds, in order.
enum class KeyPart { FirstSeen, Freq, RawNum, RawChar, Text };

// One way of ordering: which key to build for each level and the two sort specifications that go
// with it, for ascending and for DESCENDING. The second specification is used for the tie key.
struct OrderKey {
  int32_t code;
  int8_t numeric;  // 1 numeric only, 0 character only, -1 either
  bool tied;       // frequency first, then the tie key
  KeyPart part;    // the (tie) key
  const char* asc[2];
  const char* desc[2];
};

constexpr OrderKey kOrderKeys[] = {
    {'D', -1, false, KeyPart::FirstSeen, {"L", " "}, {"-L", " "}},
    {'F', -1, false, KeyPart::Freq, {"-L", " "}, {"L", " "}},
    {'I', 1, false, KeyPart::RawNum, {"D", " "}, {"-D", " "}},
    {'I', 0, false, KeyPart::RawChar, {"S", " "}, {"-S", " "}},
    {'M', -1, false, KeyPart::Text, {"S", " "}, {"-S", " "}},
    {'X', -1, true, KeyPart::Text, {"-X", "S"}, {"X", "-S"}},
    {'Y', -1, true, KeyPart::FirstSeen, {"-X", "L"}, {"X", "-L"}},
    {'Z', 1, true, KeyPart::RawNum, {"-X", "D"}, {"X", "-D"}},
    {'Z', 0, true, KeyPart::RawChar, {"-X", "S"}, {"X", "-S"}},
};

bool knownOrder(int32_t code) {
  for (const OrderKey& k : kOrderKeys)
    if (k.code == code) return true;
  return false;
}

const OrderKey* orderKeyOf(int32_t code, bool numeric) {
  for (const OrderKey& k : kOrderKeys)
    if (k.code == code && (k.numeric < 0 || k.numeric == (numeric ? 1 : 0))) return &k;
  return nullptr;
}

bool hasFormat(const HostVarInfo* info) { return info != nullptr && (info->formatWord != 0 || info->formatWord2 != 0); }

// Only raw bytes and texts vary in length; the counts, the order of appearance and the numeric raw
// value take 8 bytes each.
int32_t partLength(KeyPart part, int32_t width, int32_t rawLength) {
  switch (part) {
    case KeyPart::RawChar: return rawLength;
    case KeyPart::Text: return width;
    default: return 8;
  }
}

// Writes the key of level i (list order) at rec.
void fillKey(char* rec, const OrderKey& key, const VarRec& v, char* const* texts, const LevelNode* node, int32_t i,
             int32_t rawLength) {
  // The frequency fills the first 8 bytes of a tied key and the tie key follows directly.
  if (key.tied) {
    std::memcpy(rec, &node->freq, 8);
    rec += 8;
  }
  switch (key.part) {
    case KeyPart::FirstSeen: std::memcpy(rec, &node->firstSeen, 8); break;
    case KeyPart::Freq: std::memcpy(rec, &node->freq, 8); break;
    case KeyPart::RawNum: std::memcpy(rec, &v.rawLevels[i].num, 8); break;
    case KeyPart::RawChar:
      if (rawLength > 0) std::memcpy(rec, v.rawLevels[i].bytes, static_cast<size_t>(rawLength));
      break;
    case KeyPart::Text: std::memcpy(rec, texts[i], static_cast<size_t>(v.fmtWidth)); break;
  }
}

// New level i is old level idx[i], texts and raw entries alike.
void permute(HostPool* pool, VarRec& v, char** texts, const int64_t* idx, int32_t n) {
  // Works from copies of both arrays, because writing in place would overwrite entries that a
  // later level still needs. Only pointers and entries move, not the texts or raw bytes
  // themselves.
  auto** oldTexts = static_cast<char**>(zpoolneedornull(nullptr, pool, 8 * static_cast<int64_t>(n), kPoolPlain));
  auto* oldRaw = static_cast<RawEntry*>(zpoolneedornull(nullptr, pool, 16 * static_cast<int64_t>(n), kPoolPlain));
  std::memcpy(oldTexts, texts, 8 * static_cast<size_t>(n));
  std::memcpy(oldRaw, v.rawLevels, 16 * static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    texts[i] = oldTexts[idx[i]];
    v.rawLevels[i] = oldRaw[idx[i]];
  }
  zpoolrelease(pool, oldTexts, -1, 4);
  zpoolrelease(pool, oldRaw, -1, 4);
}

void sortLevels(HostPool* pool, LevAccum* acc, VarRec& v, int32_t k, char** texts, int32_t n, const OrderKey& key) {
  // The first level speaks for all, since the raw values of one character variable share its
  // stored length.
  const int32_t rawLength = n > 0 ? v.rawLevels[0].length : 0;
  const int32_t tail = partLength(key.part, v.fmtWidth, rawLength);
  const int32_t keyLength = key.tied ? tail + 8 : tail;
  // Rounds tied records up to a multiple of 8, so that each frequency starts on an 8-byte step. A
  // text of width 5 has key length 13 and stride 16.
  const int32_t stride = key.tied ? ((tail + 15) / 8) * 8 : tail;
  const char* const* spec = v.descending ? key.desc : key.asc;
  auto* records = static_cast<char*>(zpoolneed(nullptr, pool, static_cast<int64_t>(stride) * n + 8, kPoolPlain));
  auto* idx = static_cast<int64_t*>(zpoolneedornull(nullptr, pool, 8 * static_cast<int64_t>(n), kPoolPlain));
  // zlevbuild has turned the tree into a list, whose order matches texts and rawLevels until
  // permute runs. That is why the keys are all built first.
  const auto* node = reinterpret_cast<const LevelNode*>(acc->trees[k]);
  for (int32_t i = 0; i < n; ++i) {
    fillKey(records + static_cast<int64_t>(i) * stride, key, v, texts, node, i, rawLength);
    idx[i] = i;
    node = reinterpret_cast<const LevelNode*>(node->link.left);
  }
  // Afterwards idx[i] is the old position of the level that belongs at i, the form permute
  // expects.
  zshellkeys(records, n, idx, spec[0], spec[1], keyLength, stride);
  permute(pool, v, texts, idx, n);
  zpoolrelease(pool, records, -1, 4);
  zpoolrelease(pool, idx, -1, 4);
}

// Index of the level named by the REF text; ends the step when none is.
int32_t levelOfRefText(const VarRec& v, char** texts, int32_t n, char* buffer) {
  const char* ref = v.refText != nullptr ? v.refText : "";
  // Trailing blanks are ignored on both sides, so the REF text need not be padded to the format
  // width. The rest must match byte for byte, including case.
  const uint64_t refLen = zlentrim(ref, std::strlen(ref));
  for (int32_t i = 0; i < n; ++i) {
    std::memset(buffer, ' ', static_cast<size_t>(v.fmtWidth));
    std::memcpy(buffer, texts[i], static_cast<size_t>(v.fmtWidth));
    if (zlentrim(buffer, static_cast<uint64_t>(v.fmtWidth)) == refLen && std::memcmp(buffer, ref, refLen) == 0)
      return i;
  }
  const HostVarInfo* info = v.info;
  hostMsgIssue(172, msg172::kRefNotLevel, {msgText(info ? info->name : "", info ? info->nameLength : 0)});
  hostStepEnd(3000, 0);
}

// Moves level r to the end, the others keeping their order.
void moveToEnd(VarRec& v, char** texts, int32_t n, int32_t r) {
  // With levels A, B, C, D and r = 1 the result is A, C, D, B. Texts and raw entries shift
  // together.
  char* t = texts[r];
  const RawEntry raw = v.rawLevels[r];
  for (int32_t i = r; i < n - 1; ++i) {
    texts[i] = texts[i + 1];
    v.rawLevels[i] = v.rawLevels[i + 1];
  }
  texts[n - 1] = t;
  v.rawLevels[n - 1] = raw;
}

}  // namespace

// Settles the level order first, then the reference level, then the coding matrix; each step
// relies on the one before. The cleaned-up order, reference and descending settings are written
// back to the variable.
void zlevorder(HostPool* pool, LevAccum* acc, ModelDesc* m, int32_t k, char*** levels) {
  VarRec& v = m->classVars[k];
  char** texts = *levels;
  const int32_t n = v.levelCount;
  const bool numeric = v.info != nullptr && v.info->type == kVarNumeric;

  if (!knownOrder(v.orderCode)) v.orderCode = m->defaultOrder;
  // Codes -1, -2 and -3 stand for the first level, the last level and the one named by the REF
  // text; 0 to n - 1 is a level index. Anything else falls back to the last level.
  if (!(v.refCode >= -3 && v.refCode < n)) v.refCode = -2;
  if (v.descending != 0 && v.descending != 1) v.descending = 0;

  int32_t code = v.orderCode;
  // Without a format, text order would put 10 before 9, so a numeric variable is ordered by its
  // raw value instead.
  if (code == 'M' && numeric && !hasFormat(v.info)) code = 'I';
  const OrderKey* key = orderKeyOf(code, numeric);
  // The list from the tree is taken to be in text order already, so ascending text order needs no
  // sort.
  const bool listOrderStands = code == 'M' && !v.descending;
  if (key != nullptr && !listOrderStands && n > 1) sortLevels(pool, acc, v, k, texts, n, *key);

  // Resolved only after the sort, so that first and last refer to the final order.
  if (v.refCode == -1) v.refCode = 0;
  if (v.refCode == -2) v.refCode = n - 1;
  if (v.refCode == -3) {
    char* buffer = static_cast<char*>(zpoolneedornull(nullptr, pool, v.fmtWidth, kPoolPlain));
    v.refCode = levelOfRefText(v, texts, n, buffer);
    zpoolrelease(pool, buffer, -1, 4);
  }
  // Not done for a full-rank model or when the variable keeps its reference in place. refCode then
  // follows the level to its new position, so the two stay in step.
  if (!(m->flags4 & kMdFullRank) && v.refCode != n - 1 && v.keepRefInPlace == 0 && n > 0) {
    moveToEnd(v, texts, n, v.refCode);
    v.refCode = n - 1;
  }
  // Comes last, because the patterns use the final refCode and the polynomial one also the raw
  // values in final order.
  zcodingmatrix(pool, &v, n);
}
