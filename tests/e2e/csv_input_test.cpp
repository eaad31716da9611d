// CSV files as people have them, read through a whole step: each gives the
// data set it holds or a clear error naming the line, never a crash.
#include <string>

#include "e2e_fixture.h"

namespace {

class CsvInput : public VornRun {
 protected:
  nlohmann::json table(const std::string& name) const {
    for (const auto& o : stepAt(0)["objects"])
      if (o["name"] == name) return o;
    return nlohmann::json();
  }
  bool hasMessage(int catalog, int number) const {
    for (const auto& m : messages(0))
      if (m.first == catalog && m.second == number) return true;
    return false;
  }
};

// Four rows y = 1..4, x = 1, 3, 2, 5 in every spelling: mean of x 2.75.
TEST_F(CsvInput, LayoutsOfTheSameDataGiveTheSameDataSet) {
  const struct {
    const char* what;
    const char* csv;
  } kCases[] = {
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
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    writeFile("d.csv", c.csv);
    ASSERT_EQ(run("proc durafit data=d; model y = x; run;"), 0) << log_;
    const auto stats = table("SummaryStatistics");
    ASSERT_TRUE(stats.is_object());
    ASSERT_EQ(stats["rows"][0][0], "x");
    EXPECT_EQ(stats["rows"][0][4].get<double>(), 2.75);
    EXPECT_EQ(table("NObs")["rows"][1][1].get<double>(), 4);
  }
}

TEST_F(CsvInput, QuotedCellsKeepCommasQuotesAndLineEnds) {
  writeFile("d.csv",
            "y,x,c\n1,1,\"a,b\"\n2,3,\"say \"\"hi\"\"\"\n3,2,\"two\nlines\"\n4,5,d\n5,4,\"a,b\"\n6,7,d\n"
            "7,6,\"two\r\nlines\"\n8,8,\"say \"\"hi\"\"\"\n9,9,d\n");
  ASSERT_EQ(run("proc durafit data=d; class c; model y = x c; run;"), 0) << log_;
  const auto levels = table("ClassLevels");
  ASSERT_TRUE(levels.is_object());
  EXPECT_EQ(levels["rows"][0][1], 5);
  EXPECT_EQ(levels["rows"][0][2], "a,b d say \"hi\" two\nlines two\r\nlines");
  EXPECT_EQ(table("NObs")["rows"][0][1].get<double>(), 9);
}

// A quoted missing-value code is a text, so a column of them is character.
TEST_F(CsvInput, AQuotedMissingCodeIsText) {
  writeFile("d.csv", "y,x\n1,1\n2,\".\"\n3,2\n4,5\n");
  EXPECT_EQ(run("proc durafit data=d; model y = x; run;"), 1);
  EXPECT_TRUE(hasMessage(174, 8)) << log_;
}

TEST_F(CsvInput, TextsOtherProgramsWriteForMissingValuesAreExplained) {
  const struct {
    const char* cell;
    int line;
  } kCases[] = {{"NA", 3}, {"-inf", 4}, {"nan", 2}, {"Inf", 5}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.cell);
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
    EXPECT_NE(log_.find("line " + std::to_string(c.line) + " holds \"" + c.cell + "\""), std::string::npos) << log_;
    EXPECT_TRUE(hasMessage(174, 8));
  }
  // A column of real texts gets no such note.
  writeFile("d.csv", "y,x\n1,1\n2,abc\n3,NA\n4,5\n");
  EXPECT_EQ(run("proc durafit data=d; model y = x; run;"), 1);
  EXPECT_FALSE(hasMessage(0, 290));
  EXPECT_TRUE(hasMessage(174, 8));
}

TEST_F(CsvInput, MalformedFilesAreRefusedNamingTheLine) {
  const struct {
    const char* what;
    const char* csv;
    const char* says;
  } kCases[] = {
      {"empty file", "", "no header row"},
      {"only blank lines", "\n  \n", "no header row"},
      {"ragged row", "y,x\n1,1\n2,3,4\n3,2\n", "line 3 has more cells than the header"},
      {"duplicate name", "y,Y\n1,1\n", "the variable name Y occurs twice"},
      {"empty name", "y,\n1,1\n", "column 2 has no valid variable name"},
      {"quote inside a cell", "y,x\n1,1\n2,3\"4\"\n3,2\n", "line 3 has a quote inside an unquoted cell"},
      {"text after a closing quote", "y,x\n1,1\n2,\"3\"4\n", "line 3 has text after the closing quote"},
      {"quote never closed", "y,x\n1,1\n2,\"3\n4,5\n", "line 3: a quoted cell that is never closed"},
      {"row after a multi-line cell", "y,c\n1,\"a\nb\"\n2,x,9\n", "line 4 has more cells"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    writeFile("d.csv", c.csv);
    EXPECT_EQ(run("proc durafit data=d; model y = x; run;"), 1);
    EXPECT_TRUE(hasMessage(0, 104)) << log_;
    EXPECT_NE(log_.find(c.says), std::string::npos) << log_;
  }
}

TEST_F(CsvInput, AHeaderWithoutRowsIsAnEmptyDataSet) {
  writeFile("d.csv", "y,x\n");
  EXPECT_EQ(run("proc durafit data=d; model y = x; run;"), 1);
  EXPECT_FALSE(hasMessage(0, 104)) << log_;
  EXPECT_TRUE(hasMessage(724, 28)) << log_;
}

// Rows split over blocks and threads: values and their order do not depend
// on how many threads read the file.
TEST_F(CsvInput, ThreadCountsReadTheSameValues) {
  std::string csv = "y,x,c\n";
  for (int i = 0; i < 20000; ++i) {
    csv += std::to_string(i % 97) + "," + std::to_string((i * 7919) % 1009) + ".25,";
    csv += i % 3 == 0 ? "\"a,\n" + std::to_string(i % 5) + "\"\n" : "b" + std::to_string(i % 4) + "\n";
  }
  writeFile("d.csv", csv);
  const std::string program = "proc durafit data=d; class c; model y = x c; run;";
  ASSERT_EQ(run(program, "--read-threads 1"), 0) << log_;
  const auto one = stepAt(0)["objects"];
  for (const char* t : {"2", "8"}) {
    SCOPED_TRACE(t);
    ASSERT_EQ(run(program, std::string("--read-threads ") + t), 0) << log_;
    const auto many = stepAt(0)["objects"];
    ASSERT_EQ(many.size(), one.size());
    for (size_t k = 0; k < one.size(); ++k)
      if (one[k]["kind"] == "table") EXPECT_EQ(many[k]["rows"], one[k]["rows"]) << one[k]["name"];
  }
}

}  // namespace
