// zeffname: the continuous, constructed and crossed parts joined by '*', the
// nesting variables in parentheses, cut to the name width.
#include <cstring>

#include "host/datasets.h"
#include "model/desc/model_desc_build.h"
#include "model/names/effect_names.h"

namespace {

// Builds an effect's display name in two passes over the same index lists: the first adds up the
// bytes needed, the second writes the parts through put. Each part is followed by a '*', and the
// last one written is then overwritten by a parenthesis or the terminator. Both passes must cover
// the same lists, or the buffer size no longer fits.
struct Part {
  const char* text;
  int32_t length;
};

Part varName(const VarRec& v) {
  if (v.info == nullptr) return {"", 0};
  return {v.info->name, v.info->nameLength};
}

void put(char* buf, int32_t& pos, Part p) {
  if (p.length > 0) std::memcpy(buf + pos, p.text, static_cast<size_t>(p.length));
  pos += p.length;
  buf[pos++] = '*';
}

}  // namespace

void zeffname(ModelDesc* m, EffectRec* e) {
  int64_t size = 0;
  for (int32_t i = 0; i < e->contCount; ++i) size += varName(m->contVars[e->contIdx[i]]).length + 1;
  for (int32_t j = 0; j < e->ceCount; ++j) size += m->ces[e->ceIdx[j]].nameLength + 1;
  for (int32_t i = 0; i < e->crossedCount; ++i) size += varName(m->classVars[e->crossedIdx[i]]).length + 1;
  // Nested parts count one byte more than the others, which leaves room for the terminator after
  // ')'. For A*B(C) the sum is 2 + 2 + 3 = 7, exactly the six characters and the terminator.
  for (int32_t i = 0; i < e->nestedCount; ++i) size += varName(m->classVars[e->nestedIdx[i]]).length + 2;
  // An effect without variables keeps the name it already has.
  if (size == 0) return;
  auto* buf = static_cast<char*>(zdescalloc(size, false));
  int32_t pos = 0;
  for (int32_t i = 0; i < e->contCount; ++i) put(buf, pos, varName(m->contVars[e->contIdx[i]]));
  for (int32_t j = 0; j < e->ceCount; ++j) {
    const ConstructedEffect& x = m->ces[e->ceIdx[j]];
    put(buf, pos, {x.name, x.nameLength});
  }
  for (int32_t i = 0; i < e->crossedCount; ++i) put(buf, pos, varName(m->classVars[e->crossedIdx[i]]));
  if (e->nestedCount > 0 && pos > 0) {
    // The '*' after the last crossed part becomes '(', and below the one after the last nested
    // part becomes ')'.
    buf[pos - 1] = '(';
    for (int32_t i = 0; i < e->nestedCount; ++i) put(buf, pos, varName(m->classVars[e->nestedIdx[i]]));
    buf[pos - 1] = ')';
    buf[pos] = '\0';
  } else {
    buf[pos > 0 ? pos - 1 : 0] = '\0';
  }
  // A negative nameWidth means no cut.
  if (static_cast<int64_t>(std::strlen(buf)) > m->nameWidth && m->nameWidth >= 0) buf[m->nameWidth] = '\0';
  e->name = buf;
}
