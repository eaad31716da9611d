// The SEM trace form of an effect.
#include "model/grammar/model_grammar.h"

namespace {

// Writes an effect to the log for the semantic trace, either in full with its id lists and nested
// values or by name alone.
void idSection(const char* title, const IdList& l) {
  if (l.count > 0) {
    hostLogPutText(0, title, -1, 0);
    for (int32_t i = 0; i < l.count; ++i) hostLogPutInt(0, l.ids[i], 5, -1);
  }
  // Runs for an empty list too, so such a list shows as a blank line.
  hostLogPutLine(0);
}

}  // namespace

void zeffectdump(const EffectSpec* effect) {
  hostLogPutLine(0);
  hostLogPutText(0, "Effect ", -1, 5);
  // Effects can be traced before they are named, so a missing or empty name is skipped and the
  // lists still follow.
  if (effect->name && effect->nameLen > 0) hostLogPutText(0, effect->name, effect->nameLen, 0);
  hostLogPutText(0, ": ", -1, 0);
  hostLogPutLine(0);
  idSection(" Cont  vars:", effect->cont);
  idSection(" Cross vars:", effect->cross);
  idSection(" Nest  vars:", effect->nest);
  idSection(" Nestv vars:", effect->nestv);
  if (effect->nestvValues.count > 0) {
    hostLogPutText(0, " Nestv values:", -1, 0);
    for (int32_t i = 0; i < effect->nestvValues.count; ++i)
      hostLogPutText(0, effect->nestvValues.values[i], kNestvValueWidth, 0);
    hostLogPutLine(0);
  }
}

void zeffectlogname(const EffectSpec* effect) {
  if (effect->name) hostLogPutText(0, effect->name, effect->nameLen, 50);
  hostLogPutLine(0);
}
