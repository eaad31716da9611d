// Awkward data through whole steps: the right numbers where an answer
// exists (checked against the same data rescaled), otherwise a numbered
// message and a clean end.
#include <cmath>
#include <filesystem>
#include <functional>
#include <tuple>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_fixture.h"

namespace {

struct Row {
  std::vector<double> v;  // airflow, watertemp, acidconc, stackloss
};

std::vector<Row> stackloss() {
  std::ifstream in(std::filesystem::path(__FILE__).parent_path() / "data" / "stackloss.csv");
  std::string line;
  std::getline(in, line);
  std::vector<Row> rows;
  while (std::getline(in, line)) {
    std::stringstream s(line);
    Row r;
    std::string cell;
    while (std::getline(s, cell, ',')) r.v.push_back(std::stod(cell));
    rows.push_back(r);
  }
  return rows;
}

std::string csvOf(const std::vector<Row>& rows, const std::vector<double>& factor) {
  std::string out = "airflow,watertemp,acidconc,stackloss\n";
  char buf[64];
  for (const Row& r : rows) {
    for (size_t j = 0; j < r.v.size(); ++j) {
      std::snprintf(buf, sizeof buf, "%.17g", r.v[j] * factor[j]);
      out += buf;
      out += j + 1 < r.v.size() ? "," : "\n";
    }
  }
  return out;
}

class AwkwardData : public VornRun {
 protected:
  // Estimate and StdErr of each parameter row of ParameterEstimates.
  std::vector<std::pair<double, double>> estimates() const {
    std::vector<std::pair<double, double>> out;
    for (const auto& o : stepAt(0)["objects"]) {
      if (o["name"] != "ParameterEstimates") continue;
      size_t est = 0, se = 0;
      for (size_t c = 0; c < o["columns"].size(); ++c) {
        if (o["columns"][c]["name"] == "Estimate") est = c;
        if (o["columns"][c]["name"] == "StdErr") se = c;
      }
      for (const auto& r : o["rows"])
        if (r[0] != "Scale") out.emplace_back(r[est].get<double>(), r[se].get<double>());
    }
    return out;
  }
};

// Multiplying a regressor by f divides its estimate and standard error by f
// and leaves every other estimate and standard error as it was.
TEST_F(AwkwardData, RescalingARegressorChangesOnlyItsOwnEstimateAndStdErr) {
  const std::vector<Row> rows = stackloss();
  const char* model = "model stackloss = airflow watertemp acidconc";
  const struct {
    const char* method;
    const char* modelOptions;
  } kFits[] = {{"", ""}, {"method=m(asympcov=h2)", ""}, {"method=m(asympcov=h3)", ""}, {"", " / noint"}};
  for (const auto& fit : kFits) {
    const std::string program =
        std::string("proc durafit data=d ") + fit.method + "; " + model + fit.modelOptions + "; run;";
    writeFile("d.csv", csvOf(rows, {1, 1, 1, 1}));
    ASSERT_EQ(run(program), 0) << log_;
    const auto base = estimates();
    ASSERT_EQ(base.size(), fit.modelOptions[0] ? 3u : 4u);
    const size_t first = fit.modelOptions[0] ? 0 : 1;  // the airflow row
    for (double f : {1e-10, 1e-8, 1e-4, 1e4, 1e8, 1e10}) {
      for (size_t var = 0; var < 3; ++var) {
        SCOPED_TRACE(std::string(fit.method) + fit.modelOptions + ", variable " + std::to_string(var) +
                     " times " + std::to_string(f));
        std::vector<double> factor{1, 1, 1, 1};
        factor[var] = f;
        writeFile("d.csv", csvOf(rows, factor));
        ASSERT_EQ(run(program), 0) << log_;
        const auto scaled = estimates();
        ASSERT_EQ(scaled.size(), base.size());
        for (size_t k = 0; k < base.size(); ++k) {
          const double back = k == first + var ? f : 1.0;
          // The fit works on standardised columns, so only rounding differs.
          EXPECT_NEAR(scaled[k].first * back, base[k].first, 1e-8 * std::fabs(base[k].first)) << k;
          EXPECT_NEAR(scaled[k].second * back, base[k].second, 1e-8 * base[k].second) << k;
        }
      }
    }
  }
}

// The same for the methods with a random start: the start sees the same
// standardised rows, so the fits agree to rounding.
TEST_F(AwkwardData, RescalingARegressorUnderSAndMm) {
  const std::vector<Row> rows = stackloss();
  for (const char* method : {"method=s seed=7", "method=mm seed=7", "method=mm(initest=s) seed=7"}) {
    const std::string program =
        std::string("proc durafit data=d ") + method + "; model stackloss = airflow watertemp acidconc; run;";
    writeFile("d.csv", csvOf(rows, {1, 1, 1, 1}));
    ASSERT_EQ(run(program), 0) << log_;
    const auto base = estimates();
    ASSERT_EQ(base.size(), 4u);
    for (double f : {1e-10, 1e10}) {
      SCOPED_TRACE(std::string(method) + " times " + std::to_string(f));
      writeFile("d.csv", csvOf(rows, {f, 1, 1, 1}));
      ASSERT_EQ(run(program), 0) << log_;
      const auto scaled = estimates();
      ASSERT_EQ(scaled.size(), 4u);
      for (size_t k = 0; k < 4; ++k) {
        const double back = k == 1 ? f : 1.0;
        EXPECT_NEAR(scaled[k].first * back, base[k].first, 1e-8 * std::fabs(base[k].first)) << k;
        EXPECT_NEAR(scaled[k].second * back, base[k].second, 1e-8 * base[k].second) << k;
      }
    }
  }
}

// The final weighted least-squares fit of the same data, rescaled.
TEST_F(AwkwardData, RescalingARegressorUnderTheFinalWeightedFit) {
  const std::vector<Row> rows = stackloss();
  const auto fwls = [&](double f) {
    writeFile("d.csv", csvOf(rows, {f, 1, 1, 1}));
    EXPECT_EQ(run("proc durafit data=d fwls; model stackloss = airflow watertemp acidconc; run;"), 0) << log_;
    std::vector<std::pair<double, double>> out;
    for (const auto& o : stepAt(0)["objects"])
      if (o["name"] == "ParameterEstimatesF")
        for (const auto& r : o["rows"])
          if (r[0] != "Scale") out.emplace_back(r[2].get<double>(), r[3].get<double>());
    return out;
  };
  const auto base = fwls(1);
  ASSERT_EQ(base.size(), 4u);
  for (double f : {1e-10, 1e10}) {
    SCOPED_TRACE(f);
    const auto scaled = fwls(f);
    ASSERT_EQ(scaled.size(), 4u);
    for (size_t k = 0; k < 4; ++k) {
      const double back = k == 1 ? f : 1.0;
      EXPECT_NEAR(scaled[k].first * back, base[k].first, 1e-8 * std::fabs(base[k].first)) << k;
      EXPECT_NEAR(scaled[k].second * back, base[k].second, 1e-8 * base[k].second) << k;
    }
  }
}

// The robust tests of a model with a rescaled regressor are the same tests:
// the Rn2 form of that regressor and the Rho test of the others, whose
// reduced model keeps it.
TEST_F(AwkwardData, RescalingARegressorKeepsTheRobustTests) {
  const std::vector<Row> rows = stackloss();
  const auto statistics = [&](double f) {
    writeFile("d.csv", csvOf(rows, {f, 1, 1, 1}));
    EXPECT_EQ(run("proc durafit data=d; model stackloss = airflow watertemp acidconc; test airflow; "
                  "test watertemp acidconc; run;"),
              0)
        << log_;
    std::vector<double> out;  // Rn2 of the first test, Rho and its DF of the second
    int table = 0;
    for (const auto& o : stepAt(0)["objects"]) {
      if (o["name"] != "Tests") continue;
      ++table;
      for (const auto& r : o["rows"])
        for (size_t c = 0; c + 2 < r.size(); ++c) {
          if (table == 1 && r[c] == "Rn2") out.push_back(r[c + 1].get<double>());
          if (table == 2 && r[c] == "Rho") {
            out.push_back(r[c + 1].is_number() ? r[c + 1].get<double>() : -1.0);
            out.push_back(r[c + 3].is_number() ? r[c + 3].get<double>() : -1.0);
          }
        }
    }
    return out;
  };
  const auto base = statistics(1);
  ASSERT_EQ(base.size(), 3u);
  ASSERT_GT(base[0], 1.0);
  ASSERT_GT(base[1], 0.0);
  for (double f : {1e-10, 1e10}) {
    SCOPED_TRACE(f);
    const auto scaled = statistics(f);
    ASSERT_EQ(scaled.size(), 3u);
    EXPECT_NEAR(scaled[0], base[0], 1e-8 * base[0]);
    EXPECT_NEAR(scaled[1], base[1], 1e-8 * base[1]);
    EXPECT_EQ(scaled[2], base[2]);
  }
}

// Two regressors of very different units in one model.
TEST_F(AwkwardData, RegressorsOfVeryDifferentUnitsKeepTheirStandardErrors) {
  const std::string unitData = "y,u,v\n1,1,3\n3,2,1\n2,3,4\n5,4,1\n4,5,5\n7,6,9\n6,7,2\n";
  std::string scaledData = "y,x1,x2\n";
  std::stringstream in(unitData);
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    double y, u, v;
    std::sscanf(line.c_str(), "%lf,%lf,%lf", &y, &u, &v);
    char buf[128];
    std::snprintf(buf, sizeof buf, "%.17g,%.17g,%.17g\n", y, u * 1e-8, v * 1e8);
    scaledData += buf;
  }
  writeFile("a.csv", unitData);
  ASSERT_EQ(run("proc durafit data=a; model y = u v; run;"), 0) << log_;
  const auto base = estimates();
  writeFile("b.csv", scaledData);
  ASSERT_EQ(run("proc durafit data=b; model y = x1 x2; run;"), 0) << log_;
  const auto scaled = estimates();
  ASSERT_EQ(base.size(), 3u);
  ASSERT_EQ(scaled.size(), 3u);
  const double back[] = {1, 1e-8, 1e8};
  for (size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_GT(scaled[k].second, 0.0);
    EXPECT_NEAR(scaled[k].first * back[k], base[k].first, 1e-8 * std::fabs(base[k].first));
    EXPECT_NEAR(scaled[k].second * back[k], base[k].second, 1e-8 * base[k].second);
  }
}

}  // namespace

namespace {

// Every allocation of a whole step failing in turn: each failed run ends
// with exit status 1 and an ERROR line that says why, never a crash.
class AllocationSweep : public VornRun, public ::testing::WithParamInterface<const char*> {};

std::string rows28() {
  // y = 1 + x1 - x2 / 2 + 0.3 g + noise, two gross outliers; g in a..d.
  std::string csv = "y,x1,x2,g\n";
  for (int i = 0; i < 28; ++i) {
    const double x1 = (i * 37 % 28) / 7.0 - 2, x2 = (i * 11 % 28) / 9.0 - 1.5;
    const double y = 1 + x1 - 0.5 * x2 + 0.3 * (i % 4) + ((i * 7919) % 13 - 6) / 12.0 + (i == 3 || i == 17 ? 8 : 0);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%.6f,%.6f,%.6f,%c\n", y, x1, x2, "abcd"[i % 4]);
    csv += buf;
  }
  return csv;
}

TEST_P(AllocationSweep, EveryFailedAllocationEndsTheStepWithAReason) {
  writeFile("a.csv", rows28());
  const std::string program = std::string("proc durafit data=a ") + GetParam() + ";\n";
  int k = 1;
  for (; k < 3000; ++k) {
    const int status = run(program, "--fail-alloc " + std::to_string(k));
    if (status == 0) break;
    ASSERT_EQ(status, 1) << "allocation " << k << "\n" << log_;
    ASSERT_NE(log_.find("ERROR"), std::string::npos) << "allocation " << k << " ended silently\n" << log_;
  }
  EXPECT_GT(k, 1);
  EXPECT_LT(k, 3000) << "no run got through";
}

// Quartiles of values near the largest double: their midpoints stay finite
// (four values of 1e308: every quartile 1e308, the MAD 0).
TEST_F(VornRun, QuartilesOfHugeValuesStayFinite) {
  writeFile("h.csv", "y,x,z\n1,1e308,1\n2.5,1e308,2\n2,1e308,4\n4.5,1e308,3\n");
  ASSERT_EQ(run("proc durafit data=h; model y = x z; run;"), 0) << log_;
  nlohmann::json summary;
  for (const auto& o : stepAt(0)["objects"])
    if (o["name"] == "SummaryStatistics") summary = o;
  ASSERT_FALSE(summary.is_null());
  const auto& x = summary["rows"].at(0);
  ASSERT_EQ(x[0], "x");
  // Q1, Median and Q3 of four values average pairs of 1e308.
  for (int c = 1; c <= 3; ++c) EXPECT_EQ(x[c], 1e308) << c;
  EXPECT_EQ(x[6], 0.0);
}

INSTANTIATE_TEST_SUITE_P(
    Methods, AllocationSweep,
    ::testing::Values("; class g; model y = x1 x2 g / itprint$; run;",
                      "method=lts; class g; model y = x1 x2 g; run;",
                      "method=s; class g; model y = x1 x2 g; run;",
                      "method=mm; class g; model y = x1 x2 g; run;",
                      "method=mm(initest=s); class g; model y = x1 x2 g; run;",
                      "; class g; model y = x1 x2 g; output out=o p=p r=r; run;"));

}  // namespace

namespace {

// Data that cannot be fitted, or only just: each method ends cleanly, with
// a numbered message where it cannot give an answer, and never prints a
// number that is not finite without saying why.
struct AwkwardCase {
  const char* name;
  std::string csv;
  const char* statements;  // after the PROC statement's own options
};

std::string rowsOf(int n, const std::function<std::string(int)>& row, const char* header = "y,x1,x2") {
  std::string csv = std::string(header) + "\n";
  for (int i = 0; i < n; ++i) csv += row(i) + "\n";
  return csv;
}

std::string num(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// A plain regression row: y = 2 + x1 - x2 + noise, outliers at 3 and 11.
std::string plain(int i) {
  const double x1 = (i * 37 % 29) / 5.0, x2 = (i * 13 % 31) / 7.0;
  const double e = ((i * 7919) % 17 - 8) / 10.0 + (i == 3 || i == 11 ? 9 : 0);
  return num(2 + x1 - x2 + e) + "," + num(x1) + "," + num(x2);
}

std::vector<AwkwardCase> awkwardCases() {
  const char* model = "model y = x1 x2; run;";
  std::vector<AwkwardCase> c;
  c.push_back({"AllValuesOfARegressorMissing", rowsOf(20, [](int i) { return num(i % 7) + "," + num(i) + ",."; }), model});
  c.push_back({"ConstantRegressor", rowsOf(20, [](int i) { return num(i % 7 + i) + "," + num(i) + ",3"; }), model});
  c.push_back({"CollinearRegressors",
               rowsOf(20, [](int i) { return num(i % 5 + i) + "," + num(i) + "," + num(2.0 * i); }), model});
  c.push_back({"FewerObservationsThanParameters", rowsOf(2, plain), model});
  c.push_back({"AsManyObservationsAsParameters", rowsOf(3, plain), model});
  c.push_back({"OneObservationMoreThanParameters", rowsOf(4, plain), model});
  c.push_back({"ExactFitOfEveryObservation",
               rowsOf(20, [](int i) { return num(1 + 2.0 * i - 0.5 * (i % 3)) + "," + num(i) + "," + num(i % 3); }),
               model});
  c.push_back({"ExactFitOfMoreThanHalf", rowsOf(21, [](int i) {
                 const double y = 1 + 2.0 * i - 0.5 * (i % 3) + (i % 3 == 0 ? 10.0 + i : 0.0);
                 return num(y) + "," + num(i) + "," + num(i % 3);
               }), model});
  c.push_back({"EveryResponseEqual", rowsOf(20, [](int i) { return "5," + num(i) + "," + num(i % 4); }), model});
  c.push_back({"SingleObservation", rowsOf(1, plain), model});
  c.push_back({"ValuesNear1e300", rowsOf(24, [](int i) {
                 const double x1 = (i * 37 % 29) / 5.0, x2 = (i * 13 % 31) / 7.0;
                 return num(2 + x1 - x2 + ((i * 7919) % 17 - 8) / 10.0) + "," + num(x1 * 1e300) + "," + num(x2);
               }), model});
  c.push_back({"ValuesNear1eMinus300", rowsOf(24, [](int i) {
                 const double x1 = (i * 37 % 29) / 5.0, x2 = (i * 13 % 31) / 7.0;
                 return num(2 + x1 - x2 + ((i * 7919) % 17 - 8) / 10.0) + "," + num(x1 * 1e-300) + "," + num(x2);
               }), model});
  c.push_back({"WeightsZeroNegativeMissingAndHuge", rowsOf(24, [](int i) {
                 const char* w = i == 2 ? "0" : i == 5 ? "-1" : i == 8 ? "." : i == 13 ? "1e12" : "1";
                 return plain(i) + "," + w;
               }, "y,x1,x2,w"), "weight w; model y = x1 x2; run;"});
  c.push_back({"ByGroupWithOneObservationBetweenOthers", rowsOf(41, [](int i) {
                 return plain(i) + "," + std::to_string(i < 20 ? 1 : i == 20 ? 2 : 3);
               }, "y,x1,x2,g"), "by g; model y = x1 x2; run;"});
  c.push_back({"ClassWithOneLevel", rowsOf(20, [](int i) { return plain(i) + ",a"; }, "y,x1,x2,g"),
               "class g; model y = x1 x2 g; run;"});
  c.push_back({"ClassLevelSeenOnce", rowsOf(20, [](int i) { return plain(i) + "," + (i == 7 ? "z" : i % 2 ? "a" : "b"); },
                                           "y,x1,x2,g"),
               "class g; model y = x1 x2 g; run;"});
  c.push_back({"MoreClassLevelsThanObservations", rowsOf(8, [](int i) { return plain(i) + ",l" + std::to_string(i); },
                                                       "y,x1,x2,g"),
               "class g; model y = x1 x2 g; run;"});
  return c;
}

struct Method {
  const char* name;
  const char* options;
  const char* modelOptions = "";  // added to the MODEL statement
};
const Method kMethods[] = {{"M", ""},
                           {"MM", "method=mm seed=5"},
                           {"S", "method=s seed=5"},
                           {"LTS", "method=lts seed=5"},
                           {"MWithLeverage", "seed=5", " / diagnostics leverage"},
                           {"LTSWithLeverage", "method=lts seed=5", " / diagnostics leverage"}};

class AwkwardCases : public VornRun,
                     public ::testing::WithParamInterface<std::tuple<AwkwardCase, Method>> {};

TEST_P(AwkwardCases, EndCleanlyWithAnswersOrMessages) {
  const AwkwardCase& c = std::get<0>(GetParam());
  const Method& m = std::get<1>(GetParam());
  writeFile("d.csv", c.csv);
  std::string statements = c.statements;
  const size_t end = statements.rfind("; run;");
  if (end != std::string::npos) statements.insert(end, m.modelOptions);
  const int status = run(std::string("proc durafit data=d ") + m.options + "; " + statements);
  // Every case is a statement the procedure accepts: what fails is the data.
  ASSERT_TRUE(log_.find("Syntax error") == std::string::npos) << log_;
  ASSERT_TRUE(status == 0 || status == 1) << log_;
  ASSERT_FALSE(doc_["steps"].empty()) << log_;
  const auto& step = stepAt(0);
  bool warned = false, erred = false;
  for (const auto& msg : step["messages"]) {
    warned = warned || msg["severity"] == "warning" || msg["severity"] == "error";
    erred = erred || msg["severity"] == "error";
  }
  // A step that fails says why.
  if (status != 0) {
    EXPECT_TRUE(erred) << log_;
  }
  // Numbers that are not finite only beside a warning.
  bool nonFinite = false;
  for (const auto& o : step["objects"]) {
    if (o["kind"] != "table" || !o.contains("rows")) continue;
    for (const auto& r : o["rows"])
      for (const auto& v : r)
        if (v.is_string() && (v == "NaN" || v == "Inf" || v == "-Inf")) nonFinite = true;
  }
  if (nonFinite) {
    EXPECT_TRUE(warned) << "a table holds a number that is not finite, and no warning says why\n" << log_;
  }
  // A fit reported as done has estimates to show.
  if (status == 0 && !warned) {
    bool estimates = false;
    for (const auto& o : step["objects"])
      estimates = estimates || o["name"] == "ParameterEstimates" || o["name"] == "LTSEstimates" ||
                  o["name"] == "LTSLocationScale";
    EXPECT_TRUE(estimates) << log_;
  }
}

INSTANTIATE_TEST_SUITE_P(Data, AwkwardCases, ::testing::Combine(::testing::ValuesIn(awkwardCases()),
                                                                 ::testing::ValuesIn(kMethods)),
                         [](const ::testing::TestParamInfo<AwkwardCases::ParamType>& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

}  // namespace

namespace {

class AwkwardAnswers : public AwkwardData {
 protected:
  std::vector<std::pair<double, double>> fit(const std::string& csv, const std::string& options,
                                             const std::string& statements = "model y = x1 x2; run;",
                                             int status = 0) {
    writeFile("d.csv", csv);
    EXPECT_EQ(run("proc durafit data=d " + options + "; " + statements), status) << log_;
    return estimates();
  }
  static void expectSame(const std::vector<std::pair<double, double>>& a,
                         const std::vector<std::pair<double, double>>& b, const std::vector<double>& back = {}) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t k = 0; k < a.size(); ++k) {
      const double f = k < back.size() ? back[k] : 1.0;
      EXPECT_NEAR(a[k].first * f, b[k].first, 1e-9 * std::fabs(b[k].first) + 1e-300) << k;
    }
  }
};

// Orders of summing differ, so the answers agree to rounding.
TEST_F(AwkwardAnswers, PermutedAndDuplicatedRowsGiveTheSameEstimates) {
  std::vector<std::string> rows;
  for (int i = 0; i < 30; ++i) rows.push_back(plain(i));
  const auto csv = [](const std::vector<std::string>& r) {
    std::string s = "y,x1,x2\n";
    for (const std::string& x : r) s += x + "\n";
    return s;
  };
  std::vector<std::string> permuted;
  for (int i = 0; i < 30; ++i) permuted.push_back(rows[(i * 7) % 30]);
  std::vector<std::string> twice = rows;
  twice.insert(twice.end(), rows.begin(), rows.end());
  for (const char* m : {"", "method=mm(initest=s) seed=3"}) {
    SCOPED_TRACE(m);
    const auto base = fit(csv(rows), m);
    ASSERT_EQ(base.size(), 3u);
    expectSame(fit(csv(permuted), m), base);
  }
  expectSame(fit(csv(twice), ""), fit(csv(rows), ""));
}

TEST_F(AwkwardAnswers, HugeAndTinyColumnsGiveTheRescaledFit) {
  for (double f : {1e300, 1e-300}) {
    SCOPED_TRACE(f);
    std::string scaled = "y,x1,x2\n", unit = "y,x1,x2\n";
    for (int i = 0; i < 24; ++i) {
      const double x1 = (i * 37 % 29) / 5.0, x2 = (i * 13 % 31) / 7.0;
      const double y = 2 + x1 - x2 + ((i * 7919) % 17 - 8) / 10.0;
      unit += num(y) + "," + num(x1) + "," + num(x2) + "\n";
      scaled += num(y) + "," + num(x1 * f) + "," + num(x2) + "\n";
    }
    const auto base = fit(unit, "");
    const auto big = fit(scaled, "");
    ASSERT_EQ(big.size(), 3u);
    expectSame(big, base, {1, f, 1});
    EXPECT_NEAR(big[1].second * f, base[1].second, 1e-9 * base[1].second);
    EXPECT_NEAR(big[0].second, base[0].second, 1e-9 * base[0].second);
  }
}

TEST_F(AwkwardAnswers, AOneObservationGroupLeavesTheOtherGroupsAsAlone) {
  std::string all = "y,x1,x2,g\n", first = "y,x1,x2,g\n", last = "y,x1,x2,g\n";
  for (int i = 0; i < 41; ++i) {
    const std::string row = plain(i) + "," + std::to_string(i < 20 ? 1 : i == 20 ? 2 : 3) + "\n";
    all += row;
    (i < 20 ? first : last) += i == 20 ? "" : row;
  }
  const auto group1 = fit(first, "", "by g; model y = x1 x2; run;");
  const auto group3 = fit(last, "", "by g; model y = x1 x2; run;");
  // The middle group cannot be fitted: the step's return code says so.
  const auto both = fit(all, "", "by g; model y = x1 x2; run;", 1);
  ASSERT_EQ(group1.size(), 3u);
  ASSERT_GE(both.size(), 6u);
  expectSame(std::vector<std::pair<double, double>>(both.begin(), both.begin() + 3), group1);
  expectSame(std::vector<std::pair<double, double>>(both.end() - 3, both.end()), group3);
}

}  // namespace

namespace {

struct HugeSummary {
  const char* name;
  const char* csv;
  const char* variable;
  double mean, sd, mad;  // INFINITY: beyond the largest double
};
const HugeSummary kHugeSummaries[] = {
#include "data/huge_values.inc"
};

// Huge and tiny numbers: summary statistics of values near the largest
// double against their exact values (data/make_huge_values.py), and every
// figure that cannot be a finite double named by a warning (724/495, 496) or
// refused with an error (724/494): the step's messages of those numbers,
// with their arguments, are exactly the ones listed.
TEST_F(VornRun, HugeAndTinyNumbersAreRightOrNamed) {
  struct Case {
    std::string name, csv, program;
    std::vector<std::pair<int, nlohmann::json>> messages;
    const HugeSummary* summary = nullptr;
    int exitStatus = -1;  // -1: not checked (the fits of such values may fail on their own)
  };
  std::vector<Case> cases;
  for (const HugeSummary& h : kHugeSummaries) {
    Case c{h.name, h.csv, "proc durafit data=h; model y = x; run;", {}, &h};
    if (std::isinf(h.sd)) c.messages.push_back({496, {"standard deviation", h.variable}});
    if (std::isinf(h.mad)) c.messages.push_back({496, {"MAD", h.variable}});
    cases.push_back(c);
  }
  // x = k 1e-322: the slope of about 2e322 is no double.
  std::string tiny = "y,x\n";
  for (int k = 1; k <= 12; ++k) tiny += num(1 + 2 * k + 0.3 * std::sin(k)) + "," + num(k * 1e-322) + "\n";
  const nlohmann::json slope = {"x", "estimate, standard error, lower confidence limit, upper confidence limit"};
  for (const char* method : {"m", "s", "mm"})
    cases.push_back({std::string("subnormal regressor ") + method, tiny,
                     std::string("proc durafit data=h seed=1 method=") + method + "; model y = x; run;",
                     {{495, slope}}, nullptr, 0});
  // One weight of 1e308: the weighted crossproducts would overflow.
  std::string weighted = "y,x1,x2,x3,w\n";
  for (int i = 1; i <= 20; ++i)
    weighted += num(1 + 2 * i - (i * 7 % 5) + 3 * std::cos(i) + 0.3 * std::sin(i)) + "," + num(i) + "," +
                num(i * 7 % 5) + "," + num(std::cos(i)) + "," + (i == 5 ? "1e308" : "1") + "\n";
  for (const char* method : {"m", "s", "lts"})
    cases.push_back({std::string("huge weight ") + method, weighted,
                     std::string("proc durafit data=h seed=1 method=") + method + "; model y = x1 x2 x3; weight w; run;",
                     {{494, {1e308, 1e150}}}, nullptr, 1});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile("h.csv", c.csv);
    const int status = run(c.program);
    ASSERT_FALSE(doc_["steps"].empty()) << log_;
    if (c.exitStatus >= 0) {
      EXPECT_EQ(status, c.exitStatus) << log_;
    }
    std::vector<std::pair<int, nlohmann::json>> got;
    for (const auto& m : stepAt(0)["messages"])
      if (m["catalog"] == 724 && m["number"] >= 494 && m["number"] <= 496) got.push_back({m["number"], m["args"]});
    EXPECT_EQ(got, c.messages) << log_;
    if (!c.summary) continue;
    const HugeSummary& h = *c.summary;
    const nlohmann::json summary = object("SummaryStatistics");
    nlohmann::json row;
    for (const auto& r : summary["rows"])
      if (r[0] == h.variable) row = r;
    ASSERT_FALSE(row.is_null()) << log_;
    // The sums run over deviations from the first value, scaled by a power
    // of two: a few roundings of the largest magnitude, 1e-14 of it.
    double largest = 0;
    for (size_t q : {1u, 3u}) largest = std::fmax(largest, std::fabs(row[q].get<double>()));
    const struct {
      size_t column;
      double want;
    } figures[] = {{4, h.mean}, {5, h.sd}, {6, h.mad}};
    for (const auto& f : figures) {
      if (std::isinf(f.want)) {
        EXPECT_EQ(row[f.column], "Inf") << f.column;
      } else {
        ASSERT_TRUE(row[f.column].is_number()) << f.column << " " << row[f.column];
        EXPECT_NEAR(row[f.column].get<double>(), f.want, 1e-14 * largest) << f.column;
      }
    }
  }
}

}  // namespace
