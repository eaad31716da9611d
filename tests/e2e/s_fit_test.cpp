// S estimation through vorn: the fits, covariance forms and profile
// constants of the stack-loss and hbk data against an independent fit
// (data/make_s_expected.R: robustbase lmrob.S, and the covariance forms and
// constants written out from their definitions), and the size, subset,
// refinement and exact-fit paths of the fit.
#include <cmath>
#include <fstream>
#include <sstream>

#include "e2e_fixture.h"

namespace {

struct ExpectedS {
  const char* name;
  std::vector<double> estimates;
  double scale;
  std::vector<double> h1, h2, h3, h4;
};
const ExpectedS kFits[] = {
#include "data/s_expected.inc"
};
const ExpectedS& expected(const std::string& name) {
  for (const ExpectedS& f : kFits)
    if (name == f.name) return f;
  throw std::runtime_error("no expected S fit " + name);
}

struct ExpectedProfile {
  const char* name;
  double c, breakdown, efficiency;
};
const ExpectedProfile kProfiles[] = {
#include "data/s_profile_expected.inc"
};
const ExpectedProfile& profile(const std::string& name) {
  for (const ExpectedProfile& p : kProfiles)
    if (name == p.name) return p;
  throw std::runtime_error("no expected profile " + name);
}

constexpr double kZ = 1.959963984540054;
const std::string kStack = "model stackloss = airflow watertemp acidconc";
const std::string kHbk = "model Y = X1 X2 X3";

using Messages = std::vector<std::pair<int, int>>;

class SFitRun : public VornRun {
 protected:
  void SetUp() override {
    VornRun::SetUp();
    writeFile("sl.csv", readData("stackloss.csv"));
    writeFile("hbk.csv", readData("hbk.csv"));
  }
  const nlohmann::json& lastStep() const { return stepAt(doc_["steps"].size() - 1); }
  nlohmann::json object(const std::string& name, size_t nth = 0) const {
    for (const auto& o : lastStep()["objects"])
      if (o["name"] == name && nth-- == 0) return o;
    return nlohmann::json();
  }
  Messages lastMessages() const { return messages(doc_["steps"].size() - 1); }
  int returnCode() const { return lastStep()["returnCode"].get<int>(); }
  static double num(const nlohmann::json& v) { return v.get<double>(); }

  // The peer refines to the same local minimum: its scale to 1e-7 and the
  // estimates to 1e-5 (both stop at relative criteria near 1e-10 and 1e-8);
  // the standard errors are formed from the residuals at the minimum, 1e-5.
  static void expectFit(const nlohmann::json& table, const ExpectedS& want, const std::vector<double>& se) {
    const auto& rows = table["rows"];
    const size_t p = want.estimates.size();
    ASSERT_EQ(rows.size(), p + 1);
    for (size_t k = 0; k < p; ++k) {
      SCOPED_TRACE(k);
      const double est = num(rows[k][2]), s = num(rows[k][3]);
      EXPECT_NEAR(est, want.estimates[k], 1e-5 * std::fabs(want.estimates[k]));
      EXPECT_NEAR(s, se[k], 1e-5 * se[k]);
      EXPECT_NEAR(num(rows[k][4]), est - kZ * s, 1e-12 * (std::fabs(est) + s));
      EXPECT_NEAR(num(rows[k][5]), est + kZ * s, 1e-12 * (std::fabs(est) + s));
    }
    EXPECT_EQ(rows[p][0], "Scale");
    EXPECT_NEAR(num(rows[p][2]), want.scale, 1e-7 * want.scale);
  }
};

struct FitCase {
  const char* expected;
  std::string program;
};
void PrintTo(const FitCase& c, std::ostream* os) { *os << c.expected; }
std::vector<FitCase> fitCases() {
  return {
      {"stackloss tukey", "proc durafit data=sl seed=1234 method=s; " + kStack + "; run;"},
      {"stackloss yohai", "proc durafit data=sl seed=1234 method=s(chif=yohai); " + kStack + "; run;"},
      {"hbk tukey", "proc durafit data=hbk seed=1234 method=s; " + kHbk + "; run;"},
      {"hbk yohai", "proc durafit data=hbk seed=1234 method=s(chif=yohai); " + kHbk + "; run;"},
      {"stackloss tukey noint", "proc durafit data=sl seed=1234 method=s; " + kStack + " / noint; run;"},
  };
}

class SFitCaseRun : public SFitRun, public ::testing::WithParamInterface<FitCase> {};

// Each fit converges in its refinement (note 724/215 alone) at the peer's
// minimum with the default H4 standard errors; the utility stores and a
// second run with the same seed change nothing.
TEST_P(SFitCaseRun, FitsAgreeWithThePeer) {
  const FitCase& c = GetParam();
  ASSERT_EQ(run(c.program), 0) << log_;
  EXPECT_EQ(lastMessages(), (Messages{{724, 215}}));
  EXPECT_EQ(returnCode(), 0);
  const ExpectedS& want = expected(c.expected);
  const auto table = object("ParameterEstimates");
  ASSERT_FALSE(table.is_null());
  expectFit(table, want, want.h4);
  const auto first = lastStep()["objects"];
  ASSERT_EQ(run("%let _DURAFUTIL=ON;\n" + c.program), 0) << log_;
  EXPECT_TRUE(lastStep()["objects"] == first);
  ASSERT_EQ(run(c.program), 0) << log_;
  EXPECT_TRUE(lastStep()["objects"] == first);
}

INSTANTIATE_TEST_SUITE_P(Fits, SFitCaseRun, ::testing::ValuesIn(fitCases()),
                         [](const ::testing::TestParamInfo<FitCase>& i) { return caseName(i.param.expected); });

// ASYMPCOV= chooses the form; H4 is the default. A constant WEIGHT value
// W leaves the fit and the forms H1, H2 and H4 unchanged: the weights of
// the refinement carry W, the psi^2 sum divides it out once, and each
// form's matrix and factor carry it equally (H4's row factor w W holds W
// twice, its factor Sw/n once more). H3's middle matrix gives the rows of
// weight 0 (the outliers) the factor 1 instead of W, so it changes.
struct FormCase {
  const char* data;  // sl, or slw: the same rows with a constant WEIGHT w
  const char* form;
};
void PrintTo(const FormCase& c, std::ostream* os) { *os << c.data << " " << c.form; }
// H3 changes under a constant WEIGHT (above): slw runs the other three.
const FormCase kForms[] = {{"sl", "h1"}, {"sl", "h2"}, {"sl", "h3"}, {"sl", "h4"},
                           {"slw", "h1"}, {"slw", "h2"}, {"slw", "h4"}};

class SFormRun : public SFitRun, public ::testing::WithParamInterface<FormCase> {};

TEST_P(SFormRun, CovarianceFormsAgreeWithTheirDefinitions) {
  std::stringstream in(readData("stackloss.csv")), weighted;
  std::string line;
  for (bool header = true; std::getline(in, line); header = false)
    if (!line.empty()) weighted << line << ',' << (header ? "w" : "2.5") << '\n';
  writeFile("slw.csv", weighted.str());
  const ExpectedS& want = expected("stackloss tukey");
  const std::pair<const char*, const std::vector<double>*> forms[] = {
      {"h1", &want.h1}, {"h2", &want.h2}, {"h3", &want.h3}, {"h4", &want.h4}};
  const FormCase& c = GetParam();
  const std::vector<double>* se = nullptr;
  for (const auto& [form, s] : forms)
    if (std::string(form) == c.form) se = s;
  ASSERT_NE(se, nullptr);
  const std::string weight = std::string(c.data) == "slw" ? "weight w; " : "";
  ASSERT_EQ(run(std::string("proc durafit data=") + c.data + " seed=1234 method=s(asympcov=" + c.form + "); " +
                weight + kStack + "; run;"),
            0)
      << log_;
  expectFit(object("ParameterEstimates"), want, *se);
}

INSTANTIATE_TEST_SUITE_P(Forms, SFormRun, ::testing::ValuesIn(kForms),
                         [](const ::testing::TestParamInfo<FormCase>& i) {
                           return std::string(i.param.data) + "_" + i.param.form;
                         });

struct ProfileCase {
  const char* options;
  const char* expected;
  const char* chiName;
  Messages messages;
};
void PrintTo(const ProfileCase& c, std::ostream* os) { *os << c.expected; }
const ProfileCase kProfileCases[] = {
    {"", "tukey default", "Tukey   ", {{724, 215}}},
    {"chif=yohai", "yohai default", "Yohai   ", {{724, 215}}},
    {"eff=0.85", "tukey eff=0.85", "Tukey   ", {{724, 215}}},
    {"chif=yohai eff=0.85", "yohai eff=0.85", "Yohai   ", {{724, 215}}},
    {"eff=0.9995", "tukey eff=0.9995", "Tukey   ", {{724, 211}, {724, 215}}},
    {"k0=1.547645", "tukey k0=1.547645", "Tukey   ", {}},
    {"k0=1.5476", "tukey k0=1.5476", "Tukey   ", {}},
};

class SProfileRun : public SFitRun, public ::testing::WithParamInterface<ProfileCase> {};

// The profile rows: sizes, the chi name, c, the breakdown point and the
// efficiency, each double with four decimals shown. c from EFF= comes from
// the chi-square and F quantiles (1e-9), the breakdown point and the
// efficiency from quadrature at 1e-10 absolute (1e-8).
TEST_P(SProfileRun, ProfileShowsTheConstantsOfTheChi) {
  const ProfileCase& c = GetParam();
  run(std::string("proc durafit data=sl seed=1234 method=s(") + c.options + "); " + kStack + "; run;");
  const auto f = object("SProfile");
  ASSERT_FALSE(f.is_null()) << log_;
  EXPECT_EQ(f["template"], "Vorn.Durafit.SProfile");
  EXPECT_EQ(f["label"], "S Profile");
  EXPECT_EQ(f["attrs"]["0x094"], -1);
  EXPECT_EQ(f["attrs"]["0x10B"], "S Profile");
  const auto& e = f["entries"];
  ASSERT_EQ(e.size(), 7u);
  const char* labels[] = {"Total Number of Observations", "Number of Coefficients", "Subset Size", "Chi Function",
                          "K0", "Breakdown Value", "Efficiency"};
  for (size_t k = 0; k < 7; ++k) {
    EXPECT_EQ(e[k]["label"], labels[k]);
    if (k >= 4) {
      EXPECT_EQ(e[k]["attrs"]["0x10E"], 4);
    }
  }
  EXPECT_EQ(e[0]["value"], 21);
  EXPECT_EQ(e[1]["value"], 4);
  EXPECT_EQ(e[2]["value"], 4);
  EXPECT_EQ(e[3]["value"], c.chiName);
  const ExpectedProfile& want = profile(c.expected);
  EXPECT_NEAR(num(e[4]["value"]), want.c, 1e-9 * want.c);
  EXPECT_NEAR(num(e[5]["value"]), want.breakdown, 1e-8);
  EXPECT_NEAR(num(e[6]["value"]), want.efficiency, 1e-8);
  // Message 724/211 leaves the return code alone. A tuning constant far
  // below the default may stop its refinement with another message: only
  // the profile is checked then.
  if (!c.messages.empty()) {
    EXPECT_EQ(lastMessages(), c.messages);
    EXPECT_EQ(returnCode(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Options, SProfileRun, ::testing::ValuesIn(kProfileCases),
                         [](const ::testing::TestParamInfo<ProfileCase>& i) { return caseName(i.param.expected); });

}  // namespace
