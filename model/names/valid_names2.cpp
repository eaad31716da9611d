// zvalidnames2: the name and label of each design column from its parts:
// level parts (prefix and level) first, then the continuous variables'
// names; labels joined by " * ".
#include <algorithm>
#include <cstring>

#include "frame/text/text.h"
#include "model/names/col_names.h"

namespace {

// Joins the parts of each design column into one name and one label. Level parts and continuous
// parts are gathered in separate buffers and put together at the end, levels first. Names are
// simply run together, while label pieces get a separator. Level parts must already have been
// through zvalidnames, whose parmName, validName and composed labels are read here.
constexpr char kSeparator[] = " * ";
constexpr int32_t kSeparatorLength = 3;

int32_t trimmed(const char* text, int32_t width) {
  return static_cast<int32_t>(zlentrim(text, static_cast<uint64_t>(width)));
}

void appendLabel(char* label, const char* text, int32_t textWidth) {
  // The separator is written only between two non-empty pieces: "A 1" and "B 2" give "A 1 * B 2",
  // and a blank piece adds nothing. Text beyond the label width is dropped.
  int32_t at = trimmed(label, kLabelWidth);
  const int32_t n = trimmed(text, textWidth);
  auto put = [&](const char* p, int32_t len) {
    const int32_t k = std::min(len, kLabelWidth - at);
    if (k > 0) std::memcpy(label + at, p, static_cast<size_t>(k));
    at += std::max(k, 0);
  };
  if (at > 0 && n > 0) put(kSeparator, kSeparatorLength);
  put(text, n);
}

// The trimmed name followed by the first n bytes of text, cut at 32.
void appendName(char* name, const char* text, int32_t n) {
  // The length is found by trimming, so the target must be blank-filled beforehand.
  const int32_t at = trimmed(name, kNameWidth);
  const int32_t k = std::min(n, kNameWidth - at);
  if (k > 0) std::memcpy(name + at, text, static_cast<size_t>(k));
}

bool allBlank(const char* text, int32_t width) { return trimmed(text, width) == 0; }

void column(ColNameRec* c, int32_t limit) {
  char n[kNameWidth], v[kNameWidth], l1[kLabelWidth], l2[kLabelWidth];
  std::memset(n, ' ', sizeof n);
  std::memset(v, ' ', sizeof v);
  std::memset(l1, ' ', sizeof l1);
  std::memset(l2, ' ', sizeof l2);
  for (int32_t i = 0; i < c->nLevelParts; ++i) {
    const LevelNameRec* p = c->levelParts[i];
    if (p == nullptr) continue;
    const NameRec* r = p->owner;
    // Crossed parts are put together from the name prefix and parmName, whereas later parts use
    // the validName and levLabel that zvalidnames finished.
    if (i < c->nCrossedParts) {
      char t[kNameWidth];
      std::memset(t, ' ', sizeof t);
      const int32_t head = znameprefix(r, limit);
      std::memcpy(t, r->name, static_cast<size_t>(head));
      appendName(t, p->parmName, trimmed(p->parmName, kNameWidth));
      appendName(n, t, trimmed(t, kNameWidth));
      appendLabel(l1, p->parmLabel, kLabelWidth);
    } else {
      appendName(n, p->validName, trimmed(p->validName, kNameWidth));
      appendLabel(l1, p->levLabel, kLabelWidth);
    }
  }
  for (int32_t j = 0; j < c->nContParts; ++j) {
    const ContNameRec* w = c->contParts[j];
    // One character is held back for each continuous variable still to come. With 20 characters
    // used and three variables, the first may take 32 - 20 - 2 = 10.
    const int32_t room = kNameWidth - trimmed(n, kNameWidth) - trimmed(v, kNameWidth) - (c->nContParts - 1 - j);
    if (room > 0) appendName(v, w->name, std::min(room, trimmed(w->name, kNameWidth)));
    // A single continuous variable without a label leaves the column label blank; in a product its
    // name stands in, so that no factor is missing from the label.
    const bool alone = c->nLevelParts == 0 && c->nContParts == 1;
    if (!allBlank(w->label, kLabelWidth))
      appendLabel(l2, w->label, kLabelWidth);
    else if (!alone)
      appendLabel(l2, w->name, kNameWidth);
  }
  std::memcpy(c->name, n, kNameWidth);
  appendName(c->name, v, trimmed(v, kNameWidth));
  std::memcpy(c->label, l1, kLabelWidth);
  appendLabel(c->label, l2, kLabelWidth);
}

}  // namespace

void zvalidnames2(ColNameRec* cols, int32_t count) {
  for (int32_t i = 0; i < count; ++i) column(&cols[i], znamelimit());
}
