// Program files: host statements, comments and the steps handed to the parser.
#include <gtest/gtest.h>

#include "vorn/program/program.h"

using vorn::ProgramItem;
using Kind = vorn::ProgramItem::Kind;

TEST(ProgramReader, HostStatementsAndSteps) {
  const vorn::Program p = vorn::readProgram(
      "/* header; with a semicolon */\n"
      "libname in 'data dir';\n"
      "options nothreads cpucount=4 validvarname=any;\n"
      "%let _testthread = zlev 1;\n"
      "* a comment statement;\n"
      "proc durafit data=in.x;\n"
      "  model y = x; /* inside */\n"
      "run;\n"
      "PROC DURAFIT data=b;\n"
      "  class c;\n"
      "quit;\n"
      "proc durafit; model y = x;\n"
      "proc other; run;\n"
      "proc durafit data=c;\n");
  ASSERT_TRUE(p.errors.empty());
  // Neither comment yields an item, and the semicolon inside the first one ends nothing.
  ASSERT_EQ(p.items.size(), 8u);
  EXPECT_EQ(p.items[0].kind, Kind::Libname);
  EXPECT_EQ(p.items[0].name, "IN");
  EXPECT_EQ(p.items[0].value, "data dir");
  EXPECT_EQ(p.items[1].kind, Kind::Options);
  ASSERT_EQ(p.items[1].options.size(), 3u);
  // An option without "=" gets an empty value. Option names are put in upper case, while a value
  // such as "any" stays as written.
  EXPECT_EQ(p.items[1].options[0], (std::pair<std::string, std::string>{"NOTHREADS", ""}));
  EXPECT_EQ(p.items[1].options[1], (std::pair<std::string, std::string>{"CPUCOUNT", "4"}));
  EXPECT_EQ(p.items[1].options[2], (std::pair<std::string, std::string>{"VALIDVARNAME", "any"}));
  EXPECT_EQ(p.items[2].kind, Kind::Let);
  EXPECT_EQ(p.items[2].name, "_TESTTHREAD");
  EXPECT_EQ(p.items[2].value, "zlev 1");
  // Steps start at the procedure name and end before run;, quit;, the next proc or the end.
  EXPECT_EQ(p.items[3].kind, Kind::Step);
  // The text is kept as written, line break and indentation included, but the comment before run;
  // and the blanks around it are gone.
  EXPECT_EQ(p.items[3].statements, "durafit data=in.x;\n  model y = x;");
  EXPECT_EQ(p.items[3].line, 6);
  // Columns count from 1: "proc " takes the first five, so the procedure name starts at 6.
  EXPECT_EQ(p.items[3].column, 6);
  EXPECT_EQ(p.items[4].kind, Kind::Step);
  EXPECT_EQ(p.items[4].statements, "DURAFIT data=b;\n  class c;");
  EXPECT_EQ(p.items[5].kind, Kind::Step);
  EXPECT_EQ(p.items[5].statements, "durafit; model y = x;");
  EXPECT_EQ(p.items[6].kind, Kind::OtherProc);
  EXPECT_EQ(p.items[6].name, "OTHER");
  EXPECT_EQ(p.items[7].kind, Kind::Step);
  EXPECT_EQ(p.items[7].statements, "durafit data=c;");
}

TEST(ProgramReader, ProblemsAreReportedWithTheirPlace) {
  const vorn::Program p = vorn::readProgram("data x;\nlibname;\n%let = 3;\nproc durafit data='a;\n");
  ASSERT_EQ(p.items.size(), 4u);
  EXPECT_EQ(p.items[0].kind, Kind::Unknown);
  // The word of an unknown statement keeps its case, unlike the names of recognized statements.
  EXPECT_EQ(p.items[0].name, "data");
  EXPECT_EQ(p.items[1].kind, Kind::Unknown);
  EXPECT_EQ(p.items[2].kind, Kind::Unknown);
  // Four items but three errors: "data x;" becomes an Unknown item without an error of its own.
  ASSERT_EQ(p.errors.size(), 3u);
  EXPECT_EQ(p.errors[0].line, 2);
  EXPECT_EQ(p.errors[1].line, 3);
  EXPECT_EQ(p.errors[2].line, 4);  // the quoted string is not closed
  // The place is that of the opening quote: "proc durafit data=" is 18 characters long, so the
  // quote stands at 19.
  EXPECT_EQ(p.errors[2].column, 19);
}
