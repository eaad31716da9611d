// The sorted id lists of an effect and the order of effects.
#include <utility>

#include "frame/text/text.h"
#include "model/grammar/model_grammar.h"

namespace {

// Keeps an effect's ids in a fixed order, so that A*B and B*A hold the same lists and compare
// equal. zeffaddvar picks the list by role and inserts the id in place; zeffcmp then compares two
// effects list by list, and ADDEFF takes a result of 0 as a duplicate. A role without a list is
// ignored.
IdList* listForRole(EffectSpec* effect, int32_t role) {
  switch (role) {
    case kRoleCont: return &effect->cont;
    case kRoleClass:
    case kRoleConstructed: return &effect->cross;
    case kRoleNest: return &effect->nest;
    default: return nullptr;
  }
}

// Ids of -2 and below come first, descending; the others follow, ascending.
bool standsBefore(int32_t id, int32_t entry) {
  // Ids added as 4, -3, 0, -2 end up as -2, -3, 0, 4.
  if (id <= -2 && entry <= -2) return id > entry;
  return id < entry;
}

// Takes a 64-bit difference because subtracting two 32-bit ids could overflow.
int32_t sign(int64_t d) { return d < 0 ? -1 : (d > 0 ? 1 : 0); }

int32_t compareIds(const IdList& a, const IdList& b) {
  // Length decides first, so a list of one id sorts before a list of two whatever the ids are.
  if (a.count != b.count) return sign(int64_t{a.count} - b.count);
  for (int32_t i = 0; i < a.count; ++i)
    if (a.ids[i] != b.ids[i]) return sign(int64_t{a.ids[i]} - b.ids[i]);
  return 0;
}

int32_t compareValues(const NestvValues& a, const NestvValues& b) {
  if (a.count != b.count) return sign(int64_t{a.count} - b.count);
  for (int32_t i = 0; i < a.count; ++i) {
    const int64_t c = zcmppad(a.values[i], kNestvValueWidth, b.values[i], kNestvValueWidth);
    if (c != 0) return static_cast<int32_t>(c);
  }
  return 0;
}

}  // namespace

void zeffaddvar(int32_t id, EffectSpec* effect, int32_t role) {
  IdList* list = listForRole(effect, role);
  if (!list) return;
  // Counting first opens a free last place, which the carried id fills after the loop.
  list->count += 1;
  if (list->count > list->capacity) {
    const int32_t capacity = list->capacity == 0 ? 10 : 2 * list->capacity;
    list->ids = static_cast<int32_t*>(zgramgrow(list->ids, int64_t{capacity} * 4));
    list->capacity = capacity;
  }
  const bool mergeRepeats = role == kRoleClass || role == kRoleNest;
  int32_t carried = id;
  for (int32_t i = 0; i < list->count - 1; ++i) {
    // In sorted order the new id meets its equal before any swap, so returning here leaves the
    // entries untouched. Continuous ids are not merged: x*x keeps two entries.
    if (carried == list->ids[i] && carried > kConstructedBase && mergeRepeats) {
      list->count -= 1;
      return;
    }
    // Adding 3 to 1, 5, 9 swaps it with 5, then 5 with 9, and 9 goes last.
    if (standsBefore(carried, list->ids[i])) std::swap(carried, list->ids[i]);
  }
  list->ids[list->count - 1] = carried;
}

// The contrast flag would only matter for kinds other than 0, and no other
// kind is ever made.
void zeffcmp(const EffectSpec* a, const EffectSpec* b, int32_t contrast, int32_t* result) {
  (void)contrast;
  int32_t r = compareIds(a->cont, b->cont);
  if (r == 0) r = compareIds(a->cross, b->cross);
  if (r == 0) r = compareIds(a->nest, b->nest);
  if (r == 0) r = compareIds(a->nestv, b->nestv);
  if (r == 0) r = compareValues(a->nestvValues, b->nestvValues);
  if (r == 0) r = sign(int64_t{a->kind} - b->kind);
  *result = r;
}
