// Effect names: the variable names joined by "*", nesting names in
// parentheses, shortened piece by piece to the name width.
#include <algorithm>
#include <cstring>

#include "frame/host_services.h"
#include "host/datasets.h"
#include "host/msg_ids.h"
#include "model/grammar/model_grammar.h"

namespace {

// Builds an effect's display name from its ids. zeffectname turns each id into a piece of text,
// trims the longest pieces until the whole fits ctx->nameWidth, joins them in a scratch buffer and
// has store copy the result into the effect. Too many pieces, or pieces that cannot shrink enough,
// give the fixed long name instead.
constexpr int32_t kMaxPieces = 16;
constexpr char kLongName[] = "LONGNAME EFFECT";

struct Piece {
  const char* text;
  int32_t length;
};

// The id is a position in the slot's list, which holds the data set's variable number. The text is
// not copied, and a failed lookup yields an empty piece.
Piece variablePiece(int32_t slot, int32_t position) {
  const StmtSlot* list = zprocslot(slot);
  if (!list || !list->items || position < 0) return {"", 0};
  const int32_t number = static_cast<const int32_t*>(list->items)[position];
  const HostVarInfo* info = nullptr;
  hostVarInfo(zparsestate()->dataSet, number, &info);
  if (!info) return {"", 0};
  return {info->name, info->nameLength};
}

// Ids from kConstructedBase downward index the EFFECT statement names: the base itself is name 0,
// two below it is name 2.
Piece crossPiece(const ModelGrammarCtx* ctx, int32_t id) {
  if (id <= kConstructedBase) {
    const int64_t k = int64_t{kConstructedBase} - id;
    if (k < ctx->effNameCount) {
      const char* n = ctx->effNames[k];
      return {n, static_cast<int32_t>(std::strlen(n))};
    }
    return {"", 0};
  }
  return variablePiece(kProcClassSlot, id);
}

void store(EffectSpec* effect, const char* text, int32_t length) {
  // An existing buffer is overwritten in place, so it must have the size zeffnamebuf gives.
  if (!effect->name) effect->name = zeffnamebuf(zparsestate()->grammarCtx);
  std::memcpy(effect->name, text, static_cast<size_t>(length));
  effect->name[length] = '\0';
  effect->nameLen = length;
}

void longName(EffectSpec* effect) {
  hostMsgIssue(kModelCatalog, msg174::kLongEffectName);
  store(effect, kLongName, static_cast<int32_t>(sizeof kLongName - 1));
}

}  // namespace

void zeffectname(EffectSpec* effect) {
  const ModelGrammarCtx* ctx = zparsestate()->grammarCtx;
  const int32_t crossed = effect->cont.count + effect->cross.count;
  const int32_t count = crossed + effect->nest.count;
  // Must come before the pieces are filled in, as the array holds no more than this.
  if (count > kMaxPieces) return longName(effect);

  Piece pieces[kMaxPieces];
  int32_t k = 0;
  for (int32_t i = 0; i < effect->cont.count; ++i) pieces[k++] = variablePiece(kProcNumericSlot, effect->cont.ids[i]);
  for (int32_t i = 0; i < effect->cross.count; ++i) pieces[k++] = crossPiece(ctx, effect->cross.ids[i]);
  for (int32_t i = 0; i < effect->nest.count; ++i) pieces[k++] = variablePiece(kProcClassSlot, effect->nest.ids[i]);

  // Each piece is counted with one extra character. A*B has one separator fewer than pieces, hence
  // the -1: 2 + 2 - 1 = 3. In A*B(C) the parentheses use it up: 2 + 2 + 2 = 6.
  int32_t length = effect->nest.count == 0 ? -1 : 0;
  for (int32_t i = 0; i < count; ++i) length += pieces[i].length + 1;

  // Each round takes one character off the longest pieces, left to right, until the name fits. At
  // width 13, TREATMENT*CENTER (16) loses three characters from its first piece and becomes
  // TREATM*CENTER.
  while (length > ctx->nameWidth) {
    int32_t m = 0;
    for (int32_t i = 0; i < count; ++i) m = std::max(m, pieces[i].length);
    // No piece is trimmed from one character to none.
    if (m <= 1) return longName(effect);
    --m;
    for (int32_t i = 0; i < count && length > ctx->nameWidth; ++i) {
      if (pieces[i].length > m) {
        pieces[i].length = m;
        --length;
      }
    }
  }

  // The name: crossed pieces joined by "*", then "(" nesting pieces ")".
  char* out = static_cast<char*>(zgramalloc(std::max(length, 0) + 1));
  int32_t n = 0;
  for (int32_t i = 0; i < count; ++i) {
    // The first nesting piece gets "(" in place of the "*".
    if (i > 0 && i != crossed) out[n++] = '*';
    if (i == crossed) out[n++] = '(';
    std::memcpy(out + n, pieces[i].text, static_cast<size_t>(pieces[i].length));
    n += pieces[i].length;
  }
  if (effect->nest.count > 0) out[n++] = ')';
  store(effect, out, n);
  zpoolfree(zgrampool(), out);
}
