// The sorted id lists of an effect and the order of two effects.
#include "grammar_fixture.h"

namespace modelgrammar_test {
namespace {

constexpr int32_t C0 = kConstructedBase;      // first EFFECT statement
constexpr int32_t C1 = kConstructedBase - 1;  // second

struct AddCase {
  int32_t role;
  std::vector<int32_t> inserted;
  std::vector<int32_t> expected;
};

std::vector<int32_t> ids(const IdList& l) { return std::vector<int32_t>(l.ids, l.ids + l.count); }

TEST_F(ModelGrammarTest, AddVarKeepsEachListInItsOrder) {
  const AddCase cases[] = {
      {kRoleClass, {3, 1, 2, 1, 3}, {1, 2, 3}},                  // a CLASS position once
      {kRoleNest, {2, 0, 2}, {0, 2}},
      {kRoleCont, {2, 1, 2}, {1, 2, 2}},                         // x*x stays quadratic
      {kRoleConstructed, {C1, 5, C0, C1}, {C0, C1, C1, 5}},      // constructed first, in statement order, never merged
      {kRoleClass, {4, C0, 0, C0}, {C0, C0, 0, 4}},
      {kRoleCont, {11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},  // past 10 entries
  };
  for (const AddCase& c : cases) {
    EffectSpec* e = zalloc128(zgrampool());
    for (int32_t id : c.inserted) zeffaddvar(id, e, c.role);
    const IdList& l = c.role == kRoleCont ? e->cont : c.role == kRoleNest ? e->nest : e->cross;
    EXPECT_EQ(ids(l), c.expected) << "role " << c.role;
    EXPECT_GE(l.capacity, l.count);
    zeffectfree(nullptr, e);
  }
}

EffectSpec* effect(std::vector<int32_t> cont, std::vector<int32_t> cross, std::vector<int32_t> nest) {
  EffectSpec* e = zalloc128(zgrampool());
  for (int32_t id : cont) zeffaddvar(id, e, kRoleCont);
  for (int32_t id : cross) zeffaddvar(id, e, kRoleClass);
  for (int32_t id : nest) zeffaddvar(id, e, kRoleNest);
  return e;
}

int32_t sign(int32_t r) { return r < 0 ? -1 : r > 0 ? 1 : 0; }

TEST_F(ModelGrammarTest, CompareOrdersByListLengthsThenIds) {
  struct Case {
    EffectSpec* a;
    EffectSpec* b;
    int32_t expected;
  };
  const Case cases[] = {
      {effect({}, {0, 1}, {}), effect({}, {1, 0}, {}), 0},      // b*a is a*b
      {effect({0}, {}, {}), effect({0, 0}, {}, {}), -1},        // fewer continuous first
      {effect({1}, {}, {}), effect({0}, {}, {}), 1},
      {effect({}, {2}, {}), effect({}, {1, 2}, {}), -1},
      {effect({}, {0}, {1}), effect({}, {0}, {}), 1},           // a nesting list makes it later
      {effect({5}, {}, {}), effect({}, {0}, {}), 1},            // continuous compared before crossed
      {effect({}, {C0}, {}), effect({}, {C1}, {}), 1},
  };
  for (const Case& c : cases) {
    int32_t r = 99;
    zeffcmp(c.a, c.b, 0, &r);
    EXPECT_EQ(sign(r), c.expected);
    zeffcmp(c.b, c.a, 0, &r);
    EXPECT_EQ(sign(r), -c.expected);
  }
}

}  // namespace
}  // namespace modelgrammar_test
