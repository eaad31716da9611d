// The run preparation, the observation and crossproducts passes and the
// shared tables through vorn: the tables of a default run, the quartile
// position rule, the store path and the utility-store switch, BY groups with
// WEIGHT and CLASS variables, the messages of the passes, and the OUTPUT
// data set definitions. Expected summary statistics: data/make_summary_expected.py.
#include <cmath>
#include <fstream>
#include <sstream>

#include "e2e_fixture.h"

namespace {

// Each test writes small CSV files, runs a durafit program on them through the fixture and then
// reads the step's objects, messages, return codes and data set definitions from the result.
// PrepRun adds the lookups that the tests share, and the parameterized suites derive from it to
// run one test body over a table of cases. Expected statistics are found by case name, so a name
// in a case table must also exist in the included expected data. The lookups see the latest run,
// so a test that compares two runs keeps a copy of the first result.
struct SummaryRow {
  const char* name;
  std::vector<double> values;  // Q1, Median, Q3, Mean, StdDev, Mad
};
struct SummaryCase {
  const char* name;
  std::vector<SummaryRow> rows;
};
// The included text supplies the braced initializers, so its field order has to match SummaryCase
// and SummaryRow.
const SummaryCase kSummaries[] = {
#include "data/summary_expected.inc"
};

// The reference points into the static table and stays valid for the whole program. An unknown
// name throws, which fails the test instead of comparing against nothing.
const SummaryCase& summaryCase(const std::string& name) {
  for (const SummaryCase& c : kSummaries)
    if (name == c.name) return c;
  throw std::runtime_error("no expected case " + name);
}

std::string stacklossCsv() { return readData("stackloss.csv"); }

// std::to_string writes six decimals, so inputs must be exact at that precision for the expected
// statistics to apply; the quarter steps used below are.
std::string column(const std::vector<double>& ys) {
  std::string csv = "y\n";
  for (double y : ys) csv += std::to_string(y) + "\n";
  return csv;
}

class PrepRun : public VornRun {
 protected:
  // Published objects of step i other than titles, by name.
  std::vector<std::string> objectNames(size_t i = 0) const {
    std::vector<std::string> out;
    // The order of the step is kept, which lets callers check which table follows which.
    for (const auto& o : stepAt(i)["objects"])
      if (o["kind"] != "title") out.push_back(o["name"]);
    return out;
  }
  // Gives a copy of the first object with this name; in a BY run that is the earliest group that
  // produced one. A missing name records a failure but does not stop the caller.
  nlohmann::json object(const std::string& name, size_t i = 0) const {
    auto all = objects(name, i);
    EXPECT_FALSE(all.empty()) << name;
    return all.empty() ? nlohmann::json::object() : all.front();
  }
  bool hasMessage(int catalog, int number, size_t i = 0) const {
    for (const auto& m : messages(i))
      if (m.first == catalog && m.second == number) return true;
    return false;
  }
  static std::vector<std::string> columnNames(const nlohmann::json& table) {
    std::vector<std::string> out;
    for (const auto& c : table["columns"]) out.push_back(c["name"]);
    return out;
  }
  // Sums of a few dozen values: some ulps of the largest, so 1e-12 relative.
  static void expectSummary(const nlohmann::json& table, const SummaryCase& expected) {
    // A fatal assertion leaves only this helper, not the calling test; it keeps the loop from
    // indexing rows that are not there.
    ASSERT_EQ(table["rows"].size(), expected.rows.size());
    for (size_t r = 0; r < expected.rows.size(); ++r) {
      const auto& row = table["rows"][r];
      EXPECT_EQ(row[0], expected.rows[r].name);
      // Column 0 of the table holds the variable name, so values[k] belongs to column k + 1. Every
      // expected row must carry six values.
      for (size_t k = 0; k < 6; ++k) {
        const double want = expected.rows[r].values[k];
        // The floor of 1 makes the tolerance absolute for small values, so an expected 0 still has
        // some room; an expected 60 allows 6e-11.
        EXPECT_NEAR(row[k + 1].get<double>(), want, 1e-12 * std::fmax(1.0, std::fabs(want)))
            << expected.rows[r].name << " column " << k + 1;
      }
    }
  }
};

TEST_F(PrepRun, DefaultRunShowsTheSharedTablesInOrder) {
  writeFile("sl.csv", stacklossCsv());
  run("proc durafit data=sl; model stackloss = airflow watertemp acidconc; run;");
  const std::vector<std::string> all = objectNames();
  // Fatal because the slice below would run past the end of a shorter list. Only the first four
  // names are compared, so tables that follow them do not matter here.
  ASSERT_GE(all.size(), 4u);
  const std::vector<std::string> first(all.begin(), all.begin() + 4);
  EXPECT_EQ(first, (std::vector<std::string>{"ModelInfo", "NObs", "ParmInfo", "SummaryStatistics"}));

  const auto info = object("ModelInfo");
  EXPECT_EQ(info["template"], "Vorn.Durafit.ModelInfo");
  std::vector<std::string> labels;
  for (const auto& e : info["entries"]) labels.push_back(e["label"]);
  EXPECT_EQ(labels, (std::vector<std::string>{"Data Set", "Dependent Variable", "Number of Independent Variables",
                                              "Number of Observations", "Method"}));
  // The intercept is not counted: three regressors here, while ParmInfo below lists four
  // parameters.
  EXPECT_EQ(info["entries"][2]["value"], 3);
  EXPECT_EQ(info["entries"][3]["value"], 21);

  const auto nobs = object("NObs");
  EXPECT_EQ(nobs["template"], "Vorn.Durafit.NObs");
  EXPECT_EQ(columnNames(nobs),
            (std::vector<std::string>{"Label", "N", "NObsRead", "NObsUsed", "SumFreqsRead", "SumFreqsUsed"}));
  // Without WEIGHT and without rejected records there are just two rows, observations read and
  // then used. Column 0 is the label and column 1 the count.
  ASSERT_EQ(nobs["rows"].size(), 2u);
  EXPECT_EQ(nobs["rows"][0][1], 21.0);

  const auto parms = object("ParmInfo");
  EXPECT_EQ(parms["template"], "Vorn.Durafit.ParmInfo");
  std::vector<std::string> names;
  for (const auto& r : parms["rows"]) names.push_back(r[0]);
  EXPECT_EQ(names, (std::vector<std::string>{"Intercept", "airflow", "watertemp", "acidconc"}));

  const auto summary = object("SummaryStatistics");
  EXPECT_EQ(summary["template"], "vorn.Durafit.SummaryStatistics");
  EXPECT_EQ(columnNames(summary),
            (std::vector<std::string>{"Variables", "Q1", "Median", "Q3", "Mean", "StdDev", "Mad"}));
  expectSummary(summary, summaryCase("stackloss"));
}

// The name serves twice, as the key of the expected statistics and as the source of the test name.
struct QuartileCase {
  const char* name;
  std::vector<double> ys;
};
// GoogleTest finds this overload through the namespace of the type and prints the case name
// instead of the raw bytes of the parameter.
void PrintTo(const QuartileCase& c, std::ostream* os) { *os << c.name; }
// Odd and even counts, with two of the samples out of order so that the result depends on ordering
// the values first.
const QuartileCase kQuartiles[] = {
    {"one to five", {1, 2, 3, 4, 5}}, {"one to eight", {8, 3, 1, 6, 2, 7, 5, 4}}, {"two values", {7, 2}}};

class PrepQuartileRun : public PrepRun, public ::testing::WithParamInterface<QuartileCase> {};

TEST_P(PrepQuartileRun, QuartilesFollowThePositionRule) {
  const QuartileCase& c = GetParam();
  writeFile("q.csv", column(c.ys));
  // The empty regressor list leaves y as the only variable the model names.
  run("proc durafit data=q; model y = ; run;");
  expectSummary(object("SummaryStatistics"), summaryCase(c.name));
}

// GoogleTest allows no spaces in a parameter name, so the readable case names go through caseName.
INSTANTIATE_TEST_SUITE_P(Data, PrepQuartileRun, ::testing::ValuesIn(kQuartiles),
                         [](const ::testing::TestParamInfo<QuartileCase>& i) { return caseName(i.param.name); });

// The store path (every failable request of the step's pools refused) and
// the utility-store switch give the tables of the memory path, for n below,
// equal to and above the 128 records of a block (two 16-byte slots a record).
TEST_F(PrepRun, StorePathsGiveTheTablesOfTheMemoryPath) {
  // 300 records fill two blocks and 44 records of a third.
  for (int n : {5, 128, 300}) {
    SCOPED_TRACE(n);
    std::vector<double> ys;
    // Scrambled values without ties: i = 5 gives 185 % 101 + 0.25 * 2 = 84.5. The pair of
    // remainders repeats only after 303 steps, so all 300 values differ.
    for (int i = 0; i < n; ++i) ys.push_back((i * 37) % 101 + 0.25 * (i % 3));
    writeFile("s.csv", column(ys));
    const char* program = "proc durafit data=s; model y = ; run;";
    run(program);
    // Copied before the next run replaces the result. The comparisons below are exact, without a
    // tolerance, so each path has to produce the very same doubles.
    const auto memory = object("SummaryStatistics")["rows"];
    run(program, "--fail-work-alloc-min 1");
    EXPECT_EQ(object("SummaryStatistics")["rows"], memory);
    // The %let has to come before the step so that the switch is set when the step runs.
    run(std::string("%let _DURAFUTIL=ON;\n") + program);
    EXPECT_EQ(object("SummaryStatistics")["rows"], memory);
  }
}

TEST_F(PrepRun, ByGroupsWithWeightAndClassCountPerGroup) {
  writeFile("bw.csv",
            "g,c,w,x,y\n1,a,1,1,2\n1,b,2,2,3\n1,a,0.5,3,\n1,b,1,4,6\n1,a,1,5,4\n1,b,1,7,8\n"
            "2,a,3,1,1\n2,b,1,2,5\n2,a,1,5,2\n2,b,2,6,7\n");
  run("proc durafit data=bw method=lts; by g; class c; weight w; model y = x c; run;");
  // One NObs table per BY group. In group 1 the third record has no y, so 5 of 6 are used and its
  // weight 0.5 stays out of the sum: 1 + 2 + 1 + 1 + 1 = 6. Group 2 uses all four records, 3 + 1 +
  // 1 + 2 = 7.
  const auto tables = objects("NObs");
  ASSERT_EQ(tables.size(), 2u);
  // read, used, sum of weights, rejected
  const std::vector<std::vector<double>> expected = {{6, 5, 6, 1}, {4, 4, 7}};
  for (size_t g = 0; g < 2; ++g) {
    SCOPED_TRACE(g);
    const auto& rows = tables[g]["rows"];
    // The row for rejected records exists only in a group that has some, so the groups have 4 and
    // 3 rows. The last column name differs for the same reason.
    ASSERT_EQ(rows.size(), expected[g].size());
    for (size_t r = 0; r < rows.size(); ++r) EXPECT_EQ(rows[r][1].get<double>(), expected[g][r]);
  }
  EXPECT_EQ(columnNames(tables[0]).back(), "NMiss");
  EXPECT_EQ(columnNames(tables[1]).back(), "SumWgts");
  const auto names = objectNames();
  // Finds the first group's table; ClassLevels must come directly after it.
  const auto nobs = std::find(names.begin(), names.end(), "NObs");
  ASSERT_NE(nobs, names.end());
  EXPECT_EQ(*(nobs + 1), "ClassLevels");
  const auto levels = object("ClassLevels");
  // The row holds the variable, its number of levels and the levels joined by a blank.
  EXPECT_EQ(levels["rows"][0], (nlohmann::json{"c", 2, "a b"}));
}

// With present false the case asserts that the message is absent.
struct PassCase {
  const char* name;
  const char* csv;
  const char* program;
  std::pair<int, int> message;
  bool present;
};
void PrintTo(const PassCase& c, std::ostream* os) { *os << c.name; }
// The first two cases share their data, so only the LEVERAGE option decides whether the message
// appears. In the last one the intercept, a and b give rank 3 with 3 observations, so no degrees
// of freedom remain.
const PassCase kPassCases[] = {
    {"identical regressors with LEVERAGE", "y,a,b\n1,1,1\n2,2,2\n4,3,3\n3,4,4\n5,5,5\n",
     "proc durafit data=d method=lts; model y = a b / leverage; run;", {724, 241}, true},
    {"identical regressors aliased silently", "y,a,b\n1,1,1\n2,2,2\n4,3,3\n3,4,4\n5,5,5\n",
     "proc durafit data=d method=lts; model y = a b; run;", {724, 241}, false},
    {"response identically 0", "y,a\n0,1\n0,2\n0,3\n0,4\n", "proc durafit data=d method=lts; model y = a; run;",
     {724, 258}, true},
    {"rank not below n", "y,a,b\n1,1,5\n2,3,1\n3,2,2\n", "proc durafit data=d method=lts; model y = a b; run;",
     {724, 37}, true},
};

class PrepMessageRun : public PrepRun, public ::testing::WithParamInterface<PassCase> {};

TEST_P(PrepMessageRun, MessagesOfThePasses) {
  const PassCase& c = GetParam();
  writeFile("d.csv", c.csv);
  run(c.program);
  EXPECT_EQ(hasMessage(c.message.first, c.message.second), c.present);
}

INSTANTIATE_TEST_SUITE_P(Data, PrepMessageRun, ::testing::ValuesIn(kPassCases),
                         [](const ::testing::TestParamInfo<PassCase>& i) { return caseName(i.param.name); });

// Both records of group 1 lack y. The group is passed over and group 2 is still fitted, yet the
// step keeps return code 1012.
TEST_F(PrepRun, AGroupWithoutUsableObservationsIsSkipped) {
  writeFile("g.csv", "g,y,x\n1,,1\n1,,2\n2,1,1\n2,2,2\n2,4,3\n");
  run("proc durafit data=g method=lts; by g; model y = x; run;");
  EXPECT_TRUE(hasMessage(724, 31));
  EXPECT_EQ(objects("ModelInfo").size(), 1u);  // the second group only
  // Three records read identifies group 2, since group 1 has two.
  EXPECT_EQ(object("NObs")["rows"][0][1], 3.0);
  EXPECT_EQ(stepAt(0)["returnCode"], 1012);
}

// With no BY group to move on to, the step aborts, under a different message from the one for a
// skipped group.
TEST_F(PrepRun, AnAllMissingRegressorEndsTheStep) {
  writeFile("m.csv", "y,x\n1,\n2,\n3,\n");
  run("proc durafit data=m; model y = x; run;");
  EXPECT_TRUE(hasMessage(724, 28));
  EXPECT_EQ(stepAt(0)["abortCode"], 1012);
}

// Without CLASS variables the model data setup only looks for a record with
// every regressor present: regressors that each have values but never in
// one record leave nothing to fit, in the whole data set or in a BY group,
// and a complete record late in the data is found.
TEST_F(PrepRun, RegressorsMustBePresentTogether) {
  const struct {
    const char* name;
    const char* csv;
    const char* program;
    std::pair<int, int> message;  // {0, 0}: none
    int used;                     // NObsUsed of the last group's fit, -1 for none
    int returnCode;
  } kCases[] = {
      {"never together", "y,a,b\n1,1,\n2,,2\n3,3,\n4,,4\n", "proc durafit data=d; model y = a b; run;", {724, 28},
       -1, 1012},
      {"complete records last", "y,a,b\n1,1,\n2,,2\n3,3,3\n4,4,1\n5,2,5\n6,5,2\n7,1,4\n",
       "proc durafit data=d; model y = a b; run;", {0, 0}, 5, 0},
      {"one group never together", "g,y,a,b\n1,1,1,\n1,2,,2\n2,1,1,1\n2,2,2,3\n2,4,3,1\n2,5,4,4\n2,3,5,2\n",
       "proc durafit data=d; by g; model y = a b; run;", {724, 31}, 5, 1012},
  };
  // In the second case the first two records each lack a regressor and the other five are
  // complete, hence 5 used. In the third, group 1 has no complete record and is skipped, while
  // group 2 uses all 5 and the return code is still 1012.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    writeFile("d.csv", c.csv);
    run(c.program);
    if (c.message.first != 0) {
      EXPECT_TRUE(hasMessage(c.message.first, c.message.second)) << log_;
    } else {
      // Neither the message for the whole data set nor the one for a group may appear.
      EXPECT_FALSE(hasMessage(724, 28) || hasMessage(724, 31)) << log_;
    }
    EXPECT_EQ(stepAt(0)["returnCode"], c.returnCode);
    const auto nobs = objects("NObs");
    // When nothing can be fitted there must be no NObs table at all, so the checks on its rows are
    // left out.
    if (c.used < 0) {
      EXPECT_TRUE(nobs.empty());
      continue;
    }
    ASSERT_FALSE(nobs.empty()) << log_;
    // A skipped group leaves no table, so even the BY case has exactly one. Row 1 is the used
    // count.
    EXPECT_EQ(nobs.size(), 1u);
    EXPECT_EQ(nobs.back()["rows"][1][1], c.used);
  }
}

TEST_F(PrepRun, OutputStatementsDefineTheirDataSets) {
  writeFile("d.csv", "y,x\n1,1\n2,2\n4,3\n3,4\n5,6\n");
  run("proc durafit data=d method=lts; output out=early p=p0; model y = x;\n"
      "output out=o1 p=pred r=x robdist=rd stdp=se; output out=o2 r=res; run;");
  // Three OUTPUT statements give two data sets: the one placed before MODEL defines none.
  const auto& sets = stepAt(0)["datasets"];
  ASSERT_EQ(sets.size(), 2u);
  std::vector<std::vector<std::string>> vars;
  for (const auto& s : sets) {
    vars.emplace_back();
    for (const auto& v : s["variables"]) vars.back().push_back(v["name"]);
  }
  // Of the four requests for o1 only p=pred adds a variable after the input variables; the other
  // three are dropped, each with its own message checked below.
  EXPECT_EQ(vars[0], (std::vector<std::string>{"y", "x", "pred"}));
  EXPECT_EQ(vars[1], (std::vector<std::string>{"y", "x", "res"}));
  EXPECT_EQ(sets[0]["variables"][2]["label"], "Predicted Value");
  EXPECT_TRUE(hasMessage(0, 190));    // r=x: x is an input variable
  EXPECT_TRUE(hasMessage(724, 304));  // ROBDIST= without leverage analysis
  EXPECT_TRUE(hasMessage(724, 226));  // STDP= under LTS
}

}  // namespace
