// The OUTEST= data set through vorn: its variables and type, the PARMS row
// equal to the printed estimates bit for bit, the COV rows against
// statsmodels' covariance of the default M fit (data/make_diag_expected.py),
// aliased and long-named columns, BY groups, and reading it back as INEST=
// and DATA=.
#include <cctype>
#include <cstring>

#include "diag_fixture.h"

namespace {

using namespace diagtest;

class OutestRun : public DiagRun {
 protected:
  std::vector<std::vector<std::string>> est() const { return readCsv(work_ / "est.csv"); }
  nlohmann::json meta() const {
    std::ifstream in(work_ / "est.meta.json");
    return nlohmann::json::parse(in);
  }
  static int at(const std::vector<std::string>& header, const std::string& name) {
    for (size_t i = 0; i < header.size(); ++i)
      if (header[i] == name) return static_cast<int>(i);
    return -1;
  }
};

TEST_F(OutestRun, ParmsAndCovRowsOfTheFit) {
  ASSERT_EQ(run("proc durafit data=sl outest=est covout; " + kModel + "; run;"), 0) << log_;
  const auto rows = est();
  ASSERT_EQ(rows.size(), 6u);
  const std::vector<std::string> names = {"_MODEL_", "_NAME_",  "_TYPE_",    "_METHOD_", "_STATUS_", "stackloss",
                                          "Intercept", "airflow", "watertemp", "acidconc", "_SCALE_"};
  EXPECT_EQ(rows[0], names);
  const nlohmann::json m = meta();
  EXPECT_EQ(m["type"], "EST");
  for (const std::string& n : names)
    EXPECT_EQ(m["variables"][n]["type"], n.front() == '_' && n != "_SCALE_" ? "character" : "numeric") << n;
  EXPECT_EQ(m["variables"]["_NAME_"]["length"], 32);
  EXPECT_EQ(m["variables"]["_METHOD_"]["length"], 14);

  const nlohmann::json pe = object("ParameterEstimates");
  const auto& parms = rows[1];
  EXPECT_EQ(parms[1], "stackloss");
  EXPECT_EQ(parms[2], "PARMS");
  EXPECT_EQ(parms[3], "M Estimation");
  EXPECT_EQ(parms[4], "Converged");
  EXPECT_EQ(number(parms[5]), -1.0);
  for (int j = 0; j < 4; ++j)
    EXPECT_EQ(number(parms[6 + j]), pe["rows"][j][2].get<double>()) << "bit for bit: " << names[6 + j];
  EXPECT_EQ(number(parms[10]), pe["rows"][4][2].get<double>());

  // The covariance to 1e-5 of sqrt(Cii Cjj): our fit agrees with the peer's
  // to about 1e-8, and the covariance is a product of a few such terms.
  for (int i = 0; i < 4; ++i) {
    const auto& cov = rows[2 + i];
    EXPECT_EQ(cov[1], names[6 + i]);
    EXPECT_EQ(cov[2], "COV");
    EXPECT_EQ(number(cov[5]), pe["rows"][i][2].get<double>());
    for (int j = 0; j < 4; ++j)
      EXPECT_NEAR(number(cov[6 + j]), kCov[i][j], 1e-5 * std::sqrt(kCov[i][i] * kCov[j][j])) << i << "," << j;
    EXPECT_NEAR(std::sqrt(number(cov[6 + i])), pe["rows"][i][3].get<double>(), 1e-12 * std::sqrt(kCov[i][i]));
    EXPECT_EQ(number(cov[10]), number(parms[10]));
  }
  const nlohmann::json& ds = lastStep()["datasets"][0];
  EXPECT_EQ(ds["name"], "WORK.est");
  EXPECT_EQ(ds["obs"], 5);
  EXPECT_TRUE(ds["written"].get<bool>());
}

TEST_F(OutestRun, MethodNameWithoutModelInfoAndNoCovRowsWithoutCovout) {
  ASSERT_EQ(run("proc durafit data=sl outest=est; " + kModel + " / nomodelinfo; run;"), 0) << log_;
  const auto rows = est();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1][3], "M Estimation");
}

TEST_F(OutestRun, AliasedRegressorHasZeroAndItsCovRow) {
  writeFile("al.csv", withColumns(csv_, "twice", [this](int r) {
    std::stringstream in(csv_);
    std::string line;
    for (int i = 0; i <= r + 1; ++i) std::getline(in, line);
    return std::to_string(2 * std::stoi(line.substr(0, line.find(','))));
  }));
  ASSERT_EQ(run("proc durafit data=al outest=est covout; " + kModel + " twice; run;"), 0) << log_;
  const auto rows = est();
  ASSERT_EQ(rows.size(), 7u);
  const int twice = at(rows[0], "twice");
  ASSERT_GE(twice, 0);
  EXPECT_EQ(number(rows[1][twice]), 0.0);
  EXPECT_EQ(rows[6][1], "twice");
  EXPECT_EQ(number(rows[6][5]), 0.0);
}

TEST_F(OutestRun, EveryByGroupAddsItsRows) {
  writeFile("g.csv", withColumns(csv_, "g", [](int r) { return std::string(r < 10 ? "1" : "2"); }));
  ASSERT_EQ(run("proc durafit data=g outest=est covout; " + kModel + "; by g; run;"), 0) << log_;
  const auto rows = est();
  ASSERT_EQ(rows.size(), 11u);
  const int g = at(rows[0], "g");
  ASSERT_EQ(g, static_cast<int>(rows[0].size()) - 1) << "BY variables come last";
  for (size_t r = 1; r < rows.size(); ++r) {
    EXPECT_EQ(rows[r][2], (r - 1) % 5 == 0 ? "PARMS" : "COV") << r;
    EXPECT_EQ(rows[r][g], r <= 5 ? "1" : "2") << r;
  }
  EXPECT_NE(rows[1][6], rows[6][6]) << "each group its own estimates";
}

// The crossing of two long names: the model already keeps design-column
// names to 32 characters, so the cut name is the column's own and its
// variable holds the estimate; its COV row carries that name.
TEST_F(OutestRun, LongCrossedColumnKeepsItsCutName) {
  std::string csv = csv_;
  csv.replace(0, csv.find(','), "airflowairflowairflow");
  csv.replace(csv.find("watertemp"), 9, "watertempwatertemp");
  writeFile("long.csv", csv);
  ASSERT_EQ(run("proc durafit data=long outest=est covout; model stackloss = airflowairflowairflow "
                "watertempwatertemp airflowairflowairflow*watertempwatertemp; run;"),
            0)
      << log_;
  const auto rows = est();
  const std::string cut = std::string("airflowairflowairflowwatertempwatertemp").substr(0, 32);
  const int col = at(rows[0], cut);
  ASSERT_GE(col, 0);
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(number(rows[1][col]), object("ParameterEstimates")["rows"][3][2].get<double>());
  EXPECT_EQ(rows[5][1], cut);
}

// Under VALIDVARNAME=V6 a design column's name is at most 8 letters, digits
// and underscores, and the second level's cut name gets its count within
// those 8: the parameter rows and the OUTEST= variables carry them.
TEST_F(OutestRun, V6NamesOfLongClassLevels) {
  writeFile("v6.csv",
            "longclassvariablename,y,x\nlev one,1,1\nlev two,2,3\nlev one,1.5,2\nlev two,3,5\n"
            "lev one,2,4\nlev two,4.1,6\nlev one,2.4,5\nlev two,5,8\n");
  ASSERT_EQ(run("options validvarname=v6;\nproc durafit data=v6 outest=est; class longclassvariablename; "
                "model y = longclassvariablename x; run;"),
            0)
      << log_;
  const std::vector<std::string> columns = {"Intercept", "longclle", "longcll2", "x"};
  std::vector<std::string> parms;
  const nlohmann::json info = object("ParmInfo");
  for (const auto& r : info["rows"]) parms.push_back(r[0]);
  EXPECT_EQ(parms, columns);
  const auto rows = est();
  ASSERT_EQ(rows.size(), 2u);
  for (const char* name : {"longclle", "longcll2", "x"}) EXPECT_GE(at(rows[0], name), 0) << name;
  for (const std::string& v : rows[0]) {
    if (v == "Intercept") continue;
    EXPECT_LE(v.size(), 8u) << v;
    for (char ch : v) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(ch)) || ch == '_') << v;
  }
}

TEST_F(OutestRun, ReadBackAsStartingEstimatesAndAsData) {
  ASSERT_EQ(run("proc durafit data=sl outest=est covout; " + kModel + "; run;"
                "proc durafit data=sl inest=est; " + kModel + "; run;"
                "proc durafit; model stackloss = airflow; run;"),
            0)
      << log_;
  ASSERT_EQ(doc_["steps"].size(), 3u);
  for (const auto& m : stepAt(1)["messages"]) EXPECT_NE(m["number"], 26) << "every parameter found";
  EXPECT_EQ(stepAt(1)["returnCode"], 0);
  // Without DATA= the next step reads the data set just written.
  bool found = false;
  for (const auto& o : stepAt(2)["objects"])
    if (o["name"] == "NObs") found = true;
  EXPECT_TRUE(found);
  EXPECT_EQ(stepAt(2)["returnCode"], 0) << log_;
}

TEST_F(OutestRun, FailedWriteIsReportedOnceAndMakesTheRunFail) {
  EXPECT_EQ(run("proc durafit data=sl outest=est covout; " + kModel + "; run;", "--fail-ds-write 2"), 1);
  int errors = 0;
  for (const auto& m : lastMessages()) errors += m == std::make_pair(0, 122);
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(est().size(), 5u) << "the other rows are written";
  EXPECT_FALSE(lastStep()["datasets"][0]["written"].get<bool>());
}

}  // namespace
