// Effects of MODEL and TEST statements: which effects, in which order, with
// which names.
#include "grammar_fixture.h"

namespace modelgrammar_test {
namespace {

struct OrderCase {
  const char* effects;
  std::vector<std::string> expected;
};

class EffectOrder : public ModelGrammarTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(EffectOrder, ModelListHoldsTheDistinctEffectsInOrder) {
  const OrderCase& c = GetParam();
  classStmt({"a", "b", "c", "group"});
  StmtNode* m = model(c.effects);
  EXPECT_EQ(state()->parseStatus, 0);
  EXPECT_EQ(effectNames(m), c.expected);
  // The MODEL list is the chain, in chain order.
  EXPECT_EQ(chainNames(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EffectOrder,
    ::testing::Values(
        OrderCase{"a|b|c", {"a", "b", "a*b", "c", "a*c", "b*c", "a*b*c"}},
        OrderCase{"a|b|c @2", {"a", "b", "a*b", "c", "a*c", "b*c"}},
        OrderCase{"x|x", {"x", "x*x"}},                   // continuous: a quadratic term
        OrderCase{"a|a", {"a"}},                          // CLASS: a*a is a
        OrderCase{"a|b(a)", {"a", "b(a)"}},               // a*b(a) nests a in itself
        OrderCase{"a*b|c @1", {"c"}},                     // a*b refused, no crossing
        OrderCase{"a a*b b*a", {"a", "a*b"}},             // b*a is a*b
        OrderCase{"group*x", {"x*group"}},                // continuous names first
        OrderCase{"a(b c)", {"a(b*c)"}},
        OrderCase{"c*a*b", {"a*b*c"}},                    // named in CLASS order
        OrderCase{"a a", {"a"}},
        OrderCase{"x1-x3", {"x1", "x2", "x3"}},
        OrderCase{"abc:", {"abc1", "abc2", "abcdefghijklmno"}},  // every variable that begins with abc
        OrderCase{"a|b x1-x3", {"a", "b", "a*b", "x1", "x2", "x3"}},
        OrderCase{"abcdefghijklmno*pqrstuvwxyzabcd", {"abcdefghi*pqrstuvwxy"}}));

TEST_F(ModelGrammarTest, TestListKeepsRepeatsAndPointsIntoTheChain) {
  classStmt({"a", "b"});
  StmtNode* m = model("a b a*b");
  StmtNode* t = test("a a b*a");
  EXPECT_EQ(state()->parseStatus, 0);
  EXPECT_EQ(effectNames(t), (std::vector<std::string>{"a", "a", "a*b"}));
  const auto model = effects(m, 2);
  const auto tested = effects(t, 1);
  EXPECT_EQ(tested[0], model[0]);
  EXPECT_EQ(tested[1], model[0]);
  EXPECT_EQ(tested[2], model[2]);
}

TEST_F(ModelGrammarTest, CrossingHasANameBufferOfItsOwn) {
  // a|b: the crossing a*b is named without touching the name of a.
  classStmt({"a", "b"});
  StmtNode* m = model("a|b");
  const auto e = effects(m, 2);
  ASSERT_EQ(e.size(), 3u);
  EXPECT_STREQ(e[0]->name, "a");
  EXPECT_STREQ(e[2]->name, "a*b");
  EXPECT_NE(e[0]->name, e[2]->name);
}

TEST_F(ModelGrammarTest, ListEffectsAreNamedAfterTheirVariableWhateverTheWidth) {
  // A range end longer than the width keeps its whole name; as a term of its
  // own it is cut to the width.
  reset({{"y"}, {"longvariablename01"}, {"longvariablename02"}});
  ctx()->nameWidth = 20;
  proc_->slots[13].present = 1;
  proc_->slots[13].v.number = 10;  // NAMELEN=10 for the MODEL statement's context
  StmtNode* m = model("longvariablename01-longvariablename02 longvariablename01");
  EXPECT_EQ(state()->parseStatus, 0);
  EXPECT_EQ(ctx()->nameWidth, 10);
  EXPECT_EQ(effectNames(m), (std::vector<std::string>{"longvariablename01", "longvariablename02"}));
  StmtNode* m2 = model("longvariablename02");
  EXPECT_EQ(effectNames(m2), (std::vector<std::string>{"longvariab"}));
}

TEST_F(ModelGrammarTest, SecondModelStatementStartsAFreshChain) {
  classStmt({"a", "b"});
  model("a b");
  ModelGrammarCtx* first = ctx();
  StmtNode* m2 = model("b");
  EXPECT_NE(ctx(), first);
  EXPECT_EQ(effectNames(m2), (std::vector<std::string>{"b"}));
  EXPECT_EQ(chainNames(), (std::vector<std::string>{"b"}));
}

TEST_F(ModelGrammarTest, ContinuousVariablesGatherInTheNumericListInOrderOfFirstUse) {
  classStmt({"c"});
  StmtNode* m = model("x1*v|c @1 w x1-x3");
  EXPECT_EQ(state()->parseStatus, 0);
  EXPECT_EQ(effectNames(m), (std::vector<std::string>{"c", "w", "x1", "x2", "x3"}));
  EXPECT_EQ(procList(kProcNumericSlot), (std::vector<std::string>{"x1", "v", "w", "x2", "x3"}));
  // The effect w still refers to w.
  const EffectSpec* w = effects(m, 2)[1];
  ASSERT_EQ(w->cont.count, 1);
  EXPECT_EQ(procList(kProcNumericSlot)[w->cont.ids[0]], "w");
}

struct ListCase {
  const char* effects;
  std::vector<std::string> numeric;
};

class NumericList : public ModelGrammarTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(NumericList, RangeEndsGoBackOnlyWhenNothingElseUsesThem) {
  model(GetParam().effects);
  EXPECT_EQ(state()->parseStatus, 0);
  EXPECT_EQ(procList(kProcNumericSlot), GetParam().numeric);
}

INSTANTIATE_TEST_SUITE_P(Cases, NumericList,
                         ::testing::Values(ListCase{"x1-x3 x1", {"x1", "x2", "x3"}},
                                           ListCase{"x1 x1-x3", {"x1", "x2", "x3"}},
                                           ListCase{"v x3 x1-x3", {"v", "x3", "x1", "x2"}}));

}  // namespace
}  // namespace modelgrammar_test
