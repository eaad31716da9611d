// zfindeffect: the records made from the parsed effect equal to a TEST
// statement's effect; the Intercept by its exact name.
#include <cstring>

#include "model/grammar/model_grammar.h"
#include "model/names/effect_names.h"

namespace {

// Finds the run of effect records that stem from one parsed effect, comparing variable id lists
// where a record has a spec and names where it has none. Lists are equal only in the same order,
// so A*B does not match B*A.
bool sameList(const IdList& a, const IdList& b) {
  if (a.count != b.count) return false;
  return a.count == 0 || std::memcmp(a.ids, b.ids, 4 * static_cast<size_t>(a.count)) == 0;
}

bool matches(const EffectSpec* q, const EffectRec& r) {
  if (r.spec != nullptr)
    return sameList(q->cont, r.spec->cont) && sameList(q->cross, r.spec->cross) && sameList(q->nest, r.spec->nest) &&
           sameList(q->nestv, r.spec->nestv);
  // The given name takes precedence over the built one, and the comparison is case-sensitive.
  const char* name = r.givenName != nullptr ? r.givenName : r.name;
  if (name == nullptr) return false;
  return static_cast<int32_t>(std::strlen(name)) == q->nameLen &&
         std::memcmp(name, q->name, static_cast<size_t>(q->nameLen)) == 0;
}

}  // namespace

int32_t zfindeffect(const EffectSpec* query, const ModelDesc* m, const int32_t*, int32_t* first, int32_t* count) {
  *first = -1;
  *count = 0;
  for (int32_t i = 0; i < m->effectCount; ++i) {
    const EffectRec& r = m->effects[i];
    if (!matches(query, r)) {
      // The records of one parsed effect are consecutive, so the first mismatch after a match ends
      // the search.
      if (*count > 0) break;
      continue;
    }
    // A record that is not a copy starts a run. Four matching records with isCopy 0, 1, 1, 0 give
    // first 0 and count 3, since the fourth starts another effect.
    if (!r.isCopy) {
      if (*first >= 0) break;
      *first = i;
    }
    ++*count;
  }
  return *first >= 0 ? 1 : 0;
}
