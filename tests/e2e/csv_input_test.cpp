// CSV files as people have them, read through a whole step: each gives the
// data set it holds or a clear error naming the line, never a crash.
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "e2e_fixture.h"

namespace {

// Tests here write CSV text as d.csv, run a durafit program on it through the inherited run(), and
// judge the reader by what comes back: exit status, numbered messages, log text and the tables of
// the transcript. The input and its optional d.meta.json must be in place before run(), and the
// two lookups defined here describe step 0 of the latest run. Fixtures derived from this class
// feed arrays of cases through one test body. Later tests compare whole runs with one another
// instead: with and without a declared text length, with and without resource limits, with one
// reading thread and with several.
class CsvInput : public VornRun {
 protected:
  // Returns a copy of the first object with this name, so a result kept by the caller outlives the
  // next run(). When nothing matches the result is a null value, which is why callers check
  // is_object() or is_null() before they index into rows.
  nlohmann::json table(const std::string& name) const {
    for (const auto& o : stepAt(0)["objects"])
      if (o["name"] == name) return o;
    return nlohmann::json();
  }
  // Compares catalogue and number together, since the same number can occur in several catalogues.
  // It says only that the message occurs, not how often.
  bool hasMessage(int catalog, int number) const {
    for (const auto& m : messages(0))
      if (m.first == catalog && m.second == number) return true;
    return false;
  }
};

// Four rows y = 1..4, x = 1, 3, 2, 5 in every spelling: mean of x 2.75.
struct LayoutCase {
  const char* what;
  const char* csv;
};

// The last two layouts add a column z that the model does not name, so its missing values must
// leave x and the count of 4 untouched. The C++ escape \xBF ends before the y because y is no
// hexadecimal digit.
const LayoutCase kLayoutCases[] = {
    {"plain", "y,x\n1,1\n2,3\n3,2\n4,5\n"},
    {"byte-order mark", "\xEF\xBB\xBFy,x\n1,1\n2,3\n3,2\n4,5\n"},
    {"CRLF line ends", "y,x\r\n1,1\r\n2,3\r\n3,2\r\n4,5\r\n"},
    {"CR line ends", "y,x\r1,1\r2,3\r3,2\r4,5\r"},
    {"no final newline", "y,x\n1,1\n2,3\n3,2\n4,5"},
    {"quoted header and cells, blanks around cells", "\"y\", \"x\"\n1, 1\n \"2\",3 \n3,\"2\"\n4,5\n"},
    {"blank lines", "y,x\n\n1,1\n2,3\n   \n3,2\n4,5\n\n"},
    {"an all-missing column beside", "y,x,z\n1,1,\n2,3,.\n3,2,\n4,5,\"\"\n"},
    {"a short row leaves missing cells", "y,x,z\n1,1\n2,3\n3,2\n4,5\n"},
};

// TEST_P needs a fixture that also carries the parameter; deriving from CsvInput keeps run(),
// table() and hasMessage() available in the test body.
class CsvLayout : public CsvInput, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(CsvLayout, LayoutsOfTheSameDataGiveTheSameDataSet) {
  const LayoutCase& c = GetParam();
  writeFile("d.csv", c.csv);
  ASSERT_EQ(run("proc durafit data=d; model y = x; run;"), 0) << log_;
  const auto stats = table("SummaryStatistics");
  ASSERT_TRUE(stats.is_object());
  ASSERT_EQ(stats["rows"][0][0], "x");
  // Exact comparison is sound here: (1 + 3 + 2 + 5) / 4 = 2.75 has an exact binary form.
  EXPECT_EQ(stats["rows"][0][4].get<double>(), 2.75);
  EXPECT_EQ(table("NObs")["rows"][1][1].get<double>(), 4);
}

// The generator makes the test name from the case's text; googletest requires these names to be
// unique within the suite, so two cases must not come out as the same name.
INSTANTIATE_TEST_SUITE_P(Files, CsvLayout, ::testing::ValuesIn(kLayoutCases),
                         [](const ::testing::TestParamInfo<LayoutCase>& i) { return caseName(i.param.what); });

TEST_F(CsvInput, QuotedCellsKeepCommasQuotesAndLineEnds) {
  // Nine rows with five distinct texts in c. A doubled quote inside a quoted cell stands for one
  // quote, and the line ends inside quotes belong to the text, so the row with y = 3 covers two
  // lines of the file but is one observation.
  writeFile("d.csv",
            "y,x,c\n1,1,\"a,b\"\n2,3,\"say \"\"hi\"\"\"\n3,2,\"two\nlines\"\n4,5,d\n5,4,\"a,b\"\n6,7,d\n"
            "7,6,\"two\r\nlines\"\n8,8,\"say \"\"hi\"\"\"\n9,9,d\n");
  ASSERT_EQ(run("proc durafit data=d; class c; model y = x c; run;"), 0) << log_;
  const auto levels = table("ClassLevels");
  ASSERT_TRUE(levels.is_object());
  EXPECT_EQ(levels["rows"][0][1], 5);
  // The levels are joined by single blanks. The texts with \n and with \r\n stay two levels, which
  // shows that line ends inside quotes are not normalized.
  EXPECT_EQ(levels["rows"][0][2], "a,b d say \"hi\" two\nlines two\r\nlines");
  EXPECT_EQ(table("NObs")["rows"][0][1].get<double>(), 9);
}

// A quoted missing-value code is a text, so a column of them is character.
TEST_F(CsvInput, AQuotedMissingCodeIsText) {
  writeFile("d.csv", "y,x\n1,1\n2,\".\"\n3,2\n4,5\n");
  EXPECT_EQ(run("proc durafit data=d; model y = x; run;"), 1);
  // Message 174/8 is what the step gives when x, used as a numeric model variable, has been read
  // as character; other tests here rely on it in the same way.
  EXPECT_TRUE(hasMessage(174, 8)) << log_;
}

// Texts other programs write for missing values or infinities, in place of
// the x of the row on `line`.
struct MissingTextCase {
  const char* cell;
  int line;
};

const MissingTextCase kMissingTextCases[] = {{"NA", 3}, {"-inf", 4}, {"nan", 2}, {"Inf", 5}};

class CsvMissingText : public CsvInput, public ::testing::WithParamInterface<MissingTextCase> {};

TEST_P(CsvMissingText, TextsOtherProgramsWriteForMissingValuesAreExplained) {
  const MissingTextCase& c = GetParam();
  std::string csv = "y,x\n1,1\n2,3\n3,2\n4,5\n";
  // Replace the x of the row on line c.line.
  size_t at = 0;
  for (int l = 1; l < c.line; ++l) at = csv.find('\n', at) + 1;
  const size_t comma = csv.find(',', at);
  csv.replace(comma + 1, csv.find('\n', comma) - comma - 1, c.cell);
  writeFile("d.csv", csv);
  EXPECT_EQ(run("proc durafit data=d; model y = x; run;"), 1);
  ASSERT_TRUE(hasMessage(0, 290)) << log_;
  EXPECT_NE(log_.find("x of WORK.d"), std::string::npos) << log_;
  // The message must quote the cell as it was written, sign and case included, and name the line
  // where it stands.
  EXPECT_NE(log_.find("line " + std::to_string(c.line) + " holds \"" + c.cell + "\""), std::string::npos) << log_;
  // The explanation comes in addition to the step's own error; it does not replace it.
  EXPECT_TRUE(hasMessage(174, 8));
}

INSTANTIATE_TEST_SUITE_P(Files, CsvMissingText, ::testing::ValuesIn(kMissingTextCases),
                         [](const ::testing::TestParamInfo<MissingTextCase>& i) { return caseName(i.param.cell); });

// A column of real texts gets no such note.
TEST_F(CsvInput, RealTextsGetNoNoteOfMissingValues) {
  writeFile("d.csv", "y,x\n1,1\n2,abc\n3,NA\n4,5\n");
  EXPECT_EQ(run("proc durafit data=d; model y = x; run;"), 1);
  EXPECT_FALSE(hasMessage(0, 290));
  EXPECT_TRUE(hasMessage(174, 8));
}

struct MalformedCase {
  const char* what;
  const char* csv;
  // A part of the expected log text, not the full message.
  const char* says;
};

const MalformedCase kMalformedCases[] = {
    {"empty file", "", "no header row"},
    {"only blank lines", "\n  \n", "no header row"},
    {"ragged row", "y,x\n1,1\n2,3,4\n3,2\n", "line 3 has more cells than the header"},
    {"duplicate name", "y,Y\n1,1\n", "the variable name Y occurs twice"},
    {"control character in a name", "y,a\x01b\n1,1\n", "column 2 has no valid variable name"},
    {"quote inside a cell", "y,x\n1,1\n2,3\"4\"\n3,2\n", "line 3 has a quote inside an unquoted cell"},
    {"text after a closing quote", "y,x\n1,1\n2,\"3\"4\n", "line 3 has text after the closing quote"},
    {"quote never closed", "y,x\n1,1\n2,\"3\n4,5\n", "line 3: a quoted cell that is never closed"},
    {"row after a multi-line cell", "y,c\n1,\"a\nb\"\n2,x,9\n", "line 4 has more cells"},
};

class CsvMalformed : public CsvInput, public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(CsvMalformed, MalformedFilesAreRefusedNamingTheLine) {
  const MalformedCase& c = GetParam();
  writeFile("d.csv", c.csv);
  EXPECT_EQ(run("proc durafit data=d; model y = x; run;"), 1);
  // Every refusal here shares message 0/104; the text searched for next is what tells the reasons
  // apart.
  EXPECT_TRUE(hasMessage(0, 104)) << log_;
  EXPECT_NE(log_.find(c.says), std::string::npos) << log_;
}

INSTANTIATE_TEST_SUITE_P(Files, CsvMalformed, ::testing::ValuesIn(kMalformedCases),
                         [](const ::testing::TestParamInfo<MalformedCase>& i) { return caseName(i.param.what); });

// Files as spreadsheets, R, other locales and other encodings write them:
// each is read with a message saying what was done, or refused saying why.
struct PeoplesFileCase {
  const char* what;
  // A std::string and not a pointer, because one case builds its text at run time.
  std::string csv;
  const char* sidecar;  // null: none
  const char* model;
  int rc;
  int number;        // the message of catalogue 0 it gets
  const char* says;  // in the log
  // NaN serves as the switch because no real mean can equal it; it has to be tested with isnan(),
  // since NaN compares unequal even to itself.
  double meanX;      // of x in the summary statistics, NaN: not checked
};

// Each case pairs a file with the single message it must draw. An unnamed column 2 would become
// VAR2, but that name is taken, so it becomes VAR2_1. An unnamed last column is dropped only when
// it holds no value at all. In the case of tiny numbers 1e-400 and 2e-324 both round to 0, since
// 2e-324 is less than half the smallest positive double, and the mean of x is (0 + 0 + 2 + 5) / 4
// = 1.75.
std::vector<PeoplesFileCase> peoplesFileCases() {
  // Longer than the 32767 bytes a text variable can hold, so it is cut even though no length is
  // declared.
  const std::string longText(40000, 'w');
  return {
    {"R's row names under an empty name", "\"\",\"y\",\"x\"\n\"1\",1,1\n\"2\",2,3\n\"3\",3,2\n\"4\",4,5\n", nullptr,
     "model y = x VAR1;", 0, 280, "Column 1 of WORK.d has no name in its header; it is read as the variable VAR1.",
     2.75},
    {"an empty name whose VAR name is taken", "y,,x,VAR2\n1,1,1,1\n2,2,3,1\n3,1,2,1\n4,2,5,2\n", nullptr,
     "model y = x VAR2_1;", 0, 280, "read as the variable VAR2_1", 2.75},
    {"a spreadsheet's trailing empty column", "y,x,\n1,1,\n2,3,\n3,2,\n4,5,\n", nullptr, "model y = x;", 0, 281,
     "The last column of WORK.d has no name and no values; it is dropped.", 2.75},
    {"a trailing unnamed column with values", "y,x,\n1,1,1\n2,3,1\n3,2,\n4,5,2\n", nullptr, "model y = x;", 0,
     280, "read as the variable VAR3", 2.75},
    {"a short last row", "y,x,z\n1,1,1\n2,3,1\n3,2,1\n4,5\n", nullptr, "model y = x;", 0, 282,
     "WORK.d: line 5 has only 2 of the header's 3 cells; the cells it lacks are read as missing values (1 such "
     "rows)",
     2.75},
    {"a word among numbers", "y,x\n1,1\n2,abc\n3,2\n4,5\n", nullptr, "model y = x;", 1, 284,
     "The variable x of WORK.d is read as character: line 3 holds \"abc\", which is not a number.", NAN},
    {"a hexadecimal number", "y,x\n1,1\n2,3\n3,0x10\n4,5\n", nullptr, "model y = x;", 1, 284,
     "line 4 holds \"0x10\", which is not a number", NAN},
    {"a thousands separator", "y,x\n1,1\n2,\"2,500\"\n3,2\n4,5\n", nullptr, "model y = x;", 1, 285,
     "line 3 holds \"2,500\", which is not a number; thousands separators are not read", NAN},
    {"a number too large for a double", "y,x\n1,1\n2,3\n3,2\n4,-1e400\n", nullptr, "model y = x;", 1, 286,
     "line 5 holds \"-1e400\", a number too large for a double", NAN},
    {"numbers too small for a double", "y,x\n1,1e-400\n2,2e-324\n3,2\n4,5\n", nullptr, "model y = x;", 0, 287,
     "The variable x of WORK.d holds numbers too small for a double, which are read as 0; the first is "
     "\"1e-400\" on line 2.",
     1.75},
    {"a semicolon-separated header", "y;x\n1;1\n2;3\n3;2\n4;5\n", nullptr, "model y = x;", 1, 288,
     "The data set WORK.d looks semicolon-separated: its header is the one column y;x.", NAN},
    {"semicolon-separated rows with decimal commas", "y;x\n1,5;1\n2,5;3\n3,5;2\n", nullptr, "model y = x;", 1, 104,
     "line 2 has more cells than the header; the data set looks semicolon-separated", NAN},
    {"Latin-1 texts", "y,x,c\n1,1,caf\xe9\n2,3,b\n3,2,b\n4,5,caf\xe9\n5,4,b\n6,6,caf\xe9\n", nullptr,
     "class c; model y = x c;", 0, 289,
     "The data set WORK.d is not UTF-8: bytes that are not UTF-8 are read as Latin-1 characters (the first in "
     "observation 1).",
     NAN},
    {"texts cut to a declared length", "y,x,t\n1,1,abc\n2,3,abcdefgh\n3,2,ab\n4,5,abcd\n",
     R"({"variables": {"t": {"length": 3}}})", "model y = x;", 0, 283,
     "The texts of the variable t of WORK.d are cut to its length of 3 bytes; the first cut is that of observation "
     "2 (8 bytes, beginning \"abcdefgh...\").",
     2.75},
    {"a text longer than any variable", "y,x,t\n1,1,a\n2,3,b\n3,2," + longText + "\n4,5,c\n", nullptr,
     "model y = x;", 0, 283, "are cut to its length of 32767 bytes; the first cut is that of observation 3 (40000",
     2.75},
  };
}

class CsvPeoplesFiles : public CsvInput, public ::testing::WithParamInterface<PeoplesFileCase> {};

TEST_P(CsvPeoplesFiles, FilesPeopleHaveAreReadWithAWord) {
  const PeoplesFileCase& c = GetParam();
  writeFile("d.csv", c.csv);
  // The sidecar has to lie beside d.csv before the run starts, because the declared length takes
  // effect while the file is read.
  if (c.sidecar != nullptr) writeFile("d.meta.json", c.sidecar);
  ASSERT_EQ(run(std::string("proc durafit data=d; ") + c.model + " run;"), c.rc) << log_;
  EXPECT_TRUE(hasMessage(0, c.number)) << log_;
  EXPECT_NE(log_.find(c.says), std::string::npos) << log_;
  int count = 0;
  // hasMessage() would also accept repeats, so the matches are counted: a file with two
  // underflowing numbers or several cut texts must still give one message, not one for each cell.
  for (const auto& m : messages(0)) count += m == std::pair<int, int>{0, c.number};
  EXPECT_EQ(count, 1) << "one message a file";
  if (!std::isnan(c.meanX)) {
    const auto stats = table("SummaryStatistics");
    ASSERT_TRUE(stats.is_object()) << log_;
    ASSERT_EQ(stats["rows"][0][0], "x");
    EXPECT_EQ(stats["rows"][0][4].get<double>(), c.meanX);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, CsvPeoplesFiles, ::testing::ValuesIn(peoplesFileCases()),
                         [](const ::testing::TestParamInfo<PeoplesFileCase>& i) { return caseName(i.param.what); });

// The Latin-1 level reaches the transcript as UTF-8.
TEST_F(CsvInput, ALatin1LevelReachesTheTranscriptAsUtf8) {
  writeFile("d.csv", "y,x,c\n1,1,caf\xe9\n2,3,b\n3,2,b\n4,5,caf\xe9\n5,4,b\n6,6,caf\xe9\n");
  ASSERT_EQ(run("proc durafit data=d; class c; model y = x c; run;"), 0) << log_;
  // The Latin-1 byte E9 becomes the two UTF-8 bytes C3 A9. Both rows groups share the level, so
  // the list holds just b and this text.
  EXPECT_EQ(table("ClassLevels")["rows"][0][2], "b caf\xc3\xa9");
}

// A short row without a dropped column is still short.
TEST_F(CsvInput, AShortRowBesideADroppedColumnIsStillShort) {
  writeFile("d.csv", "y,x,\n1,1,\n2,3\n3,2,\n4,5,\n");
  ASSERT_EQ(run("proc durafit data=d; model y = x; run;"), 0) << log_;
  EXPECT_TRUE(hasMessage(0, 281)) << log_;
  EXPECT_FALSE(hasMessage(0, 282)) << log_;
}

// A program file that begins with a byte-order mark, or is not UTF-8, runs.
TEST_F(CsvInput, ProgramFilesWithAByteOrderMarkOrInLatin1Run) {
  writeFile("d.csv", "y,x\n1,1\n2,3\n3,2\n4,5\n");
  EXPECT_EQ(run("\xEF\xBB\xBFproc durafit data=d; model y = x; run;"), 0) << log_;
  EXPECT_TRUE(table("SummaryStatistics").is_object()) << log_;
  // The byte E9 stands inside a program comment, so reading it as Latin-1 changes nothing that is
  // executed, yet the encoding message is still given. It is found at index 0, ahead of the step,
  // which is why the table is then looked up with index 1.
  EXPECT_EQ(run("/* caf\xe9 */ proc durafit data=d; model y = x; run;"), 0) << log_;
  EXPECT_TRUE(hasMessage(0, 279)) << log_;  // before the step
  EXPECT_TRUE(object("SummaryStatistics", 1).is_object()) << log_;
}

TEST_F(CsvInput, AHeaderWithoutRowsIsAnEmptyDataSet) {
  // Unlike a file with no header at all, this one defines its variables and is accepted with zero
  // observations. The failure comes later, from the step that finds nothing to fit, and so has
  // another number.
  writeFile("d.csv", "y,x\n");
  EXPECT_EQ(run("proc durafit data=d; model y = x; run;"), 1);
  EXPECT_FALSE(hasMessage(0, 104)) << log_;
  EXPECT_TRUE(hasMessage(724, 28)) << log_;
}

// A declared length only bounds the texts: the run of a CLASS variable
// declared 32767 bytes long is that of the same variable without the
// declaration (levels, tables, listing, log), TRUNCATE= still warns of what
// it cuts, an XDATA$= value longer than every level is none of them (though
// a level is its start), and its output data set keeps the declared length.
class CsvDeclaredLength : public CsvInput {
 protected:
  void SetUp() override {
    // An override replaces the inherited set-up, so that has to be called explicitly, before any
    // file is written.
    CsvInput::SetUp();
    std::string csv = "y,x,c\n";
    // The digit i % 10 has the same parity as i, so a digit either always or never carries "
    // (even)" and there are exactly ten levels. For example, i = 1 gives 42,53,level 1 and i = 2
    // gives 84,17,level 2 (even). The longest level has 14 characters.
    for (int i = 0; i < 300; ++i)
      csv += std::to_string((i * 37) % 101 + (i % 3) * 5) + "," + std::to_string((i * 53) % 89) + ",level " +
             std::to_string(i % 10) + (i % 2 ? "" : " (even)") + "\n";
    writeFile("d.csv", csv);
    // This value is 15 characters long, one more than the longest level, and starts with a real
    // level; level.csv holds that level itself.
    writeFile("longer.csv", "y,x,c\n1,2,level 2 (even)!\n");
    writeFile("level.csv", "y,x,c\n1,2,level 2 (even)\n");
  }
  // Affects only runs started after the call, which lets a test run once without the declaration
  // and once with it on the same data.
  void declare() { writeFile("d.meta.json", R"({"variables": {"c": {"length": 32767}}})"); }
};

struct DeclaredLengthCase {
  const char* what;
  const char* program;
};

// TRUNCATE=9 keeps the digit: "level 0 (even)" becomes "level 0 (" and "level 1" is not cut, so
// the ten levels stay distinct.
const DeclaredLengthCase kDeclaredLengthCases[] = {
    {"fit and output data set", "proc durafit data=d; class c; model y = x c; output out=o p=p; run;"},
    {"XDATA$= value that is a level", "proc durafit data=d xdata$=level; class c; model y = x c; run;"},
    {"TRUNCATE=", "proc durafit data=d; class c / truncate=9; model y = x c; run;"},
};

class CsvDeclaredLengthRun : public CsvDeclaredLength, public ::testing::WithParamInterface<DeclaredLengthCase> {};

TEST_P(CsvDeclaredLengthRun, ADeclaredLengthBoundsTheTextsWithoutChangingResults) {
  const DeclaredLengthCase& c = GetParam();
  ASSERT_EQ(run(c.program, "--nographics"), 0) << log_;
  // Kept as a copy, together with the listing and the log, because the second run replaces the
  // results of the first.
  const auto plain = stepAt(0);
  const std::string plainListing = listing_, plainLog = log_;
  declare();
  ASSERT_EQ(run(c.program, "--nographics"), 0) << log_;
  const auto& declared = stepAt(0);
  // Sizes are asserted first, as the loop uses the same index on both arrays.
  ASSERT_EQ(declared["objects"].size(), plain["objects"].size());
  for (size_t k = 0; k < plain["objects"].size(); ++k)
    EXPECT_EQ(declared["objects"][k], plain["objects"][k]) << plain["objects"][k]["name"];
  // Equal messages and an equal log also mean that the declaration itself adds no note or warning.
  EXPECT_EQ(declared["messages"], plain["messages"]);
  EXPECT_EQ(listing_, plainListing);
  EXPECT_EQ(log_, plainLog);
}

INSTANTIATE_TEST_SUITE_P(Files, CsvDeclaredLengthRun, ::testing::ValuesIn(kDeclaredLengthCases),
                         [](const ::testing::TestParamInfo<DeclaredLengthCase>& i) { return caseName(i.param.what); });

TEST_F(CsvDeclaredLength, TruncateStillWarnsOfWhatItCuts) {
  declare();
  ASSERT_EQ(run("proc durafit data=d; class c / truncate=9; model y = x c; run;", "--nographics"), 0) << log_;
  const nlohmann::json levels = table("ClassLevels");
  ASSERT_FALSE(levels.is_null());
  // The search covers the whole table as text, so it does not depend on which cell holds the
  // levels.
  EXPECT_NE(levels.dump().find("level 0"), std::string::npos) << levels;
  EXPECT_TRUE(hasMessage(172, 14)) << log_;  // "level 0 (even)" and its like are cut to 9
}

// Declared 32767 long, the levels are not cut at the longest of d's values:
// "level 2 (even)!" is no level, and the XDATA$= observation is not used.
TEST_F(CsvDeclaredLength, AnXdataValueLongerThanEveryLevelIsNone) {
  declare();
  ASSERT_EQ(run("proc durafit data=d xdata$=longer; class c; model y = x c; run;", "--nographics"), 1) << log_;
  // The full list is compared, so this error must be the step's only message. Were the 15
  // characters compared over the first 14 only, the value would pass for "level 2 (even)" and the
  // run would succeed.
  EXPECT_EQ(messages(0), (std::vector<std::pair<int, int>>{{724, 31}})) << log_;
}

TEST_F(CsvDeclaredLength, TheOutputDataSetKeepsTheDeclaredLength) {
  declare();
  ASSERT_EQ(run("proc durafit data=d; class c; model y = x c; output out=o p=p; run;", "--nographics"), 0) << log_;
  // Without this flag the test would pass when c is absent from the output data set, since the
  // length check inside the loop would never run.
  bool found = false;
  for (const auto& v : stepAt(0)["datasets"][0]["variables"])
    if (v["name"] == "c") {
      found = true;
      EXPECT_EQ(v["length"], 32767);
    }
  EXPECT_TRUE(found) << stepAt(0)["datasets"];
}

// Under limits that leave no room for threads (a stack limit larger than the
// address space makes every thread start fail) or for much memory, a run
// reads with the threads it gets and ends with its numbers or a numbered
// error, never by a signal.
TEST_F(CsvInput, LimitsGiveTheValuesOrANumberedErrorNeverASignal) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's shadow memory does not fit in a limited address space";
#endif
  std::string csv = "y,x1,x2,x3,x4,x5,x6,x7,x8,x9,x10\n";
  for (int i = 0; i < 100000; ++i) {
    csv += std::to_string(i % 97 + (i % 10 == 0 ? 25 : 0));
    // The largest product, 99999 * 7919, is about 792 million, so the int arithmetic does not
    // overflow. The fraction .125 is exact in binary.
    for (int j = 1; j <= 10; ++j) csv += "," + std::to_string((i * 7919 + j * 104729) % 1009) + ".125";
    csv += "\n";
  }
  writeFile("d.csv", csv);
  const std::string program = "options nothreads; proc durafit data=d; model y = x1-x10; run;";
  // The unlimited run comes first and supplies the reference rows; it also shows that the program
  // itself succeeds on this data.
  ASSERT_EQ(run(program, "--read-threads 8 --nographics"), 0) << log_;
  const auto free = table("SummaryStatistics")["rows"];
  ASSERT_FALSE(free.is_null());
  const struct {
    const char* what;
    const char* limits;  // of vorn alone, through prlimit
    bool fits;           // the fit must succeed
  } kCases[] = {
      {"no thread can start", "--as=3221225472 --stack=4294967296", true},
      {"an address space of 700 MB", "--as=734003200", false},
      {"an address space of 250 MB", "--as=262144000", false},
      {"an address space of 60 MB", "--as=60000000", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // The limits go before the command of this one run and are cleared right after it, so they do
    // not carry over to later runs. The closing blank separates the prefix from the program.
    launcher_ = std::string("prlimit ") + c.limits + " ";
    const int rc = run(program, "--read-threads 8 --nographics --msgnum");
    launcher_.clear();
    // status_ is the raw wait status, which tells a death by signal from an ordinary exit code.
    // WTERMSIG has a meaning only after a signal, and the streamed text is evaluated only when the
    // expectation fails.
    EXPECT_FALSE(WIFSIGNALED(status_)) << "signal " << WTERMSIG(status_) << "\n" << log_;
    // The C++ runtime writes this word when an exception is caught nowhere; the next check catches
    // the name of a standard exception printed in place of a proper message.
    EXPECT_EQ(log_.find("terminate"), std::string::npos) << log_;
    EXPECT_EQ(log_.find("ERROR: std::"), std::string::npos) << "an unnumbered error\n" << log_;
    if (c.fits) {
      ASSERT_EQ(rc, 0) << log_;
      EXPECT_EQ(table("SummaryStatistics")["rows"], free);
      continue;
    }
    ASSERT_TRUE(rc == 0 || rc == 1) << "exit " << rc << "\n" << log_;
    if (rc == 1) {
      // With --msgnum a message starts with its number in brackets, so the closing bracket before
      // ERROR shows that the error is a numbered one.
      EXPECT_NE(log_.find("] ERROR:"), std::string::npos) << log_;
    }
  }
}

// Rows split over blocks and threads: values and their order do not depend
// on how many threads read the file.
TEST_F(CsvInput, ThreadCountsReadTheSameValues) {
  std::string csv = "y,x,c\n";
  for (int i = 0; i < 20000; ++i) {
    csv += std::to_string(i % 97) + "," + std::to_string((i * 7919) % 1009) + ".25,";
    // Every third row has a quoted cell with a comma and a line end, so it covers two lines of the
    // file, and a line end is no reliable place to divide the work. For example, i = 1 gives
    // 1,856.25,b1 while i = 3 gives 3,550.25 and a quoted text split after "a,".
    csv += i % 3 == 0 ? "\"a,\n" + std::to_string(i % 5) + "\"\n" : "b" + std::to_string(i % 4) + "\n";
  }
  writeFile("d.csv", csv);
  const std::string program = "proc durafit data=d; class c; model y = x c; run;";
  ASSERT_EQ(run(program, "--read-threads 1"), 0) << log_;
  // The run with a single reading thread is the reference; it is copied before the runs with 2 and
  // 8 threads replace it.
  const auto one = stepAt(0)["objects"];
  for (const char* t : {"2", "8"}) {
    SCOPED_TRACE(t);
    ASSERT_EQ(run(program, std::string("--read-threads ") + t), 0) << log_;
    const auto many = stepAt(0)["objects"];
    ASSERT_EQ(many.size(), one.size());
    // Objects are matched by position, and for tables the rows must be equal exactly, without a
    // tolerance. Objects of other kinds are not compared.
    for (size_t k = 0; k < one.size(); ++k)
      if (one[k]["kind"] == "table") EXPECT_EQ(many[k]["rows"], one[k]["rows"]) << one[k]["name"];
  }
}

}  // namespace
