// Goodness of fit, CovB and CorrB and the final weighted least squares of M
// fits through vorn on the stack-loss data, against independent values:
// data/make_gof_expected.py (statsmodels RLM fits of the model and of its
// null model, the statistics from their objectives) and
// data/make_fwls_expected.R (R lm).
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "e2e_fixture.h"

namespace {

struct Expected {
  const char* name;
  std::vector<double> values;
};
const Expected kGof[] = {
#include "data/gof_expected.inc"
};
const std::vector<double>& expected(const std::string& name) {
  for (const Expected& e : kGof)
    if (name == e.name) return e.values;
  throw std::runtime_error("no expected values " + name);
}

struct ExpectedLs {
  const char* name;
  std::vector<double> estimates, stdErrs;
  double scale;
};
const ExpectedLs kLs[] = {
#include "data/fwls_expected.inc"
};
const ExpectedLs& expectedLs(const std::string& name) {
  for (const ExpectedLs& e : kLs)
    if (name == e.name) return e;
  throw std::runtime_error("no expected fit " + name);
}

// The rows of a CSV text with one more column: its name, then a value per row.
template <class Fn>
std::string withColumn(const std::string& csv, const char* name, Fn value) {
  std::stringstream in(csv), out;
  std::string line;
  int row = -1;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    out << line << ',' << (row < 0 ? std::string(name) : value(row)) << '\n';
    ++row;
  }
  return out.str();
}

const std::string kModel = "model stackloss = airflow watertemp acidconc";
constexpr double kLargest = std::numeric_limits<double>::max();
using Msgs = std::vector<std::pair<int, int>>;

class GoodFitRun : public VornRun {
 protected:
  void SetUp() override {
    VornRun::SetUp();
    const std::string csv = readData("stackloss.csv");
    writeFile("sl.csv", csv);
    writeFile("slw.csv", withColumn(csv, "w", [](int) { return std::string("2.5"); }));
    // An exact copy of airflow: aliased in every fit.
    std::stringstream in(csv);
    std::string line;
    std::vector<std::string> air;
    std::getline(in, line);
    while (std::getline(in, line))
      if (!line.empty()) air.push_back(line.substr(0, line.find(',')));
    writeFile("slc.csv", withColumn(csv, "air2", [&](int i) { return air[i]; }));
  }
  // The messages of the null fit and of the statistics (724/178, 179, 76).
  Msgs nullFitMessages() const {
    Msgs out;
    for (const auto& m : messages(0))
      if (m.first == 724 && (m.second == 178 || m.second == 179 || m.second == 76)) out.push_back(m);
    return out;
  }
  std::vector<double> goodFit() const {
    const auto t = object("GoodFit");
    std::vector<double> v;
    if (t.is_null()) return v;
    for (const auto& r : t["rows"]) v.push_back(r[1].is_number() ? r[1].get<double>() : std::nan(""));
    return v;
  }
};

struct GofCase {
  const char* label;
  std::string program;
  const char* expected;
  Msgs nullFit;
};
void PrintTo(const GofCase& c, std::ostream* os) { *os << c.label; }

std::vector<GofCase> gofCases() {
  return {
      {"default", "proc durafit data=sl; " + kModel + "; run;", "default", {{724, 179}}},
      {"NOINT: no null fit", "proc durafit data=sl; " + kModel + " / noint; run;", "noint", {}},
      {"SCALE=HUBER, 1 - 1/n in the null model's constant", "proc durafit data=sl method=m(scale=huber); " + kModel + "; run;",
       "scale huber", {{724, 179}}},
      {"MAXITER=1", "proc durafit data=sl method=m(maxiter=1); " + kModel + "; run;", "maxiter 1", {{724, 178}}},
      {"SCALE=2.5", "proc durafit data=sl method=m(scale=2.5); " + kModel + "; run;", "scale 2.5", {{724, 179}}},
      {"constant WEIGHT", "proc durafit data=slw; weight w; " + kModel + "; run;", "weight 2.5", {{724, 179}}},
      {"utility stores", "%let _DURAFUTIL=ON;\nproc durafit data=sl; " + kModel + "; run;", "default", {{724, 179}}},
  };
}

class GoodFitCaseRun : public GoodFitRun, public ::testing::WithParamInterface<GofCase> {};

// Each statistic against the independent one. The fits stop at relative
// coefficient changes of 1e-8 against peers iterated to 1e-14, so the
// objectives agree to about 1e-8: 1e-6 relative.
TEST_P(GoodFitCaseRun, StatisticsAgreeWithTheIndependentFits) {
  const GofCase& c = GetParam();
  run(c.program);
  EXPECT_EQ(nullFitMessages(), c.nullFit);
  const std::vector<double> got = goodFit();
  const std::vector<double>& want = expected(c.expected);
  ASSERT_EQ(got.size(), 4u);
  for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(got[k], want[k], 1e-6 * std::fabs(want[k])) << k;
}

INSTANTIATE_TEST_SUITE_P(Fits, GoodFitCaseRun, ::testing::ValuesIn(gofCases()),
                         [](const ::testing::TestParamInfo<GofCase>& i) { return caseName(i.param.label); });

// The null model's start is the weighted mean of y - offset: a constant
// WEIGHT with a fixed scale leaves R-Square where the unweighted fit has it.
TEST_F(GoodFitRun, ConstantWeightAtAFixedScaleKeepsRSquare) {
  run("proc durafit data=slw method=m(scale=2.5); weight w; " + kModel + "; run;");
  ASSERT_EQ(goodFit().size(), 4u);
  EXPECT_NEAR(goodFit()[0], expected("scale 2.5")[0], 1e-6 * expected("scale 2.5")[0]);
}

TEST_F(GoodFitRun, TableLayout) {
  run("proc durafit data=sl; " + kModel + "; run;");
  const auto t = object("GoodFit");
  ASSERT_FALSE(t.is_null());
  EXPECT_EQ(t["template"], "vorn.Durafit.GoodFit");
  EXPECT_EQ(t["label"], "Goodness-of-Fit Statistics");
  std::vector<std::string> names, labels, rows;
  for (const auto& c : t["columns"]) {
    names.push_back(c["name"]);
    labels.push_back(c["label"]);
  }
  for (const auto& r : t["rows"]) rows.push_back(r[0]);
  EXPECT_EQ(names, (std::vector<std::string>{"Name", "Value"}));
  EXPECT_EQ(labels, (std::vector<std::string>{"Statistic", "Value"}));
  EXPECT_EQ(t["columns"][0]["length"], 8);
  EXPECT_EQ(rows, (std::vector<std::string>{"R-Square", "AICR", "BICR", "Deviance"}));

  run("proc durafit data=sl; " + kModel + " / nogoodfit; run;");
  EXPECT_TRUE(object("GoodFit").is_null());
  EXPECT_TRUE(nullFitMessages().empty());
}

// Degenerate null models on small fixtures. A response symmetric about 0
// puts the null location at exactly 0, where the relative change is 0/0:
// it counts as converged (179), not as a run to the iteration limit. A
// constant response has every null residual 0 under a fixed scale: R-Square
// 0 and the largest double for the others.
TEST_F(GoodFitRun, DegenerateNullModels) {
  std::string alt = "x,y\n", flat = "x,y\n";
  for (int i = 1; i <= 8; ++i) {
    alt += std::to_string(i) + "," + (i % 2 ? "-1" : "1") + "\n";
    flat += std::to_string(i) + ",3\n";
  }
  writeFile("alt.csv", alt);
  writeFile("flat.csv", flat);
  run("proc durafit data=alt; model y = x; run;");
  EXPECT_EQ(nullFitMessages(), (Msgs{{724, 179}}));
  EXPECT_EQ(goodFit().size(), 4u);

  run("proc durafit data=flat method=m(scale=1 convergence=resid); model y = x; run;");
  EXPECT_EQ(nullFitMessages(), (Msgs{{724, 179}}));
  EXPECT_EQ(goodFit(), (std::vector<double>{0.0, kLargest, kLargest, kLargest}));
}

// CovB and CorrB over the kept parameters, labelled with the design-column
// names, against statsmodels' cov_params: entry (i, j) to 1e-5 se_i se_j
// (the covariance is formed at residuals converged to 1e-8), CorrB's
// diagonal 1 to 1e-15.
TEST_F(GoodFitRun, CovarianceAndCorrelationTables) {
  const std::vector<std::string> names{"Intercept", "airflow", "watertemp", "acidconc"};
  for (const char* form : {"H1", "H2", "H3"}) {
    SCOPED_TRACE(form);
    run(std::string("proc durafit data=slc method=m(asympcov=") + form + "); model stackloss = airflow air2 watertemp acidconc / covb corrb; run;");
    const std::vector<double>& want = expected(std::string("covb ") + form);
    std::vector<std::string> order;
    for (const auto& o : stepAt(0)["objects"])
      if (o["kind"] == "matrix") order.push_back(o["name"]);
    EXPECT_EQ(order, (std::vector<std::string>{"CovB", "CorrB"}));
    const auto covb = object("CovB"), corrb = object("CorrB");
    ASSERT_FALSE(covb.is_null());
    ASSERT_FALSE(corrb.is_null());
    EXPECT_EQ(covb["template"], "Vorn.Durafit.CovB");
    EXPECT_EQ(corrb["template"], "Vorn.Durafit.CorrB");
    EXPECT_EQ(covb["form"], "sb");
    EXPECT_EQ(covb["rowNames"], nlohmann::json(names));
    EXPECT_EQ(covb["colNames"], nlohmann::json(names));
    EXPECT_EQ(corrb["rowNames"], nlohmann::json(names));
    ASSERT_EQ(covb["nrows"], 4);
    for (int i = 0; i < 4; ++i) {
      const double si = std::sqrt(want[i * 5]);
      for (int j = 0; j < 4; ++j) {
        const double sj = std::sqrt(want[j * 5]);
        EXPECT_NEAR(covb["values"][i][j].get<double>(), want[i * 4 + j], 1e-5 * si * sj) << i << "," << j;
        const double r = corrb["values"][i][j].get<double>();
        if (i == j) EXPECT_NEAR(r, 1.0, 1e-15);
        else EXPECT_NEAR(r, want[i * 4 + j] / (si * sj), 1e-5) << i << "," << j;
      }
    }
  }
  run("proc durafit data=sl; " + kModel + " / covb; run;");
  EXPECT_FALSE(object("CovB").is_null());
  EXPECT_TRUE(object("CorrB").is_null());
  run("proc durafit data=sl; " + kModel + " / corrb; run;");
  EXPECT_TRUE(object("CovB").is_null());
  EXPECT_FALSE(object("CorrB").is_null());
}

struct FwlsCase {
  const char* label;
  std::string program;
  const char* expected;
  bool aliased = false;  // air2, a copy of airflow, in the model
};
void PrintTo(const FwlsCase& c, std::ostream* os) { *os << c.label; }

std::vector<FwlsCase> fwlsCases() {
  return {
      {"observations 4 and 21 are outliers", "proc durafit data=sl fwls; " + kModel + "; run;", "without 4 and 21"},
      {"CUTOFF=5: no outlier", "proc durafit data=sl fwls; " + kModel + " / cutoff=5; run;", "all rows"},
      {"NODIAG keeps every observation", "proc durafit data=sl fwls; " + kModel + " / nodiag; run;", "all rows"},
      {"WEIGHT", "proc durafit data=slw fwls; weight w; " + kModel + " / nodiag; run;", "weight 2.5"},
      {"an aliased column", "proc durafit data=slc fwls; model stackloss = airflow air2 watertemp acidconc / nodiag; run;",
       "all rows", true},
  };
}

class FwlsCaseRun : public GoodFitRun, public ::testing::WithParamInterface<FwlsCase> {};

// ParameterEstimatesF against R's lm. The sweep of the weighted
// crossproducts rounds on a matrix of condition about 1e4: 1e-8 relative.
TEST_P(FwlsCaseRun, FinalWeightedLeastSquares) {
  const FwlsCase& c = GetParam();
  run(c.program);
  const ExpectedLs& want = expectedLs(c.expected);
  const auto t = object("ParameterEstimatesF");
  ASSERT_FALSE(t.is_null());
  EXPECT_EQ(t["template"], "vorn.Durafit.ParameterEstimatesF");
  EXPECT_EQ(t["label"], "Final Weighted Least-Squares Estimates");
  std::vector<nlohmann::json> rows;
  for (const auto& r : t["rows"])
    if (r[0] != "air2") rows.push_back(r);
  ASSERT_EQ(rows.size(), 5u);
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(rows[k][1], 1);
    EXPECT_NEAR(rows[k][2].get<double>(), want.estimates[k], 1e-8 * std::fabs(want.estimates[k])) << k;
    EXPECT_NEAR(rows[k][3].get<double>(), want.stdErrs[k], 1e-8 * want.stdErrs[k]) << k;
  }
  EXPECT_EQ(rows[4][0], "Scale");
  EXPECT_EQ(rows[4][1], 1);
  EXPECT_NEAR(rows[4][2].get<double>(), want.scale, 1e-8 * want.scale);
  for (size_t k = 3; k < 8; ++k) EXPECT_EQ(rows[4][k], "-");
  if (c.aliased) {
    ASSERT_EQ(t["rows"].size(), 6u);
    const auto& aliased = t["rows"][2];
    EXPECT_EQ(aliased[0], "air2");
    EXPECT_EQ(aliased[1], 0);
    EXPECT_EQ(aliased[2], 0.0);
    for (size_t k = 3; k < 8; ++k) EXPECT_EQ(aliased[k], ".");
  }
}

INSTANTIATE_TEST_SUITE_P(Fits, FwlsCaseRun, ::testing::ValuesIn(fwlsCases()),
                         [](const ::testing::TestParamInfo<FwlsCase>& i) { return caseName(i.param.label); });

// ALPHA=0.1: the limit labels and the dynamic carry 90.
TEST_F(GoodFitRun, FinalWeightedLeastSquaresAtAlpha) {
  run("proc durafit data=sl fwls; " + kModel + " / nodiag alpha=0.1; run;");
  const auto t = object("ParameterEstimatesF");
  ASSERT_FALSE(t.is_null());
  EXPECT_EQ(t["dynamics"]["alpha"], "90");
  EXPECT_EQ(t["columns"][4]["label"], "90% Lower Confidence Limit");
  const double z = 1.6448536269514722;
  const auto& row = t["rows"][1];
  EXPECT_NEAR(row[4].get<double>(), row[2].get<double>() - z * row[3].get<double>(), 1e-12);
}

}  // namespace
