// Data sets: CSV files with their sidecars, variable information, look-up by
// name, and the default data sets of DATA= and OUTPUT OUT=.
#include <cstring>

#include "host/datasets.h"
#include "parse_fixture.h"
#include "vorn/data/missing.h"

TEST_F(ParseTest, CsvColumnsGetTypesLengthsAndSpecialMissingValues) {
  writeFile("d.csv", "n,s,m,e\n1.5,abc,.A,\n-2,de,._,3\n,f,.,1e3\n");
  writeFile("d.meta.json",
            R"({"label": "Demo", "variables": {"N": {"label": "Amount", "format": "8.2"}, "e": {"type": "character"}}})");
  std::string why;
  vorn::DataSet* ds = vorn::dataLibrary().openInput("WORK", "d", why);
  ASSERT_NE(ds, nullptr) << why;
  EXPECT_EQ(ds->label(), "Demo");
  EXPECT_EQ(ds->varCount(), 4);
  EXPECT_EQ(ds->obsCount(), 3);
  const HostVarInfo* n = ds->info(1);
  const HostVarInfo* s = ds->info(2);
  const HostVarInfo* m = ds->info(3);
  const HostVarInfo* e = ds->info(4);
  EXPECT_EQ(n->type, kVarNumeric);
  EXPECT_EQ(n->length, 8);
  EXPECT_EQ(std::string(n->label, n->labelLength), "Amount");
  EXPECT_NE(n->formatWord, 0);
  EXPECT_NE(n->formatWord2, 0);
  EXPECT_EQ(n->formatWidth, 8);
  EXPECT_EQ(n->formatDecimals, 2);
  EXPECT_EQ(s->type, kVarCharacter);
  EXPECT_EQ(s->length, 3);  // the longest value
  EXPECT_EQ(s->formatWord, 0);
  EXPECT_EQ(m->type, kVarNumeric);  // only missing values: numeric
  EXPECT_EQ(e->type, kVarCharacter);  // as the sidecar says
  EXPECT_EQ(std::string(m->name, m->nameLength), "m");
  EXPECT_EQ(m->number, 3);
  // Values: missing values by their codes.
  EXPECT_EQ(ds->numValue(1, 0), 1.5);
  EXPECT_EQ(vorn::missingCode(ds->numValue(1, 2)), '.');
  EXPECT_EQ(vorn::missingCode(ds->numValue(3, 0)), 'A');
  EXPECT_EQ(vorn::missingCode(ds->numValue(3, 1)), '_');
  uint64_t bits;
  const double dot = ds->numValue(3, 2);
  std::memcpy(&bits, &dot, 8);
  EXPECT_EQ(bits, 0xFFFFD10000000000ull);
  EXPECT_EQ(ds->charValue(4, 2), "1e3");
}

TEST_F(ParseTest, MalformedDataSetsAreRefused) {
  const struct {
    const char* csv;
    const char* meta;
  } kCases[] = {
      {"a,b\n1,2,3\n", nullptr},        // more cells than names
      {"a,A\n1,2\n", nullptr},          // a name twice
      {"a\n1\n", "{\"variables\": {\"zz\": {}}}"},  // sidecar names no variable
      {"a\n1\n", "{\"variables\": {\"a\": {\"type\": \"numeric\"}}"},  // not JSON
      {"a\nx\n", "{\"variables\": {\"a\": {\"type\": \"numeric\"}}}"},   // text in a numeric column
  };
  int k = 0;
  for (const auto& c : kCases) {
    const std::string member = "bad" + std::to_string(k++);
    writeFile(member + ".csv", c.csv);
    if (c.meta) writeFile(member + ".meta.json", c.meta);
    std::string why;
    EXPECT_EQ(vorn::dataLibrary().openInput("WORK", member, why), nullptr) << member;
    EXPECT_FALSE(why.empty());
  }
}

TEST_F(ParseTest, VariablesAreFoundByNameIgnoringCase) {
  writeCsv("v", "Alpha,beta", "1,2");
  ASSERT_EQ(parse("DURAFIT data=v;"), 0);
  const struct {
    const char* name;
    int32_t number;
  } kCases[] = {{"alpha", 1}, {"ALPHA", 1}, {"Beta", 2}, {"gamma", 0}, {"alph", 0}};
  for (const auto& c : kCases) {
    int32_t n = -1;
    EXPECT_EQ(hostDsFindVar(state_.dataSet, c.name, static_cast<int32_t>(std::strlen(c.name)), &n, 0), c.number);
    EXPECT_EQ(n, c.number) << c.name;
  }
  const HostVarInfo* info = nullptr;
  EXPECT_EQ(hostVarInfo(state_.dataSet, 2, &info), 0);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(std::string(info->name, info->nameLength), "beta");
  EXPECT_NE(hostVarInfo(state_.dataSet, 3, &info), 0);
  EXPECT_EQ(info, nullptr);
}

TEST_F(ParseTest, DefaultDataSetsAreTheLastInputAndGeneratedOutputs) {
  writeCsv("a", "y", "1");
  writeCsv("b", "y", "2");
  writeFile("DATA1.csv", "z\n1\n");  // taken: the first generated name is DATA2
  // No data set read yet: slot 3 stays absent and the procedure reports it.
  ASSERT_EQ(parse("DURAFIT;"), 0);
  EXPECT_EQ(stmtSlot(node(0), 3), nullptr);
  EXPECT_EQ(state_.dataSet, nullptr);
  ASSERT_EQ(parse("DURAFIT data=b; output; output out=mine;"), 0);
  EXPECT_NE(dump().find("slot 1: data set WORK.DATA2\n"), std::string::npos) << dump();
  EXPECT_NE(dump().find("slot 1: data set WORK.mine\n"), std::string::npos);
  // The next step without DATA= reads b, the data set read last.
  ASSERT_EQ(parse("DURAFIT; output;"), 0);
  EXPECT_NE(dump().find("slot 3: data set WORK.b\n"), std::string::npos) << dump();
  EXPECT_NE(dump().find("slot 1: data set WORK.DATA3\n"), std::string::npos);
  EXPECT_EQ(state_.dataSet, stmtSlot(node(0), 3)->v.handle);
}

TEST_F(ParseTest, LibrariesAndQuotedPathsName) {
  std::filesystem::create_directories(work_ / "lib");
  writeFile("lib/t.csv", "q\n1\n");
  writeFile("lib/u.csv", "q\n1\n");
  std::string why;
  ASSERT_TRUE(vorn::dataLibrary().assign("mylib", (work_ / "lib").string(), why)) << why;
  ASSERT_EQ(parse("DURAFIT data=mylib.t;"), 0) << messageTexts()[0];
  EXPECT_NE(dump().find("slot 3: data set MYLIB.t\n"), std::string::npos);
  const std::string path = (work_ / "lib" / "u").string();
  ASSERT_EQ(parse("DURAFIT data='" + path + "';"), 0);
  EXPECT_NE(dump().find("slot 3: data set " + path + ".csv\n"), std::string::npos) << dump();
  EXPECT_EQ(parse("DURAFIT data=nolib.t;"), 2000);
}

TEST_F(ParseTest, DataSetOptionsAreReadPastWithAWarning) {
  writeCsv("a", "y,x", "1,2");
  ASSERT_EQ(parse("DURAFIT data=a(label='y > 1' compress=(yes)) covout;"), 0);
  EXPECT_EQ(messageNumbers(), std::vector<int>{106});
  EXPECT_EQ(step()["messages"][0]["args"][1], 16);  // where the options start
  EXPECT_NE(dump().find("slot 3: data set WORK.a\n"), std::string::npos);
  EXPECT_TRUE(stmtFlag(node(0), 7));
}

// Options that select rows or variables of an input are errors, one per
// option, at the option's place; on an output they are read past.
TEST_F(ParseTest, DataSetOptionsThatSelectInputDataAreErrors) {
  writeCsv("a", "y,x", "1,2");
  EXPECT_EQ(parse("DURAFIT data=a(where=(y > 1) keep=y) covout;"), 2000);
  EXPECT_EQ(messageNumbers(), (std::vector<int>{175, 175}));
  EXPECT_EQ(step()["messages"][0]["args"], nlohmann::json({1, 16, "WHERE"}));
  EXPECT_EQ(step()["messages"][1]["args"], nlohmann::json({1, 30, "KEEP"}));
  for (const char* option : {"firstobs=2", "obs=1", "drop=x", "rename=(x=z)"}) {
    EXPECT_EQ(parse(std::string("DURAFIT data=a(") + option + ");"), 2000) << option;
    EXPECT_EQ(messageNumbers().back(), 175) << option;
  }
  EXPECT_EQ(parse("DURAFIT data=a outest=o(keep=y);"), 0);
  EXPECT_EQ(messageNumbers().back(), 106);
}
