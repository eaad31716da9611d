// Awkward data through whole steps: the right numbers where an answer
// exists (checked against the same data rescaled), otherwise a numbered
// message and a clean end.
#include <cmath>
#include <filesystem>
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

INSTANTIATE_TEST_SUITE_P(
    Methods, AllocationSweep,
    ::testing::Values("; class g; model y = x1 x2 g / itprint$; run;",
                      "method=lts; class g; model y = x1 x2 g; run;",
                      "method=s; class g; model y = x1 x2 g; run;",
                      "method=mm; class g; model y = x1 x2 g; run;",
                      "method=mm(initest=s); class g; model y = x1 x2 g; run;",
                      "; class g; model y = x1 x2 g; output out=o p=p r=r; run;"));

}  // namespace
