// Fits with constructed effects through vorn: on the stack-loss data the
// collection and polynomial effects reproduce the fits of the same columns
// as variables (data/make_effect_expected.py and make_mest_expected.py give
// the independent values); on a generated fixture every effect's fit equals
// the fit of the script's design columns given as data variables.
#include <cmath>
#include <fstream>
#include <sstream>

#include "e2e_fixture.h"

namespace {

struct ExpectedFit {
  const char* name;
  std::vector<std::string> names;
  std::vector<double> estimates;
  std::vector<double> stdErrs;
  double scale;
};
const ExpectedFit kMest[] = {
#include "data/mest_expected.inc"
};
struct EffectFit {
  const char* name;
  std::vector<double> values;
  double scale;
};
const EffectFit kEffect[] = {
#include "data/effect_expected.inc"
};
const EffectFit& effectFit(const std::string& name) {
  for (const EffectFit& f : kEffect)
    if (name == f.name) return f;
  throw std::runtime_error("no expected fit " + name);
}

class EffectFits : public VornRun {
 protected:
  void SetUp() override {
    VornRun::SetUp();
    writeFile("sl.csv", readData("stackloss.csv"));
    writeFile("fx.csv", readData("effect_fixture.csv"));
  }
  static size_t column(const nlohmann::json& table, const std::string& name) {
    const auto& cols = table["columns"];
    for (size_t j = 0; j < cols.size(); ++j)
      if (cols[j]["name"] == name) return j;
    ADD_FAILURE() << "no column " << name;
    return 0;
  }
  static std::vector<double> numbers(const nlohmann::json& table, const std::string& name) {
    std::vector<double> out;
    const size_t j = column(table, name);
    for (const auto& r : table["rows"]) out.push_back(r[j].is_number() ? r[j].get<double>() : NAN);
    return out;
  }
  static std::vector<std::string> texts(const nlohmann::json& table, const std::string& name) {
    std::vector<std::string> out;
    const size_t j = column(table, name);
    for (const auto& r : table["rows"]) out.push_back(r[j].get<std::string>());
    return out;
  }
  // Estimates (the Scale row last) of one step's fit.
  std::vector<double> estimates(size_t step = 0, int nth = 0) const {
    const auto t = object("ParameterEstimates", step, nth);
    if (t.is_null()) return {};
    return numbers(t, "Estimate");
  }
  static void expectClose(const std::vector<double>& got, const std::vector<double>& want, double rel) {
    ASSERT_EQ(got.size(), want.size());
    double size = 0;
    for (double w : want) size = std::fmax(size, std::fabs(w));
    for (size_t k = 0; k < want.size(); ++k) EXPECT_NEAR(got[k], want[k], rel * size) << k;
  }
  int returnCode(size_t step = 0) const { return stepAt(step)["returnCode"].get<int>(); }
};

// A collection of the three variables and a first-degree polynomial are the
// default model; the estimates are converged to 1e-8 (COEF), so 1e-6.
TEST_F(EffectFits, CollectionAndLinearPolynomialAreTheDefaultModel) {
  const ExpectedFit& want = kMest[0];
  ASSERT_STREQ(want.name, "bisquare");
  std::vector<double> all = want.estimates;
  all.push_back(want.scale);
  for (const char* effect : {"collection(airflow watertemp acidconc)", "poly(airflow watertemp acidconc)"}) {
    SCOPED_TRACE(effect);
    ASSERT_EQ(run(std::string("proc durafit data=sl; effect c = ") + effect + "; model stackloss = c; run;"), 0) << log_;
    expectClose(estimates(), all, 1e-6);
  }
  ASSERT_EQ(run("proc durafit data=sl; effect c = collection(airflow watertemp acidconc); model stackloss = c; run;"), 0);
  EXPECT_EQ(texts(object("ParmInfo"), "Parameter"),
            (std::vector<std::string>{"Intercept", "cairflow", "cwatertemp", "cacidconc"}));
}

// The quadratic polynomial equals the model of the same products, run by the
// same procedure: the same columns in the same order, so to rounding.
TEST_F(EffectFits, QuadraticPolynomialIsTheModelOfTheProducts) {
  ASSERT_EQ(run("proc durafit data=sl; model stackloss = airflow watertemp airflow*airflow airflow*watertemp "
                "watertemp*watertemp; run;\n"
                "proc durafit data=sl; effect p = poly(airflow watertemp / degree=2); model stackloss = p; run;\n"
                "proc durafit data=sl; effect p = poly(airflow watertemp / degree=2 noseparate); "
                "model stackloss = p; run;"),
            0)
      << log_;
  const std::vector<double> products = estimates(0);
  ASSERT_FALSE(products.empty());
  expectClose(estimates(1), products, 1e-12);
  expectClose(estimates(2), products, 1e-12);
  EXPECT_EQ(texts(object("ParmInfo", 1), "Parameter"),
            (std::vector<std::string>{"Intercept", "airflow", "watertemp", "airflow_2", "airflow_watertemp",
                                      "watertemp_2"}));
  // NOSEPARATE: one effect of five columns.
  const auto info = object("ParmInfo", 2);
  EXPECT_EQ(texts(info, "Effect"), (std::vector<std::string>{"Intercept", "p", "p", "p", "p", "p"}));
}

// STANDARDIZE: statsmodels on the standardised columns; the scale is that of
// the unstandardised fit (an affine change of the columns leaves it).
TEST_F(EffectFits, StandardizedPolynomials) {
  struct Case {
    const char* options;
    const char* expected;
  };
  for (const Case& k : {Case{"standardize", "range"}, Case{"standardize(method=moments)", "moments"}}) {
    SCOPED_TRACE(k.options);
    ASSERT_EQ(run(std::string("proc durafit data=sl; effect p = poly(airflow watertemp / degree=2 ") + k.options +
                  "); model stackloss = p; run;"),
              0)
        << log_;
    const EffectFit& want = effectFit(k.expected);
    std::vector<double> all = want.values;
    all.push_back(want.scale);
    expectClose(estimates(), all, 1e-6);
    EXPECT_EQ(texts(object("ParmInfo"), "Parameter"),
              (std::vector<std::string>{"Intercept", "s_airflow", "s_watertemp", "s_airflow_2",
                                        "s_airflow_s_watertemp", "s_watertemp_2"}));
  }
}

// Moments need usable observations: one gives 71, none 70; each ends the
// model data setup (724/28) with 1012.
TEST_F(EffectFits, MomentsWithoutEnoughObservations) {
  writeFile("one.csv", "y,x\n1,2\n.,4\n");
  writeFile("none.csv", "y,x\n.,2\n.,4\n");
  for (const auto& [data, number] : {std::pair{"one", 71}, std::pair{"none", 70}}) {
    SCOPED_TRACE(data);
    EXPECT_EQ(run(std::string("proc durafit data=") + data +
                  "; effect p = poly(x / standardize(method=moments)); model y = p; run;"),
              1);
    EXPECT_EQ(messages(0), (std::vector<std::pair<int, int>>{{174, number}, {724, 28}}));
    EXPECT_EQ(returnCode(), 1012);
  }
}

struct FixtureCase {
  const char* what;
  std::string effect;
  std::string columns;
  std::string extra;  // further statements of both steps
};
void PrintTo(const FixtureCase& c, std::ostream* os) { *os << c.what; }
std::vector<FixtureCase> fixtureCases() {
  return {
      {"multimember, weights, STDIZE", "class A B; effect m = mm(A B / weight=(w1 w2) stdize); model y = m x",
       "model y = dn1-dn4 x", ""},
      {"the same with NOEFFECT", "class A B; effect m = mm(A B / weight=(w1 w2) stdize noeffect); model y = m x",
       "model y = dm1-dm4 x", ""},
      {"collection", "class C; effect col = collection(x z C); model y = col", "model y = x z ca1 ca2", ""},
      {"WMOMENTS under WEIGHT",
       "effect p = poly(x z / degree=2 standardize(method=wmoments)); model y = p", "model y = p1-p5",
       "weight wt;"},
  };
}

class EffectFixtureRun : public EffectFits, public ::testing::WithParamInterface<FixtureCase> {};

// The fixture's effects against the fits of their columns as variables.
TEST_P(EffectFixtureRun, FixtureEffectsAreTheirDesignColumns) {
  const FixtureCase& k = GetParam();
  ASSERT_EQ(run("proc durafit data=fx; " + k.extra + k.effect + "; run;\nproc durafit data=fx; " + k.extra +
                k.columns + "; run;"),
            0)
      << log_;
  const std::vector<double> columns = estimates(1);
  ASSERT_FALSE(columns.empty());
  expectClose(estimates(0), columns, 1e-8);
  EXPECT_EQ(numbers(object("NObs", 0), "N"), numbers(object("NObs", 1), "N"));
}

INSTANTIATE_TEST_SUITE_P(Effects, EffectFixtureRun, ::testing::ValuesIn(fixtureCases()),
                         [](const ::testing::TestParamInfo<FixtureCase>& i) { return caseName(i.param.what); });

// NOEFFECT keeps the 4 rows without members.
TEST_F(EffectFits, NoEffectKeepsTheRowsWithoutMembers) {
  ASSERT_EQ(run("proc durafit data=fx; class A B; effect m = mm(A B / stdize noeffect); model y = m x; run;\n"
                "proc durafit data=fx; class A B; effect m = mm(A B / stdize); model y = m x; run;"),
            0);
  EXPECT_EQ(numbers(object("NObs", 0), "N"), (std::vector<double>{60, 60}));
  EXPECT_EQ(numbers(object("NObs", 1), "N"), (std::vector<double>{60, 56, 4}));
  EXPECT_EQ(texts(object("ParmInfo", 0), "Parameter"),
            (std::vector<std::string>{"Intercept", "mA", "mB", "mC", "mCCCC", "x"}));
}

TEST_F(EffectFits, CollectionColumnNames) {
  writeFile("c.csv", "y,x,z,A\n1,2,3,a1\n2,4,1,a2\n3,1,2,a1\n4,3,5,a2\n5,5,3,a1\n");
  const std::string step = "proc durafit data=c; class A; effect c = collection(x z A); model y = c; run;";
  ASSERT_EQ(run(step), 0) << log_;
  EXPECT_EQ(texts(object("ParmInfo"), "Parameter"),
            (std::vector<std::string>{"Intercept", "cx", "cz", "cA_a1", "cA_a2"}));
  ASSERT_EQ(run("options validvarname=any;\n" + step), 0) << log_;
  EXPECT_EQ(texts(object("ParmInfo"), "Parameter"),
            (std::vector<std::string>{"Intercept", "cx", "cz", "cA:a1", "cA:a2"}));
}

// BY groups whose members have other levels get their own columns.
TEST_F(EffectFits, ByGroupsHaveTheirOwnLevels) {
  // Group 1 has the levels p, q, r; group 2 q, s, tt (A and B by turns).
  writeFile("by.csv",
      "g,y,A,B,x\n"
      "1,0,p,q,0\n"
      "1,2.5,q,r,1\n"
      "1,5,r,p,2\n"
      "1,4.5,p,q,3\n"
      "1,7,q,r,4\n"
      "1,9.5,r,p,0\n"
      "1,9,p,q,1\n"
      "1,1,q,r,2\n"
      "1,3.5,r,p,3\n"
      "1,3,p,q,4\n"
      "1,5.5,q,r,0\n"
      "1,8,r,p,1\n"
      "2,7.5,q,s,2\n"
      "2,10,s,tt,3\n"
      "2,2,tt,q,4\n"
      "2,1.5,q,s,0\n"
      "2,4,s,tt,1\n"
      "2,6.5,tt,q,2\n"
      "2,6,q,s,3\n"
      "2,8.5,s,tt,4\n"
      "2,11,tt,q,0\n"
      "2,0,q,s,1\n"
      "2,2.5,s,tt,2\n"
      "2,5,tt,q,3\n");
  ASSERT_EQ(run("proc durafit data=by; by g; class A B; effect m = mm(A B); model y = m x; run;"), 0) << log_;
  EXPECT_EQ(texts(object("ParmInfo", 0, 0), "Parameter"),
            (std::vector<std::string>{"Intercept", "mp", "mq", "mr", "x"}));
  EXPECT_EQ(texts(object("ParmInfo", 0, 1), "Parameter"),
            (std::vector<std::string>{"Intercept", "mq", "ms", "mtt", "x"}));
}

}  // namespace
