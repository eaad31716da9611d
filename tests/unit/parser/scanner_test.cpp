// The scanner's token kinds, values and positions.
#include "parse_fixture.h"
#include "vorn/data/missing.h"
#include "vorn/parser/scanner.h"

namespace {

// One input that must scan to exactly one lexeme. Fixed token kinds are named by their constant. A
// keyword or operator leaves `token` at 0 and is resolved through the word table, so the row does
// not depend on the code the grammar gives it.
struct TokenCase {
  const char* text;
  int token;          // 0: a word, looked up by `word`
  const char* word;
  // The decoded value, which can differ from the source text: quotes and suffix letters are gone,
  // a doubled quote counts as one ('it''s' gives it's), and formats and keywords are in upper
  // case. Names and date literals keep their case.
  const char* value;
  // Compared only when it is not 0, so a row such as '01jan1960'd leaves its number unchecked.
  double number;
};

}  // namespace

class ScannerTest : public HostTest {
 protected:
  // The order matters: the word table is built from `*grammar_`, so the grammar has to be fetched
  // first, inside a step.
  void SetUp() override {
    HostTest::SetUp();
    runStep([&] { grammar_ = zstmtgrammar(); });
    words_ = std::make_unique<vorn::WordTable>(*grammar_);
  }
  // Returns the lexemes of the first statement only, or an empty vector when there is none. Each
  // call replaces `errors_`, so check the errors before scanning again.
  std::vector<vorn::Lexeme> scanOne(const std::string& text) {
    vorn::ScannedStep s = vorn::scanStatements(text, 1, 1, *words_);
    errors_ = s.errors;
    return s.statements.empty() ? std::vector<vorn::Lexeme>{} : s.statements[0];
  }
  const StmtGrammar* grammar_ = nullptr;
  std::unique_ptr<vorn::WordTable> words_;
  std::vector<vorn::ScanError> errors_;
};

TEST_F(ScannerTest, TokenKindsAndValues) {
  // Times are seconds, so '12:30't is 12 * 3600 + 30 * 60 = 45000. A datetime adds 86400 for each
  // day since 1 January 1960, so one second into 2 January is 86401.
  const TokenCase kCases[] = {
      {"abc", kTokName, nullptr, "abc", 0},
      {"'it''s'", kTokQs, nullptr, "it's", 0},
      {"\"x y\"", kTokQs, nullptr, "x y", 0},
      {"'my var'n", kTokVLiteral, nullptr, "my var", 0},
      {"42", kTokInt, nullptr, "42", 42},
      {"-1", kTokInt, nullptr, "-1", -1},
      {"1.5e-3", kTokNbr, nullptr, "1.5e-3", 1.5e-3},
      {".25", kTokNbr, nullptr, ".25", 0.25},
      {"work.a", kTokCompound, nullptr, "work.a", 0},
      {"best12.", kTokFmt, nullptr, "BEST12.", 0},
      {"comma10.2", kTokFmt, nullptr, "COMMA10.2", 0},
      {"$char8.", kTokFmt, nullptr, "$CHAR8.", 0},
      {"'01jan1960'd", kTokDate, nullptr, "01jan1960", 0},
      {"'02MAR1960'D", kTokDate, nullptr, "02MAR1960", 61},     // 31 + 29 + 1 days (1960 is a leap year)
      {"'01jan2000'd", kTokDate, nullptr, "01jan2000", 14610},  // 40 years of 365 days and 10 leap days
      {"'12:30't", kTokTime, nullptr, "12:30", 45000},
      {"'01:02:03.5't", kTokTime, nullptr, "01:02:03.5", 3723.5},
      {"'02jan1960:00:00:01'dt", kTokDateTime, nullptr, "02jan1960:00:00:01", 86401},
      {"durafit", 0, "DURAFIT", "DURAFIT", 0},
      {"xdata$", 0, "XDATA$", "XDATA$", 0},
      {"Performance$", 0, "PERFORMANCE$", "PERFORMANCE$", 0},
      {"_numeric_", 0, "_NUMERIC_", "_NUMERIC_", 0},
      {"<=", 0, "<=", "<=", 0},
      {"@", 0, "@", "@", 0},
      {"||", 0, "||", "||", 0},
  };
  for (const TokenCase& c : kCases) {
    SCOPED_TRACE(c.text);
    const std::vector<vorn::Lexeme> t = scanOne(c.text);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_TRUE(errors_.empty());
    const int want = c.token ? c.token : words_->lookup(c.word);
    // A lookup result of 0 means the word is not in the table, which would make the next
    // comparison meaningless.
    ASSERT_NE(want, 0);
    EXPECT_EQ(t[0].token, want);
    EXPECT_EQ(t[0].value, c.value);
    EXPECT_EQ(t[0].text, c.text);
    if (c.number != 0) EXPECT_EQ(t[0].number, c.number);
  }
}

TEST_F(ScannerTest, MissingValueLiterals) {
  const std::vector<vorn::Lexeme> t = scanOne(". .a ._ .Z");
  ASSERT_EQ(t.size(), 4u);
  // The code letter comes back in upper case: `.a` gives 'A'. A lone dot has the code '.'.
  const char codes[] = {'.', 'A', '_', 'Z'};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(t[i].token, kTokMissing);
    EXPECT_TRUE(vorn::isMissing(t[i].number));
    EXPECT_EQ(vorn::missingCode(t[i].number), codes[i]);
  }
}

TEST_F(ScannerTest, SignsJoinNumbersExceptRightAfterAValue) {
  // What counts is a value directly before the sign. In `x1-5` the minus stands alone, but in `x
  // -3` the blank lets it join the number.
  const std::vector<vorn::Lexeme> t = scanOne("x1-5 = -5 (-2) x -3");
  std::vector<std::string> texts;
  for (const auto& l : t) texts.push_back(l.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"x1", "-", "5", "=", "-5", "(", "-2", ")", "x", "-3"}));
}

TEST_F(ScannerTest, StatementsCommentsAndPositions) {
  // The start position shifts the first line only. `data` is 17 characters into the text, so its
  // column is 5 + 17 = 22. Two line breaks later the line is 3 + 2 = 5, and columns count from 1
  // again.
  vorn::ScannedStep s = vorn::scanStatements("DURAFIT /* c; */ data=a;\n* star; comment;\n  model y=x;", 3, 5, *words_);
  ASSERT_TRUE(s.errors.empty());
  ASSERT_EQ(s.statements.size(), 3u);  // the star comment runs to its own ";"; " comment;" is a statement
  EXPECT_EQ(s.statements[0].size(), 5u);  // DURAFIT data = a ;
  EXPECT_EQ(s.statements[0][1].line, 3);
  EXPECT_EQ(s.statements[0][1].column, 22);
  EXPECT_EQ(s.statements[2][0].text, "model");
  EXPECT_EQ(s.statements[2][0].line, 5);
  EXPECT_EQ(s.statements[2][0].column, 3);
  EXPECT_EQ(s.statements[2].back().token, kTokEndStmt);
}

TEST_F(ScannerTest, BadTextIsReportedNotFatal) {
  const struct {
    const char* text;
    // Column where the bad item begins, counted from 1. An unclosed quote or comment is reported
    // where it opens, not at the end of the text.
    int column;
  } kCases[] = {{"a ` b", 3}, {"a 'open", 3}, {"a /* open", 3}, {"x '31feb2000'd", 3}, {"1e999", 1}, {"a \x01", 3}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    scanOne(c.text);
    // Exactly one error for each text, so a bad item must not set off a second report.
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_EQ(errors_[0].column, c.column);
  }
}
