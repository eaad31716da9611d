// The parse state, the DEBUG flags and the SEM trace.
#include "grammar_fixture.h"
#include "vorn/language/settings.h"

namespace modelgrammar_test {
namespace {

struct DebugCase {
  const char* value;  // null: no DEBUG setting
  uint8_t syn;
  uint8_t sem;
};

// Value-parameterised fixture: each DebugCase becomes one test. The DEBUG setting belongs to the
// host rather than to the parse state, so it has to be undone by hand.
class DebugSetting : public ModelGrammarTest, public ::testing::WithParamInterface<DebugCase> {
 protected:
  // Clears DEBUG before the base teardown, so the last value set cannot leak into a later test.
  void TearDown() override {
    vorn::clearHostSetting("DEBUG");
    ModelGrammarTest::TearDown();
  }
};

// Puts "sem" at offset 250, so the word is found only if the whole of a long value is searched.
std::string longSem() { return std::string(250, 'x') + "sem"; }

TEST_P(DebugSetting, SetsTheFlags) {
  for (bool locale : {false, true}) {
    vorn::HostOptions o;
    o.collateLocale = locale;
    start(o);
    const DebugCase& c = GetParam();
    if (c.value) vorn::setHostSetting("DEBUG", c.value);
    else vorn::clearHostSetting("DEBUG");
    // The setting is in place before reset(), and the flags are read from the state only
    // afterwards.
    reset();
    EXPECT_EQ(state()->debugSyn, c.syn) << (c.value ? c.value : "(none)") << " locale " << locale;
    EXPECT_EQ(state()->debugSem, c.sem) << (c.value ? c.value : "(none)") << " locale " << locale;
  }
}

// DebugCase holds a bare pointer, so the string behind kLong.c_str() must outlive every
// parameterised test; namespace scope ensures that.
const std::string kLong = longSem();
INSTANTIATE_TEST_SUITE_P(Cases, DebugSetting,
                         ::testing::Values(DebugCase{nullptr, 0, 0}, DebugCase{"", 0, 0}, DebugCase{"   ", 0, 0},
                                           DebugCase{"sem", 0, 1}, DebugCase{"syntax sem", 1, 1},
                                           DebugCase{"SYN", 1, 0}, DebugCase{"se m", 0, 0},
                                           DebugCase{kLong.c_str(), 0, 1}));

TEST_F(ModelGrammarTest, ParseStateLivesInTheProcedureRecordWithTheActionRoutine) {
  EXPECT_EQ(host().procRecord().modelParseState, static_cast<void*>(state()));
  EXPECT_EQ(state()->actionRoutine, reinterpret_cast<void*>(&zmodelact));
  EXPECT_EQ(ctx()->nameWidth, 20);
  EXPECT_EQ(ctx()->defaultRole, 1);
  // An empty list has its tail pointing at its own head field.
  EXPECT_EQ(ctx()->barTail, &ctx()->barHead);
  EXPECT_EQ(ctx()->chainTail, &ctx()->chainHead);
}

TEST_F(ModelGrammarTest, SemTraceShowsTheChainSearchAndTheDiscardedCrossing) {
  state()->debugSem = 1;
  classStmt({"a", "b"});
  ::testing::internal::CaptureStderr();
  // The bar yields the crossing that is discarded, and the second a repeats an effect already in
  // the chain, which gives the "Duplicate" line.
  model("a|b(a) a");
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("ADDEFF: Search the effect chain:"), std::string::npos);
  EXPECT_NE(log.find("    New effect -- add it to the effect chain"), std::string::npos);
  EXPECT_NE(log.find("CrossEffects: discarded effect"), std::string::npos);
  EXPECT_NE(log.find("\nDuplicate\n"), std::string::npos);
  // A term is named once it joins the chain; before that its dump shows its lists.
  EXPECT_NE(log.find("     Effect : \n\n Cross vars:    1\n Nest  vars:    0\n\n"), std::string::npos);
  // The numbers are positions in the class statement, a = 0 and b = 1. The unnamed dump with cross
  // 1 and nest 0 is therefore b(a), and this one is a.
  EXPECT_NE(log.find("     Effect a: \n\n Cross vars:    0\n\n\n"), std::string::npos);
  // A name logged at column 50 after each effect joins the statement.
  EXPECT_NE(log.find(std::string(50, ' ') + "b(a)\n"), std::string::npos);
}

TEST_F(ModelGrammarTest, NoTraceWithoutSem) {
  classStmt({"a", "b"});
  ::testing::internal::CaptureStderr();
  model("a|b");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace modelgrammar_test
