// MODEL, TEST, CLASS and EFFECT statements parsed by the host parser with the
// module's grammar, through zparsestmts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frame/parse/parse_stmts.h"
#include "host/parse.h"
#include "model/grammar/model_grammar.h"
#include "support/host_fixture.h"
#include "support/scratch_dir.h"
#include "vorn/data/library.h"
#include "vorn/language/settings.h"
#include "vorn/parser/parser_host.h"

namespace {

// One row gives each column its type: the values are 1 except the u under ch, so ch is the one
// character variable. abc1, abc2 and abcdefghijklmno share the prefix abc, and the two 15-letter
// names are long enough to be cut in a product.
const char* kHeader =
    "y,a,b,c,x,x1,x2,x3,v,w,abc1,abc2,ch,abcdefghijklmno,pqrstuvwxyzabcd\n"
    "1,1,1,1,1,1,1,1,1,1,1,1,u,1,1\n";

// Writes t.csv to a scratch directory and runs statement text against it. The helpers below
// parse() read what the parse left in the parse state, so they are of use only after it.
class ParsedStatements : public HostTest {
 protected:
  void SetUp() override {
    work_ = testScratchDir("vorn_modg_");
    std::filesystem::remove_all(work_);
    std::filesystem::create_directories(work_);
    std::ofstream(work_ / "t.csv") << kHeader;
    vorn::HostOptions o;
    o.workDir = work_.string();
    // Takes the place of HostTest::SetUp, which this override does not call; t.csv is already
    // written by then.
    start(o);
  }
  void TearDown() override {
    // TearDown also runs after a failed ASSERT, so a DEBUG value set by a test does not reach the
    // next one.
    vorn::clearHostSetting("DEBUG");
    HostTest::TearDown();
    std::filesystem::remove_all(work_);
  }

  // Parses the step's statements (after "proc"); the code the step ended with.
  int32_t parse(const std::string& statements, const std::string& procOptions = "") {
    // With "MODEL y = x;" and "NAMELEN=40" the text becomes "DURAFIT DATA=t NAMELEN=40; MODEL y =
    // x;".
    vorn::setStepStatements("DURAFIT DATA=t " + procOptions + "; " + statements);
    return runStep([] {
      zparseinit();
      zparsestmts(nullptr);
    });
  }

  ModelParseState* state() { return static_cast<ModelParseState*>(host().procRecord().modelParseState); }
  const StmtNode* node(const char* name, int which = 0) {
    // The count goes down only on a node whose name matches, so which = 1 gives the second
    // statement of that name.
    for (const StmtNode* n = state()->stmtList; n; n = n->next)
      if (zstmtnameis(n, name) && which-- == 0) return n;
    return nullptr;
  }
  std::vector<std::string> effectNames(const StmtNode* n, int slot) {
    std::vector<std::string> out;
    // A missing statement gives an empty list, so the test fails on the comparison and not on a
    // null pointer.
    if (!n) return out;
    const StmtSlot& s = n->slots[slot];
    auto* items = static_cast<EffectSpec* const*>(s.items);
    for (int32_t i = 0; i < s.v.list.count; ++i) out.emplace_back(items[i]->name, items[i]->nameLen);
    return out;
  }
  std::vector<std::string> numericList() {
    std::vector<std::string> out;
    // Relies on the PROC node being the head of the statement list. The slot holds data set ids,
    // which are turned into names here.
    const StmtSlot& s = state()->stmtList->slots[kProcNumericSlot];
    const vorn::DataSet* ds = vorn::dataLibrary().fromHandle(state()->dataSet);
    for (int32_t i = 0; i < s.v.list.count; ++i) out.emplace_back(ds->name(static_cast<const int32_t*>(s.items)[i]));
    return out;
  }
  std::vector<std::pair<int, int>> messages() {
    std::vector<std::pair<int, int>> out;
    for (const auto& m : step()["messages"]) out.emplace_back(m["catalog"].get<int>(), m["number"].get<int>());
    return out;
  }

  std::filesystem::path work_;
};

TEST_F(ParsedStatements, ModelListAndNumericListOfARangeAfterARefusedProduct) {
  // x1*v has order 2 and is refused by @1, yet x1 and v stay in the numeric list. The range then
  // adds just x2 and x3, because x1 is already there.
  ASSERT_EQ(parse("CLASS c; MODEL y = x1*v|c @1 w x1-x3;"), 0);
  const StmtNode* m = node("MODEL");
  EXPECT_EQ(effectNames(m, 2), (std::vector<std::string>{"c", "w", "x1", "x2", "x3"}));
  EXPECT_EQ(numericList(), (std::vector<std::string>{"x1", "v", "w", "x2", "x3"}));
  // An effect's continuous ids are positions in the numeric list, so w must still have id 2 after
  // the range has been added.
  const EffectSpec* w = static_cast<EffectSpec* const*>(m->slots[2].items)[1];
  EXPECT_EQ(numericList()[w->cont.ids[0]], "w");
}

TEST_F(ParsedStatements, BarExpansionWithOrderLimitAndATestStatement) {
  ASSERT_EQ(parse("CLASS a b c; MODEL y = a|b|c @2 x; TEST c*b a a;"), 0);
  EXPECT_EQ(effectNames(node("MODEL"), 2), (std::vector<std::string>{"a", "b", "a*b", "c", "a*c", "b*c", "x"}));
  EXPECT_EQ(effectNames(node("TEST"), 1), (std::vector<std::string>{"b*c", "a", "a"}));
}

TEST_F(ParsedStatements, PrefixListAndNameWidth) {
  // A variable found through the prefix keeps its whole name. The product is cut to the width of
  // 20: 9 letters, the star and 10 letters.
  ASSERT_EQ(parse("MODEL y = abc: abcdefghijklmno*pqrstuvwxyzabcd;"), 0);
  EXPECT_EQ(effectNames(node("MODEL"), 2),
            (std::vector<std::string>{"abc1", "abc2", "abcdefghijklmno", "abcdefghi*pqrstuvwxy"}));
}

TEST_F(ParsedStatements, NameLiteralsStandForTheirName) {
  ASSERT_EQ(parse("CLASS c; MODEL y = 'x1'n*'C'N x2('c'n);"), 0);
  EXPECT_EQ(effectNames(node("MODEL"), 2), (std::vector<std::string>{"x1*c", "x2(c)"}));
}

TEST_F(ParsedStatements, NameLenOfTheProcStatementGivesTheWidth) {
  ASSERT_EQ(parse("MODEL y = abcdefghijklmno*pqrstuvwxyzabcd;"), 0);
  EXPECT_EQ(state()->grammarCtx->nameWidth, 20);
  // The width belongs to a step, so the second parse needs a new one. The full product name has 15
  // + 1 + 15 = 31 characters and fits into 40.
  host().endStep(0);
  host().beginStep("second");
  ASSERT_EQ(parse("MODEL y = abcdefghijklmno*pqrstuvwxyzabcd;", "NAMELEN=40"), 0);
  EXPECT_EQ(state()->grammarCtx->nameWidth, 40);
  EXPECT_EQ(effectNames(node("MODEL"), 2), (std::vector<std::string>{"abcdefghijklmno*pqrstuvwxyzabcd"}));
}

struct StepCase {
  const char* statements;
  std::vector<std::pair<int, int>> messages;
};

class ParseErrors : public ParsedStatements, public ::testing::WithParamInterface<StepCase> {};

TEST_P(ParseErrors, EndTheStepWith2000) {
  EXPECT_EQ(parse(GetParam().statements), 2000);
  EXPECT_EQ(messages(), GetParam().messages);
}

// Each pair is a catalogue and a message number. The whole list is compared, so a second message
// after the first error fails the case too.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseErrors,
    ::testing::Values(StepCase{"MODEL y = zz:;", {{0, 109}}},                    // the host's error
                      StepCase{"CLASS a; MODEL y = a*abc:;", {{174, 93}}},          // the look-ahead sees the star
                      StepCase{"CLASS a b c; MODEL y = a|b-c;", {{174, 4}}},
                      StepCase{"MODEL y = x; CLASS c;", {{174, 5}}},
                      StepCase{"MODEL y = ch;", {{174, 8}}},
                      StepCase{"EFFECT e1 = COLLECTION(x1 x2); MODEL y = e1-x3;", {{174, 4}}},
                      StepCase{"EFFECT x = COLLECTION(x1 x2); MODEL y = x1;", {{174, 30}}},
                      StepCase{"CLASS a c; MODEL y = a c; TEST a*c;", {{174, 2}}}));

TEST_F(ParsedStatements, DebugSemTraceSurvivesTheParse) {
  // Set before the parse, because the setting is read into the parse state while the step runs.
  vorn::setHostSetting("DEBUG", "sem");
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(parse("CLASS a b; MODEL y = a|b;"), 0);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(state()->debugSem, 1);
  EXPECT_NE(log.find("ADDEFF: Search the effect chain:"), std::string::npos);
  EXPECT_NE(log.find(std::string(50, ' ') + "a*b\n"), std::string::npos);
}

}  // namespace
