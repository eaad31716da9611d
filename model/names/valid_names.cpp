// zvalidnames: the level labels, parameter labels, parameter names and valid
// level names of one name record's levels.
#include <algorithm>
#include <cstring>

#include "frame/pool_need.h"
#include "frame/text/text.h"
#include "host/names.h"
#include "data/levels/levels.h"
#include "model/names/col_names.h"

namespace {

// Rewrites each level of a name record in place: labels gain the variable's label in front,
// numeric-looking level names are made usable in a variable name, and validName joins the name
// prefix and the level. The record's composeBuf is scratch space shared by its levels. A record
// may go through only once, because a second pass would put the label in front again.
constexpr char kNumericChars[] = "1234567890.-+E";
constexpr char kNameChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz0123456789";

int32_t trimmed(const char* text, int32_t width) {
  return static_cast<int32_t>(zlentrim(text, static_cast<uint64_t>(width)));
}

// Fits variable part, separator and level part into one label.
void fitLabel(int32_t lprefix, int32_t& vl, int32_t& s, int32_t& ll) {
  // Without an explicit label prefix, each side is entitled to about half. With s = 1, vl = 150
  // and ll = 200 become 128 and 127; if one side needs less than its half, the other gets the
  // remainder.
  if (lprefix == -1 && vl + s + ll > kLabelWidth) {
    if (ll > 128 - s) {
      if (vl > 128) {
        vl = 128;
        ll = 128 - s;
      } else {
        ll = kLabelWidth - s - vl;
      }
    } else if (vl > 128) {
      vl = kLabelWidth - s - ll;
    }
  }
  // Handles what is still too long, as with an explicit prefix: the longer part loses a character
  // at a time, both when they are equal, and neither goes below 8.
  while (vl + s + ll > kLabelWidth) {
    if (vl >= ll && vl > 8) --vl;
    if (ll >= vl && ll > 8) --ll;
    if (s > vl && s > ll && s > 8) --s;
  }
}

// The record's label part, a blank when there is one, then the level part.
void composeLabel(NameRec* r, int32_t vl, int32_t s, char* level, int32_t ll) {
  fitLabel(r->lprefix, vl, s, ll);
  // The text is assembled aside because level is both source and target. The blank fill also
  // supplies the separator.
  std::memset(r->composeBuf, ' ', kLabelWidth);
  std::memcpy(r->composeBuf, r->label, static_cast<size_t>(vl));
  std::memcpy(r->composeBuf + vl + s, level, static_cast<size_t>(ll));
  std::memcpy(level, r->composeBuf, kLabelWidth);
}

void leftAndCut(char* field, int32_t width) {
  zjustify(field, width, 'l', nullptr, nullptr);
  const int32_t nul = zindexc(field, width, '\0');
  if (nul >= 0) std::memset(field + nul, ' ', static_cast<size_t>(width - nul));
}

char replacement(char ch) {
  switch (ch) {
    case '+': return 'P';
    case '-': return 'N';
    case '.': return 'D';
    default: return '_';
  }
}

// A numeric-looking name (digits, '.', '-', '+', and an 'E' that does not
// lead) is rewritten so that it can stand in a variable name.
void numericRule(char* field, bool any) {
  // With VALIDVARNAME=ANY the name stays as it is. Otherwise -1.5 becomes N1D5 and 1E+5 becomes
  // 1EP5, while E5 is left alone because its E leads.
  if (any) return;
  const int32_t n = trimmed(field, kNameWidth);
  if (zverify(field, n, kNumericChars, sizeof kNumericChars - 1) != -1) return;
  if (zindexc(field, n, 'E') == 0) return;
  for (int32_t i = 0; i < n; ++i)
    if (std::memchr(kNameChars, field[i], sizeof kNameChars - 1) == nullptr) field[i] = replacement(field[i]);
}

void levelNames(NameRec* r, LevelNameRec* v, int32_t prefix, bool any) {
  // Both lengths must be taken before composeLabel overwrites the labels.
  const int32_t ll = trimmed(v->levLabel, kLabelWidth);
  const int32_t pl = trimmed(v->parmLabel, kLabelWidth);
  int32_t vl = trimmed(r->label, kLabelWidth);
  // An explicit prefix of 0 drops the variable's label and, through s, the separator too.
  if (r->lprefix >= 0 && r->lprefix < vl) vl = r->lprefix;
  const int32_t s = vl == 0 ? 0 : 1;
  composeLabel(r, vl, s, v->levLabel, ll);
  composeLabel(r, vl, s, v->parmLabel, pl);

  leftAndCut(v->parmName, kNameWidth);
  numericRule(v->parmName, any);
  // A copy is edited so that levName keeps its original text.
  char level[kNameWidth];
  std::memcpy(level, v->levName, kNameWidth);
  leftAndCut(level, kNameWidth);
  numericRule(level, any);

  const int32_t head = trimmed(r->name, prefix);
  std::memset(v->validName, ' ', kNameWidth);
  std::memcpy(v->validName, r->name, static_cast<size_t>(head));
  // The level is cut to the room behind the prefix. Name AGE with level 1.5 gives AGE1D5 before
  // the host's rule is applied.
  const int32_t tail = std::min(trimmed(level, kNameWidth), kNameWidth - head);
  std::memcpy(v->validName + head, level, static_cast<size_t>(tail));
  hostNameNormalize(0, v->validName, kNameWidth);
}

}  // namespace

NameRec* znamerecsnew(int32_t count, HostPool* pool) {
  if (count <= 0) return nullptr;
  auto* recs =
      static_cast<NameRec*>(zpoolneedornull(nullptr, pool, static_cast<int64_t>(sizeof(NameRec)) * count, kPoolZeroed));
  for (int32_t i = 0; i < count; ++i) {
    std::memset(recs[i].name, ' ', kNameWidth);
    std::memset(recs[i].composeBuf, ' ', kLabelWidth);
    std::memset(recs[i].label, ' ', kLabelWidth);
    // -1 means no prefix length was given, unlike 0, which drops the name or label part
    // altogether.
    recs[i].cprefix = -1;
    recs[i].lprefix = -1;
  }
  return recs;
}

void zvalidnames(NameRec* recs, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    NameRec* r = &recs[i];
    const int32_t prefix = znameprefix(r, znamelimit());
    for (LevelNameRec* v = r->levels; v != nullptr; v = v->next) levelNames(r, v, prefix, zvalidvarany() != 0);
  }
}
