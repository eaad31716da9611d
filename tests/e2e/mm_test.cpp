// MM estimation through vorn from INEST= starts, against robustbase's
// lmrob..M..fit from the same start at the same fixed scale
// (data/make_mm_expected.R: each start's M scale, the covariance forms and
// the bias test computed there), with the profile, the iteration history,
// the end messages, the collapse of an exact fit and the bias test.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "e2e_fixture.h"
#include "mm_expected.h"

namespace {

using mmref::expected;
using mmref::Row;

// An INEST= data set holding the start estimates on the data scale.
std::string inest(const std::vector<std::string>& names, const std::vector<double>& b) {
  std::string head = "_TYPE_", row = "PARMS";
  char buf[40];
  for (size_t k = 0; k < names.size(); ++k) {
    head += "," + names[k];
    std::snprintf(buf, sizeof buf, ",%.17g", b[k]);
    row += buf;
  }
  return head + "\n" + row + "\n";
}

const std::vector<std::string> kSlNames{"Intercept", "airflow", "watertemp", "acidconc"};
const std::vector<std::string> kHbkNames{"Intercept", "X1", "X2", "X3"};
const std::string kSlModel = "model stackloss = airflow watertemp acidconc";
const std::string kHbkModel = "model Y = X1 X2 X3";

class MmRun : public VornRun {
 protected:
  // The fit's own messages (the goodness of fit's null model adds its own).
  std::vector<std::pair<int, int>> messages(size_t i) const { return mmFitMessages(i); }
  void SetUp() override {
    VornRun::SetUp();
    writeFile("sl.csv", readData("stackloss.csv"));
    writeFile("hbk.csv", readData("hbk.csv"));
    writeFile("bias.csv", readData("bias.csv"));
    const Row& sl = expected("stackloss lts tukey");
    writeFile("slest.csv", inest(kSlNames, sl.start));
    writeFile("hbkest.csv", inest(kHbkNames, expected("hbk lts tukey").start));
    writeFile("biasest.csv", inest({"Intercept", "x"}, expected("bias fixture").start));
    writeFile("slnoint.csv", inest({"airflow", "watertemp", "acidconc"}, expected("stackloss noint").start));
    // A constant WEIGHT variable w and a column aliased with airflow.
    std::stringstream in(readData("stackloss.csv")), w, a;
    std::string line;
    for (bool header = true; std::getline(in, line); header = false) {
      if (line.empty()) continue;
      w << line << ',' << (header ? "w" : "2.5") << '\n';
      a << line << ',' << (header ? std::string("air2") : std::to_string(2 * std::stoi(line))) << '\n';
    }
    writeFile("slw.csv", w.str());
    writeFile("sla.csv", a.str());
    std::vector<double> b = sl.start;
    b.insert(b.begin() + 2, 0.0);
    writeFile("slaest.csv", inest({"Intercept", "airflow", "air2", "watertemp", "acidconc"}, b));
  }
  int returnCode() const { return stepAt(0)["returnCode"].get<int>(); }
  std::vector<double> column(const nlohmann::json& table, size_t c) const {
    std::vector<double> out;
    for (const auto& row : table["rows"]) out.push_back(row[c].is_number() ? row[c].get<double>() : NAN);
    return out;
  }

  // Estimates: the COEF criterion at 1e-8 (relative to the whole vector)
  // against a fit iterated to 1e-12, so 1e-6 relative, or absolute below 1; standard errors from the residuals at the solution,
  // 1e-5; the fixed scale is the same M scale equation solved to 1e-12
  // relative on both sides, 1e-9.
  void expectFit(const Row& want, bool errors = true) {
    const auto table = object("ParameterEstimates");
    ASSERT_FALSE(table.is_null());
    const auto est = column(table, 2), se = column(table, 3);
    ASSERT_EQ(est.size(), want.estimates.size() + 1);
    for (size_t k = 0; k < want.estimates.size(); ++k) {
      SCOPED_TRACE(k);
      EXPECT_NEAR(est[k], want.estimates[k], 1e-6 * std::fmax(1.0, std::fabs(want.estimates[k])));
      if (errors) {
        EXPECT_NEAR(se[k], want.stdErrs[k], 1e-5 * want.stdErrs[k]);
      }
    }
    EXPECT_EQ(table["rows"].back()[0], "Scale");
    EXPECT_EQ(table["rows"].back()[1], 0);
    EXPECT_NEAR(est.back(), want.sigma, 1e-9 * want.sigma);
  }
};

struct FitCase {
  const char* label;
  const char* expected;
  std::string program;
};

std::vector<FitCase> startCases() {
  const std::string sl = "proc durafit data=sl inest=slest method=mm";
  return {
      {"stackloss, Tukey, H4", "stackloss lts tukey", sl + "; " + kSlModel + "; run;"},
      {"stackloss, ASYMPCOV=H1", "stackloss lts tukey H1", sl + "(asympcov=h1); " + kSlModel + "; run;"},
      {"stackloss, ASYMPCOV=H2", "stackloss lts tukey H2", sl + "(asympcov=h2); " + kSlModel + "; run;"},
      {"stackloss, ASYMPCOV=H3", "stackloss lts tukey H3", sl + "(asympcov=h3); " + kSlModel + "; run;"},
      {"stackloss, CHIF=YOHAI", "stackloss lts yohai", sl + "(chif=yohai); " + kSlModel + "; run;"},
      {"stackloss, utility stores", "stackloss lts tukey",
       "%let _DURAFUTIL=ON;\n" + sl + "; " + kSlModel + "; run;"},
      {"stackloss, CONVERGENCE=WEIGHT", "stackloss lts tukey", sl + "(convergence=weight); " + kSlModel + "; run;"},
      {"hbk", "hbk lts tukey", "proc durafit data=hbk inest=hbkest method=mm; " + kHbkModel + "; run;"},
      {"stackloss, NOINT", "stackloss noint",
       "proc durafit data=sl inest=slnoint method=mm; " + kSlModel + " / noint; run;"},
      // A constant case weight scales A, the psi^2 sum and W alike under H4.
      {"stackloss, constant WEIGHT", "stackloss lts tukey",
       "proc durafit data=slw inest=slest method=mm; weight w; " + kSlModel + "; run;"},
  };
}

void PrintTo(const FitCase& c, std::ostream* os) { *os << c.label; }

class MmStartRun : public MmRun, public ::testing::WithParamInterface<FitCase> {};

// Each run converges with the note 724/181 alone and return code 0.
TEST_P(MmStartRun, InestStartsAgreeWithRobustbase) {
  const FitCase& c = GetParam();
  EXPECT_EQ(run(c.program), 0) << log_;
  EXPECT_EQ(messages(0), (std::vector<std::pair<int, int>>{{724, 181}}));
  EXPECT_EQ(returnCode(), 0);
  expectFit(expected(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Starts, MmStartRun, ::testing::ValuesIn(startCases()),
                         [](const ::testing::TestParamInfo<FitCase>& i) { return caseName(i.param.label); });

// A column aliased with another keeps the estimate 0 and no standard error,
// and the others are the fit without it.
TEST_F(MmRun, AliasedColumnKeepsZero) {
  const Row& want = expected("stackloss lts tukey");
  EXPECT_EQ(run("proc durafit data=sla inest=slaest method=mm; model stackloss = airflow air2 watertemp acidconc; run;"),
            0)
      << log_;
  const auto table = object("ParameterEstimates");
  const auto est = column(table, 2), se = column(table, 3);
  ASSERT_EQ(est.size(), 6u);
  EXPECT_EQ(table["rows"][2][0], "air2");
  EXPECT_EQ(table["rows"][2][1], 0);
  EXPECT_EQ(est[2], 0.0);
  EXPECT_EQ(table["rows"][2][3], ".");
  const size_t at[] = {0, 1, 3, 4};
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_NEAR(est[at[k]], want.estimates[k], 1e-6 * std::fabs(want.estimates[k]));
    EXPECT_NEAR(se[at[k]], want.stdErrs[k], 1e-5 * want.stdErrs[k]);
  }
}

struct ProfileCase {
  const char* options;
  const char* chi;
  double c1, eff;
};
const ProfileCase kProfiles[] = {
    {"", "Tukey", 3.44, 0.85},
    {"(eff=0.95)", "Tukey", 4.686649886, 0.95},
    {"(eff=0.85)", "Tukey", 3.439846541, 0.85},
    {"(chif=yohai)", "Yohai", 0.8679, 0.85},
    {"(chif=yohai eff=0.95)", "Yohai", 1.059968562, 0.95},
    {"(chif=yohai eff=0.85)", "Yohai", 0.867940225, 0.85},
};

void PrintTo(const ProfileCase& c, std::ostream* os) { *os << "method=mm" << c.options; }

class MmProfileRun : public MmRun, public ::testing::WithParamInterface<ProfileCase> {};

// The profile shows the chi function, c1 and the efficiency: EFF= sets c1
// by the efficiency fit of each family (robustbase's .Mpsi.tuning values).
TEST_P(MmProfileRun, ProfileShowsTheFitConstant) {
  const ProfileCase& c = GetParam();
  run("proc durafit data=sl inest=slest method=mm" + std::string(c.options) + "; " + kSlModel + "; run;");
  const auto profile = object("MMProfile");
  ASSERT_FALSE(profile.is_null());
  EXPECT_EQ(profile["template"], "Vorn.Durafit.MMProfile");
  const auto& e = profile["entries"];
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0]["value"], std::string(c.chi) + "   ");
  // The polynomial fits of c1 carry about nine digits.
  EXPECT_NEAR(e[1]["value"].get<double>(), c.c1, 2e-9);
  EXPECT_EQ(e[2]["value"].get<double>(), c.eff);
}

INSTANTIATE_TEST_SUITE_P(Options, MmProfileRun, ::testing::ValuesIn(kProfiles),
                         [](const ::testing::TestParamInfo<ProfileCase>& i) { return caseName(i.param.options); });

struct HistoryCase {
  const char* options;
  size_t minRows;
  std::vector<std::pair<int, int>> messages;
};
const HistoryCase kHistories[] = {
    {"", 3, {{724, 181}}},
    {"(convergence=resid)", 3, {{724, 181}}},
    {"(maxiter=1)", 2, {{724, 180}}},
};

void PrintTo(const HistoryCase& c, std::ostream* os) { *os << "method=mm" << c.options; }

class MmHistoryRun : public MmRun, public ::testing::WithParamInterface<HistoryCase> {};

// ITPRINT$: row 0 is the start at the fixed scale, the scale stays fixed,
// the last row is the fit; CONVERGENCE=RESID never stops after one
// iteration, and MAXITER=1 stops there with 724/180 (its scale, one step
// of the scale iteration from 1, is another).
TEST_P(MmHistoryRun, IterationHistoryRunsFromTheStart) {
  const Row& want = expected("stackloss lts tukey");
  const HistoryCase& c = GetParam();
  run("proc durafit data=sl inest=slest itprint$ method=mm" + std::string(c.options) + "; " + kSlModel + "; run;");
  EXPECT_EQ(messages(0), c.messages);
  const auto history = object("IterHistory");
  ASSERT_FALSE(history.is_null());
  const auto& rows = history["rows"];
  ASSERT_GE(rows.size(), c.minRows);
  if (c.minRows == 2) {
    EXPECT_EQ(rows.size(), 2u);
  }
  for (size_t k = 0; k < 4; ++k)
    EXPECT_NEAR(rows[0][k + 2].get<double>(), want.start[k], 1e-12 * (1 + std::fabs(want.start[k])));
  for (const auto& row : rows) {
    if (c.minRows == 2) {
      EXPECT_EQ(row[6], rows[0][6]);
    } else {
      EXPECT_NEAR(row[6].get<double>(), want.sigma, 1e-9 * want.sigma);
    }
  }
  const auto parms = object("ParameterEstimates")["rows"];
  for (size_t k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(rows.back()[k + 2].get<double>(), parms[k][2].get<double>());
  // The objective never rises from the start.
  EXPECT_LE(rows.back()[1].get<double>(), rows[0][1].get<double>());
  // MAXITER=1 ends at the limit: return code 4, and the warning says 1.
  if (c.minRows == 2) {
    EXPECT_EQ(returnCode(), 4);
    EXPECT_EQ(stepAt(0)["messages"][0]["args"][0], 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Options, MmHistoryRun, ::testing::ValuesIn(kHistories),
                         [](const ::testing::TestParamInfo<HistoryCase>& i) { return caseName(i.param.options); });

// MAXITER=0: the scale iteration does not run (sigma 1), no iteration runs,
// the estimates stay at the start and the limit warning says 0.
TEST_F(MmRun, NoIterationsKeepTheStart) {
  const Row& want = expected("stackloss lts tukey");
  run("proc durafit data=sl inest=slest method=mm(maxiter=0); " + kSlModel + "; run;");
  EXPECT_EQ(messages(0), (std::vector<std::pair<int, int>>{{724, 180}}));
  EXPECT_EQ(stepAt(0)["messages"][0]["args"][0], 0);
  EXPECT_EQ(returnCode(), 4);
  const auto est = column(object("ParameterEstimates"), 2);
  for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(est[k], want.start[k], 1e-12 * (1 + std::fabs(want.start[k])));
  EXPECT_EQ(est[4], 1.0);
}

// A start on an exact fit: its residuals are 0, the scale collapses, and
// the fit takes the soft path without profile or history.
TEST_F(MmRun, ExactStartCollapsesTheScale) {
  writeFile("ex.csv", "x,y\n1,3\n2,5\n3,7\n4,9\n5,11\n6,13\n7,15\n");
  writeFile("exest.csv", "_TYPE_,Intercept,x\nPARMS,1,2\n");
  run("proc durafit data=ex inest=exest itprint$ method=mm(biastest); model y = x; run;");
  EXPECT_EQ(messages(0), (std::vector<std::pair<int, int>>{{724, 78}}));
  EXPECT_EQ(returnCode(), 4);
  for (const char* name : {"MMProfile", "IterHistory", "BiasTest"}) EXPECT_TRUE(object(name).is_null()) << name;
  const auto table = object("ParameterEstimates");
  const auto est = column(table, 2), se = column(table, 3);
  EXPECT_EQ(est[0], 1.0);
  EXPECT_EQ(est[1], 2.0);
  EXPECT_EQ(se[0], 0.0);
  EXPECT_EQ(se[1], 0.0);
  EXPECT_EQ(table["rows"][0][4], table["rows"][0][2]);
}

// BIASTEST: the stack-loss fit has a smaller final scale than its start
// (T 0, P 1); on the generated fixture the MM fit moves toward the shifted
// points and the test is significant: 724/231 and the centred note.
TEST_F(MmRun, BiasTest) {
  run("proc durafit data=sl inest=slest method=mm(biastest); " + kSlModel + "; run;");
  EXPECT_EQ(messages(0), (std::vector<std::pair<int, int>>{{724, 181}}));
  auto bias = object("BiasTest");
  ASSERT_FALSE(bias.is_null());
  EXPECT_EQ(bias["template"], "vorn.Durafit.BiasTest");
  EXPECT_EQ(bias["rows"][0], (nlohmann::json::array({0.0, 4, 1.0})));
  EXPECT_LT(expected("stackloss lts tukey").extra[5], expected("stackloss lts tukey").sigma);

  const Row& want = expected("bias fixture");
  run("proc durafit data=bias inest=biasest method=mm(biastest); model y = x; run;");
  EXPECT_EQ(messages(0), (std::vector<std::pair<int, int>>{{724, 181}, {724, 231}}));
  EXPECT_EQ(returnCode(), 4);
  expectFit(want, false);
  bias = object("BiasTest");
  ASSERT_FALSE(bias.is_null());
  // T divides the scale difference by a variance of the start residuals:
  // the scales agree to 1e-9, T to 1e-6.
  EXPECT_NEAR(bias["rows"][0][0].get<double>(), want.extra[0], 1e-6 * want.extra[0]);
  EXPECT_EQ(bias["rows"][0][1], 2);
  EXPECT_NEAR(bias["rows"][0][2].get<double>(), want.extra[1], 1e-4 * want.extra[1]);
  bool note = false;
  for (const auto& o : stepAt(0)["objects"])
    if (o["kind"] == "note" && o["justify"] == "c") note = true;
  EXPECT_TRUE(note);

  // From the LTS start the final scale is below the fixed scale on both
  // data sets, also with c0 = c1 = 3.44: T 0, P 1.
  for (const char* k0 : {"", " k0=3.44"}) {
    for (const std::string& program : {"proc durafit data=sl seed=7 method=mm(biastest" + std::string(k0) + "); " +
                                           kSlModel + "; run;",
                                       "proc durafit data=hbk seed=7 method=mm(biastest" + std::string(k0) + "); " +
                                           kHbkModel + "; run;"}) {
      SCOPED_TRACE(program);
      run(program);
      EXPECT_EQ(messages(0), (std::vector<std::pair<int, int>>{{724, 94}, {724, 181}}));
      bias = object("BiasTest");
      ASSERT_FALSE(bias.is_null());
      EXPECT_EQ(bias["rows"][0], (nlohmann::json::array({0.0, 4, 1.0})));
    }
  }
}

}  // namespace
