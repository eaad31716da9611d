// Variable lists expand against the DATA= data set in data set order, and
// keywords stay usable as variable names.
#include "parse_fixture.h"

namespace {

// Variables 1..9: a x1 x2 x3 s(character) b abc1 abc2 x10
const char* kHeader = "a,x1,x2,x3,s,b,abc1,abc2,x10";
// The "t" under s is the only text value and makes s the one character variable.
const char* kRow = "1,2,3,4,t,5,6,7,8";

struct ListCase {
  const char* list;
  std::vector<int32_t> numbers;
};

// A single dash runs through numbered names, so `x1-x3` is x1, x2, x3. A double dash runs through
// positions, so `a--b` takes all of 1 to 6, and `a-numeric-b` drops 5 because s is character. Only
// the inside of an item follows data set order; the items stay as written, so `x3 a x1-x2` gives
// 4, 1, 2, 3.
const ListCase kForms[] = {
    {"a", {1}},
    {"x1-x3", {2, 3, 4}},
    {"X1-X2", {2, 3}},
    {"a--b", {1, 2, 3, 4, 5, 6}},
    {"a-numeric-b", {1, 2, 3, 4, 6}},
    {"a-character-b", {5}},
    {"a-char-b", {5}},
    {"abc:", {7, 8}},
    {"_numeric_", {1, 2, 3, 4, 6, 7, 8, 9}},
    {"_character_", {5}},
    {"_char_", {5}},
    {"_all_", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
    {"x3 a x1-x2", {4, 1, 2, 3}},
    {"'x10'n s", {9, 5}},
};

}  // namespace

TEST_F(ParseTest, VariableListFormsExpandInDataSetOrder) {
  writeCsv("v", kHeader, kRow);
  for (const ListCase& c : kForms) {
    SCOPED_TRACE(c.list);
    ASSERT_EQ(parse(std::string("DURAFIT data=v; class ") + c.list + ";"), 0) << messageTexts()[0];
    // Slot 2 of the PROC node holds the CLASS list.
    EXPECT_EQ(vars(node(0), 2), c.numbers);
    host().endStep(0);
    host().beginStep("test");
  }
}

TEST_F(ParseTest, BadVariableListsAreErrorsAtTheirPlace) {
  writeCsv("v", kHeader, kRow);
  // In turn: an unknown name, a numbered range whose ends do not match, a positional range that
  // runs backwards, a prefix that no variable has, and a numbered range that runs backwards.
  const char* kBad[] = {"zz", "x1-s", "b--a", "q:", "x3-x1"};
  for (const char* list : kBad) {
    SCOPED_TRACE(list);
    // The valid `a` comes first to show that a bad item is dropped alone: variable 1 must still be
    // in the list afterwards.
    EXPECT_EQ(parse(std::string("DURAFIT data=v;\nclass a ") + list + ";"), 2000);
    ASSERT_EQ(messageNumbers(), std::vector<int>{105});
    EXPECT_EQ(step()["messages"][0]["args"][0], 2);   // line
    EXPECT_EQ(step()["messages"][0]["args"][1], 9);   // column of the item's first name
    EXPECT_TRUE(vars(node(0), 2) == std::vector<int32_t>{1});
    host().endStep(0);
    host().beginStep("test");
  }
}

TEST_F(ParseTest, WordsAreNamesWhereTheGrammarHasNoUseForThem) {
  writeCsv("k", "y,a,b,c,class,w,data", "1,2,3,4,5,6,7");
  // The same word is read by its place: `class class` is the statement and then variable 5, and
  // `a` is a variable before the slash but the ALPHA option after it.
  ASSERT_EQ(parse("DURAFIT data=k; class class; weight w; id data; model y = a b c / a=0.1;"), 0)
      << messageTexts()[0];
  EXPECT_EQ(vars(node(0), 2), std::vector<int32_t>{5});
  EXPECT_EQ(vars(node(0), 5), std::vector<int32_t>{6});
  EXPECT_EQ(vars(node(0), 9), std::vector<int32_t>{7});
  EXPECT_EQ(vars(node(1), 1), std::vector<int32_t>{1});
  const StmtSlot* alpha = stmtSlot(node(1), 3);
  ASSERT_NE(alpha, nullptr);
  EXPECT_EQ(alpha->v.number, 0.1);
}

TEST_F(ParseTest, CharacterVariablesAreNotRejectedWhereNumbersAreWanted) {
  writeCsv("v", kHeader, kRow);
  // The parser accepts the character variable s, number 5, both as a weight and as a response.
  ASSERT_EQ(parse("DURAFIT data=v; weight s; model s = a;"), 0);
  EXPECT_EQ(vars(node(0), 5), std::vector<int32_t>{5});
  EXPECT_EQ(vars(node(1), 1), std::vector<int32_t>{5});
}

TEST_F(ParseTest, ByMarksDescendingAndNotsorted) {
  writeCsv("v", kHeader, kRow);
  ASSERT_EQ(parse("DURAFIT data=v; by descending x1-x2 a notsorted b;"), 0);
  EXPECT_EQ(vars(node(0), 0), (std::vector<int32_t>{2, 3, 1, 6}));
  // Runs parallel to the variables in slot 0. DESCENDING covers the whole next item, so both x1
  // and x2 are marked, and then it ends: a and b are not. NOTSORTED is one mark for the entire
  // statement, wherever it stands.
  EXPECT_EQ(vorn::parserState().by.descending, (std::vector<bool>{true, true, false, false}));
  EXPECT_TRUE(vorn::parserState().by.notSorted);
}
