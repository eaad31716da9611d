// Leverage analysis through vorn with one regressor (the exact univariate
// MCD), aliased regressors and their dependence equations, and the option
// checks of the coverage and cutoffs. Expected values of the stack-loss and
// HBK fits come from robustbase's raw MCD (data/make_mcd_expected.R); the
// small fixtures are worked by hand.
#include <cmath>
#include <fstream>
#include <sstream>

#include "mcd_fixture.h"

namespace {

#include "data/mcd_expected.inc"

// robustbase and we sum in different orders; 1e-12 relative leaves room for
// that and nothing else.
constexpr double kRel = 1e-12;

void near(double got, double want, const std::string& what) {
  EXPECT_NEAR(got, want, kRel * std::fabs(want) + 1e-300) << what;
}

TEST_F(McdRun, StacklossAirflowGroupAgainstTheRawMcd) {
  runStackloss("model stackloss = airflow / leverage(mcdinfo);");
  const std::vector<double> want = {1, 0, 21, 0, 16, kAirKept975[0], 1.0 - 16.0 / 21.0};
  ASSERT_EQ(profile().size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) near(profile()[i], want[i], "profile entry " + std::to_string(i));
  near(center(), kAirCenterCov[0], "center");
  near(cov(0, 0), kAirCenterCov[1], "McdCov");
  EXPECT_EQ((*object("McdCorr"))["values"][0][0].get<double>(), 1.0);
  EXPECT_EQ((*object("MCDProfile"))["group"], nlohmann::json::array({"MCDInfo"}));
  // The dependence note first, then the bound warning (obs 1 and 2 lie
  // beyond the 0.995 quantile).
  const std::vector<int> n = numbers();
  const auto at101 = std::find(n.begin(), n.end(), 101), at196 = std::find(n.begin(), n.end(), 196);
  ASSERT_NE(at101, n.end());
  ASSERT_NE(at196, n.end());
  EXPECT_LT(at101, at196);
}

TEST_F(McdRun, HbkFirstRegressor) {
  writeFile("hbk.csv", readData("hbk.csv"));
  run("proc durafit data=hbk; model Y = X1 / leverage(mcdinfo); run;");
  ASSERT_EQ(profile().size(), 7u);
  EXPECT_EQ(profile()[4], 56);
  EXPECT_EQ(profile()[5], 75 - static_cast<double>(kHbkFlagged.size()));
  near(center(), kHbkCenterCov[0], "center");
  near(cov(0, 0), kHbkCenterCov[1], "McdCov");
  EXPECT_TRUE(has(196));
}

struct CoverCase {
  const char* options;
  int warning;      // 0: none of 221, 222, 239
  double h, kept;   // profile entries
};
void PrintTo(const CoverCase& c, std::ostream* os) { *os << c.options; }
std::vector<CoverCase> coverCases() {
  return {
      {"h=11", 0, 11, -1},
      {"h=17", 239, 16, kAirKept975[0]},
      {"cutoffalpha=0.1", 0, 16, kAirKept90[0]},
      {"cutoff=0.00005", 222, 16, kAirKept975[0]},
      {"cutoffalpha=0.000001", 221, 16, kAirKept975[0]},
      {"cutoff=0.00005 cutoffalpha=0.000001", 222, 16, kAirKept975[0]},
  };
}

class McdCoverRun : public McdRun, public ::testing::WithParamInterface<CoverCase> {};

// The coverage and leverage-cutoff options with one regressor.
TEST_P(McdCoverRun, CoverageAndLeverageCutoffOptions) {
  const CoverCase& c = GetParam();
  runStackloss(std::string("model stackloss = airflow / leverage(mcdinfo ") + c.options + ");");
  for (int w : {221, 222, 239}) EXPECT_EQ(has(w), w == c.warning) << w;
  ASSERT_EQ(profile().size(), 7u);
  EXPECT_EQ(profile()[4], c.h);
  if (c.kept >= 0) EXPECT_EQ(profile()[5], c.kept);
}

INSTANTIATE_TEST_SUITE_P(Options, McdCoverRun, ::testing::ValuesIn(coverCases()),
                         [](const ::testing::TestParamInfo<CoverCase>& i) { return caseName(i.param.options); });

// H=11 moves the center and covariance; H=17 is clamped to 16 with 724/239.
TEST_F(McdRun, CoverageH11AndTheClampOfH17) {
  runStackloss("model stackloss = airflow / leverage(mcdinfo h=11);");
  near(center(), kAirH11CenterCov[0], "H=11 center");
  near(cov(0, 0), kAirH11CenterCov[1], "H=11 McdCov");
  runStackloss("model stackloss = airflow / leverage(mcdinfo h=17);");
  EXPECT_EQ(args(239), nlohmann::json::array({11, 16}));
}

struct WindowCase {
  const char* name;
  const char* rows;  // x,y lines
  const char* options;
  double center;
};
void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }
const WindowCase kWindows[] = {
    {"two tied windows: the later one", "0,1\n1,3\n2,2\n", "", 1.5},
    {"three tied windows: the middle one", "0,1\n1,3\n2,2\n3,7\n4,4\n", "h=3", 2.0},
    {"a smaller later window discards the ties", "0,1\n1,3\n2,2\n3,7\n4,4\n4.5,6\n", "h=4", 3.375},
};

class McdWindowRun : public McdRun, public ::testing::WithParamInterface<WindowCase> {};

// Windows of the sorted values: ties and a zero robust variance.
TEST_P(McdWindowRun, WindowTiesAndZeroVariance) {
  const WindowCase& c = GetParam();
  writeFile("t.csv", std::string("x,y\n") + c.rows);
  run(std::string("proc durafit data=t; model y = x / leverage(mcdinfo ") + c.options + "); run;");
  ASSERT_NE(object("MCDCenter"), nullptr);
  EXPECT_DOUBLE_EQ(center(), c.center);
}

INSTANTIATE_TEST_SUITE_P(Windows, McdWindowRun, ::testing::ValuesIn(kWindows),
                         [](const ::testing::TestParamInfo<WindowCase>& i) { return caseName(i.param.name); });

// At least h equal values: no spread, one dropped direction, the two other
// values flagged by their orthogonal distance. The ordinary second BY group
// shows none of it.
TEST_F(McdRun, ZeroRobustVarianceAndAnOrdinaryBYGroup) {
  std::string rows = "g,x,y\n";
  const double xs[] = {5, 5, 5, 5, 5, 5, 5, 5, 1, 9};
  for (int i = 0; i < 10; ++i) rows += "1," + std::to_string(xs[i]) + "," + std::to_string(i % 3 + i) + "\n";
  for (int i = 0; i < 10; ++i) rows += "2," + std::to_string(i * 1.5) + "," + std::to_string(i % 4 + i) + "\n";
  writeFile("t.csv", rows);
  run("proc durafit data=t; by g; model y = x / leverage(mcdinfo opc); run;");
  const std::vector<double> want = {1, 1, 10, 2, 8, 8, 0.2};
  ASSERT_EQ(profile(0, 0).size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) near(profile(0, 0)[i], want[i], "profile entry " + std::to_string(i));
  EXPECT_EQ(center(), 5.0);
  EXPECT_EQ(cov(0, 0), 0.0);
  EXPECT_EQ((*object("McdCorr"))["values"][0][0].get<double>(), 0.0);
  const nlohmann::json* eq = object("MCDDependenceEquations");
  ASSERT_NE(eq, nullptr);
  EXPECT_TRUE((*eq)["equations"].empty());
  EXPECT_EQ(object("DependenceEquations"), nullptr);
  const nlohmann::json* dropped = object("DroppedComponents");
  ASSERT_NE(dropped, nullptr);
  EXPECT_EQ((*dropped)["template"], "Vorn.Durafit.DroppedComponent");
  EXPECT_EQ((*dropped)["columns"].back()["name"], "RobustDrop1");
  EXPECT_EQ((*dropped)["rows"][0].back().get<double>(), 1.0);
  // 80% of the observations on the value, 20% outside the coverage.
  const nlohmann::json* note = object("MCDDependenceEquationNote");
  ASSERT_NE(note, nullptr);
  EXPECT_EQ((*note)["text"].get<std::string>().rfind("80% ", 0), 0u) << (*note)["text"];
  EXPECT_NE((*note)["text"].get<std::string>().find(" 20% "), std::string::npos) << (*note)["text"];
  for (int n : {196, 437}) EXPECT_TRUE(has(n)) << n;
  // The second group: the profile, center and messages of its own.
  const std::vector<double> second = profile(0, 1);
  ASSERT_EQ(second.size(), 7u);
  EXPECT_EQ(second[1], 0);
  EXPECT_EQ(second[3], 0);
  EXPECT_EQ(object("MCDDependenceEquations", 0, 1), nullptr);
  EXPECT_EQ(object("DroppedComponents", 0, 1), nullptr);
  int notes101 = 0, w196 = 0;
  for (int n : numbers()) {
    notes101 += n == 101;
    w196 += n == 196;
  }
  EXPECT_EQ(notes101, 1);
  EXPECT_EQ(w196, 1);
}

struct Variant {
  const char* proc;
  const char* model;
  bool aliasedInFit;
};
void PrintTo(const Variant& v, std::ostream* os) { *os << "proc durafit" << v.proc << ", model /" << v.model; }
// The default M fit, without an intercept, and LTS (whose columns are not
// standardised).
const Variant kVariants[] = {{"", "", true}, {"", " noint", false}, {" method=lts", "", true}};

class McdAliasedRun : public McdRun, public ::testing::WithParamInterface<Variant> {};

// An aliased regressor: its equation in the units of the data, its center
// and covariance through the equation, and its DesignDrop column.
TEST_P(McdAliasedRun, AliasedRegressorEquation) {
  writeFile("tw.csv", stacklossWithTwice(false));
  const Variant& v = GetParam();
  run(std::string("proc durafit data=tw") + v.proc + "; model stackloss = airflow twice /" + v.model +
      " leverage(mcdinfo opc); run;");
  // Without the intercept the fit itself has no aliased column; the
  // leverage analysis sweeps the constant column with the regressors.
  EXPECT_EQ(has(241), v.aliasedInFit);
  const nlohmann::json* eq = object("DependenceEquations");
  ASSERT_NE(eq, nullptr);
  ASSERT_EQ((*eq)["equations"].size(), 1u);
  const auto& e = (*eq)["equations"][0];
  EXPECT_EQ(e["lhs"], "twice");
  EXPECT_NEAR(e["lhsCoef"].get<double>(), 3.0, 1e-9);
  ASSERT_EQ(e["terms"].size(), 1u);
  EXPECT_EQ(e["terms"][0]["name"], "airflow");
  EXPECT_NEAR(e["terms"][0]["coef"].get<double>(), 2.0, 1e-12);
  ASSERT_NE(object("MCDCenter"), nullptr);
  near(center(1), 2 * kAirCenterCov[0] + 3, "twice center");
  near(cov(1, 0), 2 * kAirCenterCov[1], "cov(twice, airflow)");
  near(cov(1, 1), 4 * kAirCenterCov[1], "var(twice)");
  const nlohmann::json* dropped = object("DroppedComponents");
  ASSERT_NE(dropped, nullptr);
  EXPECT_EQ((*dropped)["columns"].back()["name"], "DesignDrop0");
  EXPECT_EQ((*dropped)["rows"][0].back().get<double>(), 0.0);
  EXPECT_EQ((*dropped)["rows"][1].back().get<double>(), 1.0);
  EXPECT_TRUE(has(437));
  EXPECT_FALSE(has(101));
}

INSTANTIATE_TEST_SUITE_P(Fits, McdAliasedRun, ::testing::ValuesIn(kVariants),
                         [](const ::testing::TestParamInfo<Variant>& i) {
                           return caseName(std::string(i.param.proc) + i.param.model);
                         });

// A CLASS regressor: the center table labels its design columns by level.
TEST_F(McdRun, ClassRegressorLevels) {
  writeFile("c.csv", "c,y\na,1\na,3\nb,2\nb,7\na,4\nb,6\na,5\nb,9\n");
  run("proc durafit data=c; class c; model y = c / leverage(mcdinfo); run;");
  const nlohmann::json* t = object("MCDCenter");
  ASSERT_NE(t, nullptr);
  std::vector<std::string> names;
  for (const auto& col : (*t)["columns"]) names.push_back(col["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"ParameterName", "Parameter", "Level1", "Center"}));
  ASSERT_EQ((*t)["rows"].size(), 2u);
  EXPECT_EQ((*t)["rows"][0][1], "c");
  EXPECT_EQ((*t)["rows"][0][2], "a");
  EXPECT_EQ((*t)["rows"][1][2], "b");
  // c_a is 1 on four of eight rows; c_b = 1 - c_a.
  const double ca = center(0);
  EXPECT_NEAR(center(1), 1.0 - ca, 1e-12);
}

// No regressor: the failure path once, then no leverage analysis at all.
TEST_F(McdRun, InterceptOnlyTurnsLeverageOff) {
  writeFile("t.csv", "g,y\n1,1\n1,4\n1,2\n2,5\n2,3\n2,8\n");
  run("proc durafit data=t; by g; model y = / leverage(mcdinfo); run;");
  int failures = 0;
  for (int n : numbers()) failures += n == 102;
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(object("MCDInfo"), nullptr);
  EXPECT_EQ(object("MCDProfile"), nullptr);
}

struct ProjectionCase {
  const char* option;
  int warning;
};
void PrintTo(const ProjectionCase& c, std::ostream* os) { *os << c.option; }
const ProjectionCase kProjections[] = {{"pcutoff=0.001", 461}, {"palpha=0.9995", 462}, {"palpha=0", 462}, {"pcutoff=0.01", 0}};

class McdProjectionRun : public McdRun, public ::testing::WithParamInterface<ProjectionCase> {};

// The projection-cutoff checks of two or more regressors.
TEST_P(McdProjectionRun, ProjectionCutoffOptions) {
  const ProjectionCase& c = GetParam();
  runStackloss(std::string("model stackloss = airflow watertemp / leverage(") + c.option + ");");
  for (int w : {461, 462}) EXPECT_EQ(has(w), w == c.warning) << w;
}

INSTANTIATE_TEST_SUITE_P(Options, McdProjectionRun, ::testing::ValuesIn(kProjections),
                         [](const ::testing::TestParamInfo<ProjectionCase>& i) { return caseName(i.param.option); });

TEST_F(McdRun, UtilityStoresGiveTheSameTables) {
  runStackloss("model stackloss = airflow / leverage(mcdinfo);");
  const nlohmann::json memory = stepAt(0)["objects"];
  writeFile("sl.csv", readData("stackloss.csv"));
  run("%let _DURAFUTIL=ON;\nproc durafit data=sl; model stackloss = airflow / leverage(mcdinfo); run;");
  for (const char* name : {"MCDProfile", "MCDCenter", "McdCov", "McdCorr"}) {
    const nlohmann::json* got = object(name);
    ASSERT_NE(got, nullptr) << name;
    for (const auto& o : memory)
      if (o["name"] == name) EXPECT_EQ(*got, o) << name;
  }
}

}  // namespace
