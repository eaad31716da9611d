// M estimation through vorn on the stack-loss data: the parameter estimates
// of the weight functions, scale methods and covariance forms against an
// independent fit (data/make_mest_expected.py: statsmodels RLM, and a direct
// fixed-point solution for the Huber and Tukey scales), options that must
// not change the fit, the iteration history, the iteration limit and the
// collapse of the scale on an exact fit.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "e2e_fixture.h"

namespace {

struct ExpectedFit {
  const char* name;
  std::vector<std::string> names;
  std::vector<double> estimates;
  std::vector<double> stdErrs;  // empty: not compared
  double scale;
};
const ExpectedFit kFits[] = {
#include "data/mest_expected.inc"
};

const ExpectedFit& expectedFit(const std::string& name) {
  for (const ExpectedFit& f : kFits)
    if (name == f.name) return f;
  throw std::runtime_error("no expected fit " + name);
}

// The stack-loss rows with a constant WEIGHT variable w appended.
std::string withWeight(const std::string& csv, const char* value) {
  std::stringstream in(csv), out;
  std::string line;
  bool header = true;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    out << line << ',' << (header ? "w" : value) << '\n';
    header = false;
  }
  return out.str();
}

constexpr double kZ = 1.959963984540054;
const std::string kModel = "model stackloss = airflow watertemp acidconc";

class MestRun : public VornRun {
 protected:
  void SetUp() override {
    VornRun::SetUp();
    const std::string csv = readData("stackloss.csv");
    writeFile("sl.csv", csv);
    writeFile("slw.csv", withWeight(csv, "2.5"));
  }
  nlohmann::json object(const std::string& name) const {
    for (const auto& o : stepAt(doc_["steps"].size() - 1)["objects"])
      if (o["name"] == name) return o;
    return nlohmann::json();
  }
  // The messages of the fit: the null-model fit of the goodness-of-fit
  // table reports its own end (724/178, 179), which is not the fit's.
  std::vector<std::pair<int, int>> lastMessages() const {
    std::vector<std::pair<int, int>> out;
    for (const auto& m : messages(doc_["steps"].size() - 1))
      if (m != std::pair<int, int>{724, 178} && m != std::pair<int, int>{724, 179}) out.push_back(m);
    return out;
  }
  int returnCode() const { return stepAt(doc_["steps"].size() - 1)["returnCode"].get<int>(); }

  // Limits, Wald chi-square and its tail from the printed estimate and
  // standard error: a few roundings each, so 1e-12 relative; the tail (of
  // the chi-square capped at 9999.9, 1 df) goes through the procedure's own
  // distribution routine, 1e-10.
  static void expectWald(const nlohmann::json& row) {
    const double est = row[2].get<double>(), se = row[3].get<double>();
    const double bound = 1e-12 * (std::fabs(est) + kZ * se);
    EXPECT_NEAR(row[4].get<double>(), est - kZ * se, bound);
    EXPECT_NEAR(row[5].get<double>(), est + kZ * se, bound);
    const double chi = est * est / (se * se);
    EXPECT_NEAR(row[6].get<double>(), chi, 1e-12 * chi);
    const double tail = std::erfc(std::sqrt(std::fmin(chi, 9999.9) / 2));
    EXPECT_NEAR(row[7].get<double>(), tail, 1e-10 * tail);
  }

  // The estimates are those of the COEF criterion at 1e-8 against a fit
  // iterated to 1e-13, so agree to 1e-6 relative; the standard errors are
  // formed from the residuals and weights at the solution, to 1e-5.
  static void expectFit(const nlohmann::json& table, const ExpectedFit& want, bool compareErrors = true) {
    const auto& rows = table["rows"];
    ASSERT_EQ(rows.size(), want.names.size() + 1);
    for (size_t k = 0; k < want.names.size(); ++k) {
      SCOPED_TRACE(want.names[k]);
      const auto& row = rows[k];
      EXPECT_EQ(row[0], want.names[k]);
      const double est = row[2].get<double>();
      EXPECT_NEAR(est, want.estimates[k], 1e-6 * std::fabs(want.estimates[k]));
      if (!compareErrors) continue;
      const double se = row[3].get<double>();
      if (!want.stdErrs.empty()) {
        EXPECT_NEAR(se, want.stdErrs[k], 1e-5 * want.stdErrs[k]);
      }
      expectWald(row);
    }
    const auto& scale = rows[want.names.size()];
    EXPECT_EQ(scale[0], "Scale");
    EXPECT_NEAR(scale[2].get<double>(), want.scale, 1e-6 * want.scale);
  }
};

struct FitCase {
  const char* label;
  const char* expected;  // name in data/mest_expected.inc
  std::string program;
  const char* args;
  int scaleDf = 1;  // 0 for a fixed scale
};

// Each run must converge with the note 724/77 and nothing else, and give the
// independent fit named. A constant WEIGHT value scales X'WX, the sum of the
// squared psi values and (H3) the middle matrix alike, so it leaves every
// covariance form unchanged; the convergence criteria, the store paths and
// an INEST= start (at another weight function's solution) reach the same
// fixed point.
TEST_F(MestRun, FitsAgreeWithTheIndependentFit) {
  const std::string huberStart = [] {
    const ExpectedFit& h = expectedFit("huber");
    std::string row = "PARMS";
    for (double v : h.estimates) row += "," + std::to_string(v);
    return "_TYPE_,Intercept,airflow,watertemp,acidconc\n" + row + "\n";
  }();
  writeFile("est.csv", huberStart);
  // Held fixed at the scale of the solution, the scale leaves the fixed
  // point of the coefficients where it is.
  char fixedScale[32];
  std::snprintf(fixedScale, sizeof fixedScale, "%.17g", expectedFit("bisquare").scale);
  const FitCase cases[] = {
      {"default", "bisquare", "proc durafit data=sl; " + kModel + "; run;", ""},
      {"METHOD=M", "bisquare", "proc durafit data=sl method=m; " + kModel + "; run;", ""},
      {"HUBER", "huber", "proc durafit data=sl method=m(wf=huber); " + kModel + "; run;", ""},
      {"HAMPEL", "hampel", "proc durafit data=sl method=m(wf=hampel); " + kModel + "; run;", ""},
      {"ANDREWS", "andrews", "proc durafit data=sl method=m(wf=andrews); " + kModel + "; run;", ""},
      {"BISQUARE C=4.685", "bisquare", "proc durafit data=sl method=m(wf=bisquare(c=4.685)); " + kModel + "; run;",
       ""},
      {"H2", "bisquare H2", "proc durafit data=sl method=m(asympcov=h2); " + kModel + "; run;", ""},
      {"H3", "bisquare H3", "proc durafit data=sl method=m(asympcov=h3); " + kModel + "; run;", ""},
      {"NOINT", "bisquare noint", "proc durafit data=sl; " + kModel + " / noint; run;", ""},
      {"SCALE=HUBER", "bisquare scale huber", "proc durafit data=sl method=m(scale=huber); " + kModel + "; run;", ""},
      {"SCALE=TUKEY", "bisquare scale tukey",
       "proc durafit data=sl method=m(scale=tukey(d=2.5)); " + kModel + "; run;", ""},
      {"CONVERGENCE=RESID", "bisquare", "proc durafit data=sl method=m(convergence=resid); " + kModel + "; run;",
       ""},
      {"CONVERGENCE=WEIGHT", "bisquare", "proc durafit data=sl method=m(convergence=weight); " + kModel + "; run;",
       ""},
      {"CONVERGENCE=COEF(EPS=1e-10)", "bisquare",
       "proc durafit data=sl method=m(convergence=coef(eps=1e-10)); " + kModel + "; run;", ""},
      {"WEIGHT", "bisquare", "proc durafit data=slw; weight w; " + kModel + "; run;", ""},
      {"WEIGHT H2", "bisquare H2", "proc durafit data=slw method=m(asympcov=h2); weight w; " + kModel + "; run;",
       ""},
      {"WEIGHT H3", "bisquare H3", "proc durafit data=slw method=m(asympcov=h3); weight w; " + kModel + "; run;",
       ""},
      {"WEIGHT CONVERGENCE=RESID", "bisquare",
       "proc durafit data=slw method=m(convergence=resid); weight w; " + kModel + "; run;", ""},
      {"INEST= start", "bisquare", "proc durafit data=sl inest=est; " + kModel + "; run;", ""},
      {"utility stores", "bisquare", "%let _DURAFUTIL=ON;\nproc durafit data=sl; " + kModel + "; run;", ""},
      {"failable requests refused", "bisquare", "proc durafit data=sl; " + kModel + "; run;",
       "--fail-work-alloc-min 1"},
      {"SCALE= the solution's scale", "bisquare",
       std::string("proc durafit data=sl method=m(scale=") + fixedScale + "); " +
       kModel + "; run;", "", 0},
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(run(c.program, c.args), 0) << log_;
    EXPECT_EQ(lastMessages(), (std::vector<std::pair<int, int>>{{724, 77}}));
    EXPECT_EQ(returnCode(), 0);
    const auto table = object("ParameterEstimates");
    ASSERT_FALSE(table.is_null());
    expectFit(table, expectedFit(c.expected));
    EXPECT_EQ(table["rows"].back()[1], c.scaleDf);
  }
}

// ITPRINT$: row 0 holds the least-squares start and the median scale of its
// residuals, the rows count the iterations, and the last row is the fit.
TEST_F(MestRun, IterationHistoryRunsFromTheStartToTheFit) {
  EXPECT_EQ(run("proc durafit data=sl itprint$; " + kModel + "; run;"), 0) << log_;
  const auto history = object("IterHistory");
  ASSERT_FALSE(history.is_null());
  std::vector<std::string> columns;
  for (const auto& c : history["columns"]) columns.push_back(c["name"]);
  EXPECT_EQ(columns, (std::vector<std::string>{"Iter", "ObjFunction", "Intercept", "airflow", "watertemp",
                                               "acidconc", "Scale"}));
  const auto& rows = history["rows"];
  ASSERT_GE(rows.size(), 3u);
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i][0].get<double>(), static_cast<double>(i));

  // Row 0 against the independent least-squares fit: the sweep's rounding on
  // a matrix of condition about 1e4, so 1e-9 relative.
  const ExpectedFit& start = expectedFit("least squares start");
  for (size_t k = 0; k < 4; ++k)
    EXPECT_NEAR(rows[0][k + 2].get<double>(), start.estimates[k], 1e-9 * std::fabs(start.estimates[k]));
  EXPECT_NEAR(rows[0][6].get<double>(), start.scale, 1e-9 * start.scale);

  const auto& last = rows.back();
  const auto parms = object("ParameterEstimates")["rows"];
  for (size_t k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(last[k + 2].get<double>(), parms[k][2].get<double>());
  EXPECT_DOUBLE_EQ(last[6].get<double>(), parms[4][2].get<double>());
  EXPECT_EQ(lastMessages(), (std::vector<std::pair<int, int>>{{724, 77}}));
}

// MAXITER=1: one reweighted step from the least-squares start, the limit
// warning with the limit as its argument, and the fit still reported.
TEST_F(MestRun, IterationLimitWarnsAndReportsTheFirstStep) {
  run("proc durafit data=sl itprint$ method=m(maxiter=1); " + kModel + "; run;");
  const auto& msgs = stepAt(0)["messages"];
  ASSERT_EQ(msgs.size(), 2u);  // then the null-model fit's limit, 178
  EXPECT_EQ(msgs[1]["number"], 178);
  EXPECT_EQ(msgs[0]["number"], 75);
  EXPECT_EQ(msgs[0]["severity"], "warning");
  EXPECT_EQ(msgs[0]["args"][0], 1);
  EXPECT_EQ(returnCode(), 4);
  EXPECT_EQ(object("IterHistory")["rows"].size(), 2u);
  // One exact reweighted solve: rounding only, as for the start.
  const ExpectedFit& step = expectedFit("bisquare one step");
  const auto rows = object("ParameterEstimates")["rows"];
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_NEAR(rows[k][2].get<double>(), step.estimates[k], 1e-9 * std::fabs(step.estimates[k]));
    EXPECT_GT(rows[k][3].get<double>(), 0.0);
  }
  EXPECT_NEAR(rows[4][2].get<double>(), step.scale, 1e-9 * step.scale);
}

// An exact fit: the start scale is 0, the fit collapses before the first
// iteration (no history table), and the estimates are reported with zero
// standard errors and limits equal to the estimates, for every scale method
// that estimates the scale.
TEST_F(MestRun, ExactFitCollapsesTheScale) {
  writeFile("ex.csv", "x,y\n1,3\n2,5\n3,7\n4,9\n5,11\n6,13\n");
  for (const char* method : {"", "method=m(scale=huber)", "method=m(scale=tukey)", "method=m(wf=huber)"}) {
    SCOPED_TRACE(method);
    run(std::string("proc durafit data=ex itprint$ ") + method + "; model y = x; run;");
    EXPECT_EQ(lastMessages(), (std::vector<std::pair<int, int>>{{724, 78}}));
    EXPECT_EQ(returnCode(), 4);
    EXPECT_TRUE(object("IterHistory").is_null());
    const auto rows = object("ParameterEstimates")["rows"];
    ASSERT_EQ(rows.size(), 3u);
    const double want[] = {1.0, 2.0};
    for (size_t k = 0; k < 2; ++k) {
      // Least squares on exact integers: a few ulps.
      EXPECT_NEAR(rows[k][2].get<double>(), want[k], 1e-12);
      EXPECT_EQ(rows[k][3].get<double>(), 0.0);
      EXPECT_EQ(rows[k][4], rows[k][2]);
      EXPECT_EQ(rows[k][5], rows[k][2]);
      EXPECT_EQ(rows[k][6], ".");  // no chi-square without a positive standard error
      EXPECT_EQ(rows[k][7], ".");
    }
    EXPECT_EQ(rows[2][2].get<double>(), 0.0);
  }
}

struct LarScale {
  const char* name;
  double scale;
  std::vector<double> l1;  // the peer's L1 estimates, for the record
};
const LarScale kLarScales[] = {
#include "data/lar_scale.inc"
};

// SCALE=LAR fixes the scale at median |r| / Phi^-1(0.75) of the residuals
// of the least absolute residuals fit (data/make_lar_scale.py solves it as
// a linear program): the same scale to 1e-8, and then the same fit as the
// M fit whose SCALE= is that value.
TEST_F(MestRun, LarScaleFromTheLeastAbsoluteResidualsFit) {
  for (const LarScale& k : kLarScales) {
    SCOPED_TRACE(k.name);
    const std::string options = std::string(k.name) == "noint" ? " / noint" : "";
    ASSERT_EQ(run("proc durafit data=sl method=m(scale=lar); " + kModel + options + "; run;"), 0) << log_;
    EXPECT_EQ(lastMessages(), (std::vector<std::pair<int, int>>{{724, 77}}));
    const nlohmann::json lar = object("ParameterEstimates");
    const auto& rows = lar["rows"];
    ASSERT_FALSE(rows.empty());
    const double scale = rows.back()[2].get<double>();
    EXPECT_NEAR(scale, k.scale, 1e-8 * k.scale);
    char value[40];
    std::snprintf(value, sizeof value, "%.17g", scale);
    ASSERT_EQ(run(std::string("proc durafit data=sl method=m(scale=") + value + "); " + kModel + options + "; run;"),
              0)
        << log_;
    const nlohmann::json fixedTable = object("ParameterEstimates");
    const auto& fixed = fixedTable["rows"];
    ASSERT_EQ(fixed.size(), rows.size());
    for (size_t r = 0; r < rows.size(); ++r)
      for (size_t c : {2u, 3u})
        if (rows[r][c].is_number())
          EXPECT_NEAR(rows[r][c].get<double>(), fixed[r][c].get<double>(), 1e-12 * std::fabs(fixed[r][c].get<double>()))
              << "row " << r << " column " << c;
  }
}

// Two BY groups of 15 and one group of 700 (enough for the LTS search
// within subgroups), each a line with a few gross outliers.
std::string lineData(int groups, int n) {
  std::string csv = "g,x,y\n";
  for (int g = 1; g <= groups; ++g)
    for (int i = 1; i <= n; ++i) {
      const double x = i % 97 + (i * 13 % 7) / 10.0;
      double y = g + (1.5 + g) * x + ((i * 37 + 5 * g) % 11 - 5) * g / 2.0;
      if (i % 7 == 3) y += 30 + g;
      csv += std::to_string(g) + "," + std::to_string(x) + "," + std::to_string(y) + "\n";
    }
  return csv;
}

// The objects of a step by BY group (one entry without BY groups), the
// step's title left out.
std::map<std::string, std::vector<nlohmann::json>> byGroup(const nlohmann::json& step) {
  std::map<std::string, std::vector<nlohmann::json>> out;
  for (const auto& o : step["objects"])
    if (o["kind"] != "title") out[o.value("byGroup", nlohmann::json()).dump()].push_back(o);
  return out;
}

// SCALE=LTS fixes the scale of each fit (each BY group) at the sLTS of the
// LTS fit of the same model with the LTS defaults and the step's SEED=: the
// whole output of each group is that of the M fit whose SCALE= is the sLTS
// that METHOD=LTS reports for it, with WEIGHT (which the LTS fit leaves out)
// and OFFSET (which it subtracts) alike.
struct LtsScaleCase {
  const char* name;
  const char* data;
  std::string statements;
};

std::vector<LtsScaleCase> ltsScaleCases() {
  return {
      {"stack loss", "sl", kModel + ";"},
      {"no intercept", "sl", kModel + " / noint;"},
      {"intercept only", "sl", "model stackloss = ;"},
      {"weight and offset", "slwo", "weight w; " + kModel + " / offset=o;"},
      {"BY groups", "two", "by g; model y = x;"},
      {"subgroups", "big", "model y = x;"},
  };
}

class LtsScaleRun : public MestRun, public ::testing::WithParamInterface<LtsScaleCase> {
 protected:
  void SetUp() override {
    MestRun::SetUp();
    writeFile("two.csv", lineData(2, 15));
    writeFile("big.csv", lineData(1, 700));
    std::string wo = "airflow,watertemp,acidconc,stackloss,w,o\n";
    std::stringstream in(readData("stackloss.csv"));
    std::string line;
    std::getline(in, line);
    for (int i = 0; std::getline(in, line); ++i)
      if (!line.empty()) wo += line + "," + std::to_string(1 + i % 3) + "," + std::to_string(0.2 * (i % 5)) + "\n";
    writeFile("slwo.csv", wo);
  }
};

TEST_P(LtsScaleRun, LtsScaleIsTheScaleOfTheLtsFit) {
  const LtsScaleCase& c = GetParam();
  const std::string head = std::string("proc durafit data=") + c.data + " seed=5 method=";
  ASSERT_EQ(run(head + "lts; " + c.statements + " run;"), 0) << log_;
  std::vector<double> sLts;
  for (const auto& [group, objs] : byGroup(stepAt(0))) {
    for (const auto& o : objs) {
      if (o["name"] == "LTSLocationScale") sLts.push_back(o["entries"][1]["value"].get<double>());
      if (o["name"] != "LTSEstimates") continue;
      for (const auto& r : o["rows"])
        if (r[0] == "Scale (sLTS)") sLts.push_back(r.back().get<double>());
    }
  }
  ASSERT_FALSE(sLts.empty());
  ASSERT_EQ(run(head + "m(scale=lts); " + c.statements + " run;"), 0) << log_;
  for (const auto& m : messages(0)) EXPECT_NE(m, (std::pair<int, int>{724, 493}));
  const auto ltsScaled = byGroup(stepAt(0));
  ASSERT_EQ(ltsScaled.size(), sLts.size());
  size_t g = 0;
  for (const auto& [group, objs] : ltsScaled) {
    SCOPED_TRACE(group);
    char value[40];
    std::snprintf(value, sizeof value, "%.17g", sLts[g++]);
    ASSERT_EQ(run(head + "m(scale=" + value + "); " + c.statements + " run;"), 0) << log_;
    const auto fixed = byGroup(stepAt(0));
    ASSERT_EQ(fixed.count(group), 1u);
    const auto& want = fixed.at(group);
    ASSERT_EQ(objs.size(), want.size());
    for (size_t k = 0; k < objs.size(); ++k) EXPECT_EQ(objs[k], want[k]) << objs[k]["name"];
  }
}

INSTANTIATE_TEST_SUITE_P(Fits, LtsScaleRun, ::testing::ValuesIn(ltsScaleCases()),
                         [](const ::testing::TestParamInfo<LtsScaleCase>& i) { return caseName(i.param.name); });

// When the fit that sets a SCALE=LAR or SCALE=LTS scale fails (the LTS fit
// needs more than 2p observations) or gives a scale of 0 (most observations
// on a line), the warning names it and the M fit takes the collapse path:
// the least-squares start, standard errors 0 and Scale 0.
struct FailedScaleCase {
  const char* data;
  const char* scale;
  int message;
  double intercept, slope;  // least squares, by hand
};

const FailedScaleCase kFailedScaleCases[] = {
    {"ex", "lts", 493, -2.8, 167.0 / 55},
    {"ex", "lar", 492, -2.8, 167.0 / 55},
    {"few", "lts", 493, 1.15, 1.91},
};

class FailedScaleRun : public MestRun, public ::testing::WithParamInterface<FailedScaleCase> {
 protected:
  void SetUp() override {
    MestRun::SetUp();
    writeFile("ex.csv", "x,y\n1,3\n2,5\n3,7\n4,9\n5,11\n6,13\n7,15\n8,17\n9,19\n10,40\n");
    writeFile("few.csv", "x,y\n1,3\n2,5.5\n3,6\n4,9.2\n");
  }
};

TEST_P(FailedScaleRun, FailedScaleFitTakesTheCollapsePath) {
  const FailedScaleCase& c = GetParam();
  run(std::string("proc durafit data=") + c.data + " seed=5 method=m(scale=" + c.scale + "); model y = x; run;");
  EXPECT_EQ(lastMessages(), (std::vector<std::pair<int, int>>{{724, c.message}}));
  EXPECT_EQ(returnCode(), 4);
  const auto rows = object("ParameterEstimates")["rows"];
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_NEAR(rows[0][2].get<double>(), c.intercept, 1e-12);
  EXPECT_NEAR(rows[1][2].get<double>(), c.slope, 1e-12);
  for (size_t k = 0; k < 2; ++k) EXPECT_EQ(rows[k][3].get<double>(), 0.0);
  EXPECT_EQ(rows[2][2].get<double>(), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Fits, FailedScaleRun, ::testing::ValuesIn(kFailedScaleCases),
                         [](const ::testing::TestParamInfo<FailedScaleCase>& i) {
                           return caseName(std::string(i.param.data) + " " + i.param.scale);
                         });

// A nearly exact line: the chi-squares far above 9999.9 show their true
// values, the tail is that of 9999.9 (0 in double precision).
TEST_F(MestRun, LargeChiSquareShowsItsValue) {
  std::string csv = "x,y\n";
  for (int i = 1; i <= 20; ++i)
    csv += std::to_string(i) + "," + std::to_string(1 + 2 * i + 0.01 * ((i * 7) % 5 - 2)) + "\n";
  writeFile("line.csv", csv);
  run("proc durafit data=line; model y = x; run;");
  EXPECT_EQ(lastMessages(), (std::vector<std::pair<int, int>>{{724, 77}}));
  const auto rows = object("ParameterEstimates")["rows"];
  ASSERT_EQ(rows.size(), 3u);
  for (size_t k = 0; k < 2; ++k) {
    EXPECT_GT(rows[k][6].get<double>(), 9999.9);
    expectWald(rows[k]);
  }
}

}  // namespace
