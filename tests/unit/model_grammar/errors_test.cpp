// Errors of the model grammar: the message, the parse status and, where the
// step ends at once, its code.
#include "grammar_fixture.h"

namespace modelgrammar_test {
namespace {

// One run of statements in the fixed order CLASS, EFFECT, MODEL, TEST, CLASS, with what it must
// leave behind. The status and the step code are separate results: an error may set the status and
// let the step go on, or end the step with the status still 0.
struct ErrorCase {
  const char* title;
  std::vector<std::string> classVars;
  // An entry may repeat a variable name or an earlier entry, which is how the cases for messages
  // 30 and 22 arise.
  std::vector<std::string> effectStmts;  // EFFECT statement names, before the MODEL statement
  const char* modelEffects;
  const char* testEffects;  // null: no TEST statement
  bool classAfter;          // a CLASS statement after the MODEL statement
  bool noData;
  std::vector<int> messages;  // catalogue-174 numbers, in order
  // Stays 0 where the message does not stop the parse, as with 16 and 10, and also where the step
  // ends at once.
  int16_t status;
  int32_t stepCode;  // 0: the step goes on
};

// gtest prints a parameter through this operator, so a failing case shows its title and not the
// bytes of the struct.
std::ostream& operator<<(std::ostream& os, const ErrorCase& c) { return os << c.title; }

class GrammarErrors : public ModelGrammarTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(GrammarErrors, GiveTheirMessageAndStatus) {
  const ErrorCase& c = GetParam();
  // SetUp has already called reset() with a data set. The flag is read inside reset(), so it is
  // set first and everything is then built again.
  withData_ = !c.noData;
  reset();
  // If an action ends the step, runStep comes back with the code and the statements left in the
  // lambda are not run. The messages and the parse state can still be read afterwards.
  const int32_t code = runStep([&] {
    if (!c.classVars.empty()) classStmt(c.classVars);
    for (const std::string& e : c.effectStmts) effectStmt(e);
    model(c.modelEffects);
    if (c.testEffects) test(c.testEffects);
    if (c.classAfter) classStmt({"b"});
  });
  EXPECT_EQ(messages(), c.messages);
  EXPECT_EQ(state()->parseStatus, c.status);
  EXPECT_EQ(code, c.stepCode);
}

// A row's last two numbers are the parse status and the step code. "e1-x3" has 0 and 2000 because
// the step ends at once, while "x1-x2-x3" has 2000 and 0 because only the parse is stopped.
INSTANTIATE_TEST_SUITE_P(
    Cases, GrammarErrors,
    ::testing::Values(
        ErrorCase{"nesting in a continuous variable", {"a"}, {}, "a(x)", nullptr, false, false, {1}, 2000, 0},
        ErrorCase{"unknown name", {}, {}, "x nosuch", nullptr, false, false, {6}, 2000, 0},
        ErrorCase{"bar and dash in one effect", {"a", "b", "c"}, {}, "a|b-c", nullptr, false, false, {4}, 2000, 0},
        ErrorCase{"two dashes in one effect", {}, {}, "x1-x2-x3", nullptr, false, false, {4}, 2000, 0},
        ErrorCase{"constructed effect as range end", {}, {"e1"}, "e1-x3", nullptr, false, false, {4}, 0, 2000},
        ErrorCase{"product as range end", {}, {}, "x1*z-x3", nullptr, false, false, {7}, 2000, 0},
        ErrorCase{"character variable as continuous", {}, {}, "x ch", nullptr, false, false, {8}, 2000, 0},
        ErrorCase{"character variable through a list", {}, {}, "_CHARACTER_", nullptr, false, false, {8}, 2000, 0},
        ErrorCase{"order limit without list operator", {"a", "b"}, {}, "a b @2", nullptr, false, false, {16}, 0, 0},
        ErrorCase{"prefix after a star", {"a"}, {}, "a*abc:", nullptr, false, false, {93}, 2000, 0},
        ErrorCase{"prefix after a bar", {"a"}, {}, "a|abc:", nullptr, false, false, {93}, 2000, 0},
        ErrorCase{"prefix without data set", {}, {}, "abc:", nullptr, false, true, {94}, 2000, 0},
        ErrorCase{"list without data set", {}, {}, "_NUMERIC_", nullptr, false, true, {94}, 1012, 0},
        ErrorCase{"CLASS after MODEL", {"a"}, {}, "a", nullptr, true, false, {5}, 2000, 0},
        ErrorCase{"EFFECT named like a variable", {}, {"x"}, "y", nullptr, false, false, {30}, 2000, 0},
        ErrorCase{"two EFFECT statements of one name", {}, {"e1", "E1"}, "x", nullptr, false, false, {22}, 2000, 0},
        ErrorCase{"EFFECT name in parentheses", {"a"}, {"e1"}, "a(e1)", nullptr, false, false, {31}, 2000, 0},
        ErrorCase{"TEST effect not in MODEL", {"a", "c"}, {}, "a c", "a*c", false, false, {2}, 2000, 0},
        ErrorCase{"twenty crossed names", {}, {},
                  "aa*ab*ac*ad*ae*af*ag*ah*ai*aj*ak*al*am*an*ao*ap*aq*ar*as*at", nullptr, false, false, {10}, 0, 0}));

TEST_F(ModelGrammarTest, EffectStatementAfterModelGives5WithItsName) {
  classStmt({"a"});
  model("a");
  effectStmt("e1");
  EXPECT_EQ(messages(), (std::vector<int>{5}));
  ASSERT_EQ(step()["messages"].size(), 1u);
  EXPECT_EQ(step()["messages"][0]["args"][0], "EFFECT");
}

TEST_F(ModelGrammarTest, ClassAfterModelNamesTheStatement) {
  classStmt({"a"});
  model("a");
  classStmt({"b"});
  ASSERT_EQ(step()["messages"].size(), 1u);
  EXPECT_EQ(step()["messages"][0]["args"][0], "CLASS");
}

TEST_F(ModelGrammarTest, LongNameEffect) {
  // Twenty names need 19 stars, so even one letter of each would take 39 characters, more than the
  // width of 20. The effect is kept under a fixed name.
  StmtNode* m = model("aa*ab*ac*ad*ae*af*ag*ah*ai*aj*ak*al*am*an*ao*ap*aq*ar*as*at");
  EXPECT_EQ(effectNames(m), (std::vector<std::string>{"LONGNAME EFFECT"}));
}

TEST_F(ModelGrammarTest, OrderLimitWithoutOperatorKeepsBothEffects) {
  classStmt({"a", "b"});
  StmtNode* m = model("a b @2");
  EXPECT_EQ(effectNames(m), (std::vector<std::string>{"a", "b"}));
  // The refused limit leaves maxOrder at 0, so @2 does not carry over to a later effect.
  EXPECT_EQ(ctx()->maxOrder, 0);
}

TEST_F(ModelGrammarTest, TestEffectNotInModelNamesTheStatementAndRestoresTheNumericList) {
  classStmt({"a", "c"});
  model("a c");
  // a*c is crossed from two MODEL effects but is not one itself. x follows the failed effect and
  // must not reach the numeric list.
  test("a*c x");
  ASSERT_EQ(messages(), (std::vector<int>{2}));
  EXPECT_EQ(step()["messages"][0]["args"][0], "TEST");
  EXPECT_TRUE(procList(kProcNumericSlot).empty());
}

TEST_F(ModelGrammarTest, CharacterVariableTakesTheNumericListBack) {
  model("x");
  // v comes before the error and stays in the list, together with x from the first statement; ch
  // alone is missing.
  model("v ch");
  EXPECT_EQ(messages(), (std::vector<int>{8}));
  EXPECT_EQ(step()["messages"][0]["args"][0], "ch");
  EXPECT_EQ(procList(kProcNumericSlot), (std::vector<std::string>{"x", "v"}));
}

TEST_F(ModelGrammarTest, PrefixMatchingNothingEndsTheParseWithTheHostsError) {
  model("zz:");
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(state()->parseStatus, 2000);
  // messages() returns catalogue 174 only, so the host's own error is looked for among all
  // messages of the step, under catalogue 0.
  bool hostError = false;
  for (const auto& msg : step()["messages"]) hostError = hostError || (msg["catalog"] == 0 && msg["severity"] == "error");
  EXPECT_TRUE(hostError);
}

TEST_F(ModelGrammarTest, EveryActionIsIdleOnceTheStatusIsSet) {
  // The unknown name sets the status to 2000, so the events for x do nothing: no second message
  // and no entry in the numeric list.
  model("nosuch x");
  EXPECT_EQ(messages(), (std::vector<int>{6}));
  EXPECT_TRUE(procList(kProcNumericSlot).empty());
}

TEST_F(ModelGrammarTest, EffectNamesMatchWithoutRegardToCaseAndFindTheConstructedEffect) {
  classStmt({"a"});
  effectStmt("Spl");
  effectStmt("pol");
  // The lookup ignores case, but the effect takes the spelling of its EFFECT statement: SPL
  // becomes Spl. It stands before a because constructed ids sort first.
  StmtNode* m = model("a*SPL POL");
  EXPECT_EQ(state()->parseStatus, 0);
  EXPECT_EQ(effectNames(m), (std::vector<std::string>{"Spl*a", "pol"}));
  const auto e = effects(m, 2);
  // Constructed ids first, then CLASS positions.
  ASSERT_EQ(e[0]->cross.count, 2);
  // Constructed ids count down from kConstructedBase in statement order, so Spl has the base and
  // pol the base minus 1. The 0 is the position of a in the CLASS list.
  EXPECT_EQ(e[0]->cross.ids[0], kConstructedBase);
  EXPECT_EQ(e[0]->cross.ids[1], 0);
  EXPECT_EQ(e[1]->cross.ids[0], kConstructedBase - 1);
}

TEST_F(ModelGrammarTest, VariablesWinOverEffectNamesAndNamesAreLookedUpByTheirFirst32Characters) {
  // The variable has 32 characters and the name in the MODEL statement 36; the last four, 6789,
  // are dropped before the lookup.
  reset({{"y"}, {"abcdefghijklmnopqrstuvwxyz012345"}});
  StmtNode* m = model("abcdefghijklmnopqrstuvwxyz0123456789");
  EXPECT_EQ(state()->parseStatus, 0);
  EXPECT_EQ(procList(kProcNumericSlot), (std::vector<std::string>{"abcdefghijklmnopqrstuvwxyz012345"}));
  EXPECT_EQ(effects(m, 2).size(), 1u);
}

}  // namespace
}  // namespace modelgrammar_test

namespace modelgrammar_test {
namespace {

int32_t listAddRefused(StmtSlot*, int32_t) { return -1; }
int32_t listAddNoMemory(StmtSlot*, int32_t) { return -2; }

TEST_F(ModelGrammarTest, NumericListThatCannotGrowEndsTheStep) {
  struct Case {
    int32_t (*listAdd)(StmtSlot*, int32_t);
    int32_t code;
  };
  for (const Case& c : {Case{&listAddRefused, 2000}, Case{&listAddNoMemory, 1016}}) {
    reset();
    // reset() does not touch this entry, so each pass installs its own function after it. A result
    // of -1 must end the step with 2000, and -2 with 1016.
    host().setEntry(HostLanguage, hostentry::kLangListAdd, reinterpret_cast<void*>(c.listAdd));
    EXPECT_EQ(runStep([&] { model("x"); }), c.code);
  }
}

}  // namespace
}  // namespace modelgrammar_test
