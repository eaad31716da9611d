// A fit with OFFSET= o is the fit without offset of y - o: every method's
// estimates, scale, diagnostics, goodness of fit, residuals and weights
// agree, also with WEIGHT and under BY groups.
#include <cmath>
#include <cstdio>
#include <sstream>

#include "e2e_fixture.h"

namespace {

struct OffsetCase {
  const char* name;
  const char* method;
  const char* offset;   // the offset column
  const char* shifted;  // the response less that offset, computed here
  const char* extra;    // statements after MODEL
  const char* output;   // OUTPUT statistics the method gives
};

const OffsetCase kCases[] = {
    {"LtsConstant", "lts", "c", "yc", "", "r=r"},
    {"LtsAirflow", "lts", "h", "yh", "", "r=r"},
    {"SConstant", "s", "c", "yc", "", "r=r"},
    {"SAirflow", "s", "h", "yh", "", "r=r"},
    {"MmLtsStartConstant", "mm", "c", "yc", "", "r=r w=w"},
    {"MmLtsStartAirflow", "mm", "h", "yh", "", "r=r w=w"},
    {"MmSStartConstant", "mm(initest=s)", "c", "yc", "", "r=r w=w"},
    {"MmSStartAirflow", "mm(initest=s)", "h", "yh", "", "r=r w=w"},
    {"MAirflow", "m", "h", "yh", "", "r=r w=w"},
    {"LtsWeightBy", "lts", "h", "yh", " weight wt; by g;", "r=r"},
    {"SWeightBy", "s", "h", "yh", " weight wt; by g;", "r=r"},
    {"MmWeightBy", "mm", "h", "yh", " weight wt; by g;", "r=r w=w"},
    {"MmSStartWeightBy", "mm(initest=s)", "h", "yh", " weight wt; by g;", "r=r w=w"},
    {"MWeightBy", "m", "h", "yh", " weight wt; by g;", "r=r w=w"},
};

std::string number(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.17g", v);
  return b;
}

// The stack-loss rows with a constant offset c = 1000, the offset
// h = 0.5 airflow, the responses less each, a weight and two BY groups.
std::string offsetData(const std::string& csv) {
  std::stringstream in(csv), out;
  std::string line;
  std::getline(in, line);
  out << line << ",c,h,yc,yh,wt,g\n";
  for (int r = 0; std::getline(in, line); ++r) {
    if (line.empty()) continue;
    double v[4];
    std::sscanf(line.c_str(), "%lf,%lf,%lf,%lf", &v[0], &v[1], &v[2], &v[3]);
    const double c = 1000.0, h = 0.5 * v[0];
    out << line << ',' << number(c) << ',' << number(h) << ',' << number(v[3] - c) << ',' << number(v[3] - h) << ','
        << 1 + r % 3 << ',' << (r < 11 ? 1 : 2) << '\n';
  }
  return out.str();
}

std::vector<std::vector<std::string>> csvRows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::stringstream in(text);
  std::string line, cell;
  while (std::getline(in, line)) {
    std::stringstream cells(line);
    rows.emplace_back();
    while (std::getline(cells, cell, ',')) rows.back().push_back(cell);
  }
  return rows;
}

bool estimateTable(const nlohmann::json& t) { return t["name"] == "ParameterEstimates" || t["name"] == "LTSEstimates"; }

int columnOf(const nlohmann::json& t, const std::string& name) {
  for (size_t j = 0; j < t["columns"].size(); ++j)
    if (t["columns"][j]["name"] == name) return static_cast<int>(j);
  return -1;
}

// The tolerance of a cell: estimates and their limits to 1e-8 of |b| + SE
// (the M fits stop at their 1e-8 convergence criterion from different
// starts); their chi-square statistics to 1e-6 relative, as b / SE carries
// both errors; every other figure to 1e-8 relative.
double tolerance(const nlohmann::json& t, const nlohmann::json& row, int j, double want) {
  if (estimateTable(t)) {
    const std::string col = t["columns"][j]["name"];
    if (col == "ChiSq" || col == "ProbChiSq") return 1e-6 * std::fabs(want) + 1e-12;
    const int e = columnOf(t, "Estimate"), s = columnOf(t, "StdErr");
    double scale = std::fabs(row[e].get<double>());
    if (s >= 0 && row[s].is_number()) scale += row[s].get<double>();
    return 1e-8 * std::max(scale, 1e-300);
  }
  return 1e-8 * (1.0 + std::fabs(want));
}

class OffsetRun : public VornRun, public ::testing::WithParamInterface<OffsetCase> {};

TEST_P(OffsetRun, EqualsTheFitOfTheResponseLessTheOffset) {
  const OffsetCase& c = GetParam();
  writeFile("d.csv", offsetData(readData("stackloss.csv")));
  const std::string rhs = " = airflow watertemp acidconc / diagnostics";
  const std::string head = "proc durafit data=d seed=1 method=" + std::string(c.method) + "; model ";
  ASSERT_EQ(run(head + "stackloss" + rhs + " offset=" + c.offset + ";" + c.extra + " output out=a " + c.output +
                "; run;" + head + c.shifted + rhs + ";" + c.extra + " output out=b " + c.output + "; run;"),
            0)
      << log_;
  EXPECT_EQ(messages(0), messages(1));

  const auto& with = stepAt(0)["objects"];
  const auto& without = stepAt(1)["objects"];
  ASSERT_EQ(with.size(), without.size());
  int compared = 0;
  for (size_t k = 0; k < with.size(); ++k) {
    const auto &a = with[k], &b = without[k];
    ASSERT_EQ(a["name"], b["name"]);
    // These name or describe the response itself.
    if (a["name"] == "ModelInfo" || a["name"] == "SummaryStatistics" || !a.contains("rows")) continue;
    ASSERT_EQ(a["rows"].size(), b["rows"].size()) << a["name"];
    for (size_t i = 0; i < a["rows"].size(); ++i)
      for (size_t j = 0; j < a["rows"][i].size(); ++j) {
        const auto &x = a["rows"][i][j], &y = b["rows"][i][j];
        const std::string at = a["name"].get<std::string>() + " row " + std::to_string(i) + " column " +
                               std::to_string(j);
        if (y.is_number_float()) {
          ASSERT_TRUE(x.is_number()) << at;
          EXPECT_NEAR(x.get<double>(), y.get<double>(), tolerance(b, b["rows"][i], static_cast<int>(j), y.get<double>()))
              << at;
          ++compared;
        } else {
          EXPECT_EQ(x, y) << at;
        }
      }
  }
  EXPECT_GT(compared, 20);

  // Residuals (and weights) of the OUTPUT data sets: the last columns.
  const auto ra = csvRows(slurpFile(work_ / "a.csv")), rb = csvRows(slurpFile(work_ / "b.csv"));
  ASSERT_EQ(ra.size(), 22u);
  ASSERT_EQ(rb.size(), 22u);
  const size_t stats = std::string(c.output).find('w') != std::string::npos ? 2 : 1;
  for (size_t r = 1; r < ra.size(); ++r)
    for (size_t k = 1; k <= stats; ++k) {
      const double x = std::stod(ra[r][ra[r].size() - k]), y = std::stod(rb[r][rb[r].size() - k]);
      EXPECT_NEAR(x, y, 1e-8 * (1.0 + std::fabs(y))) << "row " << r << " statistic " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Methods, OffsetRun, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<OffsetCase>& i) { return std::string(i.param.name); });

}  // namespace
