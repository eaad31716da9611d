// Syntax errors and range violations: each reported at its line and column,
// the parse goes on after repairing, and the status is nonzero.
#include "parse_fixture.h"

namespace {
// The parts of a message that these tests compare, with its wording left out.
struct Reported {
  int number;
  int line;
  int column;
};
}  // namespace

class SyntaxTest : public ParseTest {
 protected:
  // Takes the line and column from the first two arguments of each message. It therefore suits
  // only steps in which every message carries a position there.
  std::vector<Reported> reported() {
    std::vector<Reported> out;
    for (const auto& m : step()["messages"])
      out.push_back({m["number"].get<int>(), m["args"][0].get<int>(), m["args"][1].get<int>()});
    return out;
  }
};

TEST_F(SyntaxTest, EveryErrorOfTheStepIsReportedWithItsPlace) {
  writeCsv("a", "y,x1", "1,2");
  const std::string text =
      "DURAFIT data=a method=zz;\n"       // line 1: zz at column 23
      "model y = x1 / alpha= ;\n"         // line 2: ";" at column 23
      "output p= r=rr;\n"                 // line 3: r is taken as the name, "=" at column 12 is the error
      "class x1 / truncate=5 foo;\n";     // line 4: foo at column 23
  // The status is 2000 for any number of errors: the tests below expect the same value for one and
  // for two.
  EXPECT_EQ(parse(text), 2000);
  const std::vector<Reported> r = reported();
  // An assertion, because the loop below indexes four entries.
  ASSERT_EQ(r.size(), 4u) << ::testing::PrintToString(messageTexts());
  const Reported want[] = {{100, 1, 23}, {100, 2, 23}, {100, 3, 12}, {100, 4, 23}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(r[i].number, want[i].number) << i;
    EXPECT_EQ(r[i].line, want[i].line) << i;
    EXPECT_EQ(r[i].column, want[i].column) << i;
  }
  // The repaired statements still build their nodes: TRUNCATE=5 before the error is kept.
  EXPECT_TRUE(stmtFlag(node(0), 12));
  // Slot 8 holds the TRUNCATE= value. The error at `foo` comes after it and must not undo it.
  const StmtSlot* truncate = stmtSlot(node(0), 8);
  ASSERT_NE(truncate, nullptr);
  EXPECT_EQ(truncate->v.number, 5);
}

TEST_F(SyntaxTest, TwoErrorsInOneStatementAreBothReported) {
  writeCsv("a", "y", "1");
  // Recovery works within a statement: the bad value `xx` is passed over and parsing resumes at
  // SEED=, so `abc` gets its own report and COVOUT is still read.
  EXPECT_EQ(parse("DURAFIT data=a order=xx seed=abc covout;"), 2000);
  const std::vector<Reported> r = reported();
  ASSERT_EQ(r.size(), 2u) << ::testing::PrintToString(messageTexts());
  EXPECT_EQ(r[0].column, 22);
  EXPECT_EQ(r[1].column, 30);
  EXPECT_TRUE(stmtFlag(node(0), 7));  // COVOUT after both errors
}

TEST_F(SyntaxTest, TheMessageNamesWhatWasFoundAndWhatWasExpected) {
  writeCsv("a", "y", "1");
  EXPECT_EQ(parse("DURAFIT data=a order=xx;"), 2000);
  ASSERT_EQ(messageTexts().size(), 1u);
  // The found token is described by its kind and text, and the expected words are listed
  // alphabetically with "or" before the last.
  EXPECT_EQ(messageTexts()[0],
            "Syntax error at line 1, column 22: found the name xx, expected DATA, FORMATTED, FREQ or INTERNAL.");
}

TEST_F(SyntaxTest, AMissingSemicolonAtTheEndIsReported) {
  writeCsv("a", "y", "1");
  EXPECT_EQ(parse("DURAFIT data=a covout"), 2000);
  ASSERT_EQ(reported().size(), 1u);
  // Only this part of the sentence is matched, so the list of expected words may change with the
  // grammar.
  EXPECT_NE(messageTexts()[0].find("found the end of the step, expected"), std::string::npos);
  EXPECT_TRUE(stmtFlag(node(0), 7));
}

TEST_F(SyntaxTest, RangeViolationsAreErrors) {
  writeCsv("a", "y,x", "1,2");
  // The column is that of the offending value, not of its option: `namelen=` starts at 16, so 10
  // is at 24. In a list it is the single bad item, here 1.5 at column 70. NAMELEN= gives 103 on
  // both sides of its range.
  const struct {
    const char* text;
    int number;
    int column;
  } kCases[] = {
      {"DURAFIT data=a namelen=10;", 103, 24},
      {"DURAFIT data=a namelen=201;", 103, 24},
      {"DURAFIT data=a; class x / truncate=-2;", 102, 36},
      {"DURAFIT data=a; model y = x / alpha=1.5;", 103, 37},
      {"DURAFIT data=a method=lts(h=0);", 102, 29},
      {"DURAFIT data=a; performance$ cpucount=1025;", 103, 39},
      {"DURAFIT data=a; effect e = spline(x) / knotmethod=rangefractions(0.5 1.5);", 103, 70},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse(c.text), 2000);
    const std::vector<Reported> r = reported();
    ASSERT_EQ(r.size(), 1u) << ::testing::PrintToString(messageTexts());
    EXPECT_EQ(r[0].number, c.number);
    EXPECT_EQ(r[0].line, 1);
    EXPECT_EQ(r[0].column, c.column);
    host().endStep(0);
    host().beginStep("test");
  }
  // The bounds themselves are inside the range.
  EXPECT_EQ(parse("DURAFIT data=a namelen=20 method=mm(eff=1); class x / truncate=-1; performance$ cpucount=1024;"), 0)
      << ::testing::PrintToString(messageTexts());
}

TEST_F(SyntaxTest, ScannerErrorsAreReportedAndTheParseGoesOn) {
  writeCsv("a", "y", "1");
  // The second line is left inside an open quote, so the statement has no ";" of its own. Further
  // errors may follow, which is why the count is only a lower bound.
  EXPECT_EQ(parse("DURAFIT data=a covout ` fwls;\nmodel y = 'open"), 2000);
  const std::vector<Reported> r = reported();
  ASSERT_GE(r.size(), 2u);
  EXPECT_EQ(r[0].number, 101);
  EXPECT_EQ(r[0].column, 23);
  EXPECT_EQ(r[1].number, 101);
  EXPECT_EQ(r[1].line, 2);
  EXPECT_EQ(r[1].column, 11);
  EXPECT_TRUE(stmtFlag(node(0), 8));  // FWLS after the bad character
}

TEST_F(SyntaxTest, AnUnknownDataSetIsAnError) {
  // No data set is written first, so the name cannot be found. The column points at the name after
  // `data=`.
  EXPECT_EQ(parse("DURAFIT data=nosuch;"), 2000);
  ASSERT_EQ(reported().size(), 1u);
  EXPECT_EQ(reported()[0].number, 104);
  EXPECT_EQ(reported()[0].column, 14);
}
