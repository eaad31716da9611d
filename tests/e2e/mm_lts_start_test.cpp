// The LTS start of MM estimation through vorn: its objective against the
// exact LTS (stack loss: all 17-subsets; hbk) and robustbase's ltsReg
// (NOxEmissions, with subgroups), the MM fit from it, the coverage rules,
// the location start of an intercept-only model, the size checks, and
// options that must not change it (data/make_mm_expected.R).
#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "e2e_fixture.h"
#include "mm_expected.h"

namespace {

using mmref::expected;
using mmref::Row;

// The numeric columns of a CSV file with a header row.
std::vector<std::vector<double>> columns(const std::string& csv) {
  std::stringstream in(csv);
  std::string line;
  std::getline(in, line);
  std::vector<std::vector<double>> cols;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::stringstream f(line);
    std::string cell;
    for (size_t k = 0; std::getline(f, cell, ','); ++k) {
      if (cols.size() <= k) cols.emplace_back();
      cols[k].push_back(std::stod(cell));
    }
  }
  return cols;
}

// The LTS objective of coefficients b (intercept first) with coverage h:
// regressors in the first columns, the response last.
double ltsObjective(const std::vector<std::vector<double>>& c, const std::vector<double>& b, size_t h) {
  const size_t n = c[0].size(), p = c.size();
  std::vector<double> r2(n);
  for (size_t i = 0; i < n; ++i) {
    double fit = b[0];
    for (size_t k = 0; k + 1 < p; ++k) fit += b[k + 1] * c[k][i];
    const double r = c[p - 1][i] - fit;
    r2[i] = r * r;
  }
  std::sort(r2.begin(), r2.end());
  double q = 0.0;
  for (size_t i = 0; i < h; ++i) q += r2[i];
  return q;
}

class MmLtsRun : public VornRun {
 protected:
  // The fit's own messages (the goodness of fit's null model adds its own).
  std::vector<std::pair<int, int>> messages(size_t i) const { return mmFitMessages(i); }
  void SetUp() override {
    VornRun::SetUp();
    for (const char* f : {"stackloss.csv", "hbk.csv", "nox.csv"}) writeFile(f, readData(f));
  }
  std::vector<double> startRow() const {
    std::vector<double> b;
    const auto history = object("IterHistory");
    const auto& row = history["rows"][0];
    for (size_t k = 2; k + 1 < row.size(); ++k) b.push_back(row[k].get<double>());
    return b;
  }
  std::vector<double> estimates() const {
    std::vector<double> b;
    const auto table = object("ParameterEstimates");
    for (const auto& row : table["rows"]) b.push_back(row[2].get<double>());
    return b;
  }
  std::vector<int> profile() const {
    std::vector<int> out;
    const auto factoid = object("InitLTSProfile");
    const auto& e = factoid["entries"];
    for (size_t k = 0; k < 3 && k < e.size(); ++k) out.push_back(e[k]["value"].get<int>());
    return out;
  }
};

const std::string kSl = "model stackloss = airflow watertemp acidconc";
const std::string kHbk = "model Y = X1 X2 X3";

struct StartCase {
  const char* label;
  std::string program;
  const char* data;
  const char* fit;  // the MM fit expected from the exact start, or null
  double objective, slack;
  size_t h;
};
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.label; }

std::vector<StartCase> startCases() {
  return {
      {"stackloss", "proc durafit data=stackloss seed=7 itprint$ method=mm; " + kSl + "; run;", "stackloss.csv",
       "stackloss lts tukey", expected("stackloss lts tukey").extra[0], 1e-9, 17},
      {"hbk", "proc durafit data=hbk seed=7 itprint$ method=mm; " + kHbk + "; run;", "hbk.csv", "hbk lts tukey",
       expected("hbk lts tukey").extra[0], 1e-9, 57},
      {"NOxEmissions", "proc durafit data=nox seed=7 itprint$ method=mm; model LNOx = LNOxEm sqrtWS; run;",
       "nox.csv", nullptr, expected("nox lts").extra[0], 1e-3, 6067},
  };
}

class MmLtsStartRun : public MmLtsRun, public ::testing::WithParamInterface<StartCase> {};

// The start reaches the exact LTS on stack loss and hbk, and the MM fit
// from it is the INEST= fit from that start; on NOxEmissions (subgroups,
// the windowed intercept adjustment) it comes within 0.1% of ltsReg's.
TEST_P(MmLtsStartRun, StartReachesTheLtsObjective) {
  const StartCase& c = GetParam();
  EXPECT_EQ(run(c.program), 0) << log_;
  EXPECT_EQ(messages(0), (std::vector<std::pair<int, int>>{{724, 94}, {724, 181}}));
  const double q = ltsObjective(columns(readData(c.data)), startRow(), c.h);
  EXPECT_LE(q, c.objective * (1 + c.slack));
  EXPECT_GE(q, c.objective * (1 - 1e-9));
  EXPECT_EQ(profile()[1], static_cast<int>(c.h));
  if (!c.fit) return;
  // Start and fit as from INEST=: the LTS coefficients to the rounding of
  // the subset fit, the MM estimates to their convergence criterion.
  const Row& want = expected(c.fit);
  const auto b = startRow(), est = estimates();
  for (size_t k = 0; k < want.start.size(); ++k) {
    EXPECT_NEAR(b[k], want.start[k], 1e-9 * std::fmax(1.0, std::fabs(want.start[k])));
    EXPECT_NEAR(est[k], want.estimates[k], 1e-6 * std::fmax(1.0, std::fabs(want.estimates[k])));
  }
  EXPECT_NEAR(est.back(), want.sigma, 1e-9 * want.sigma);
}

INSTANTIATE_TEST_SUITE_P(Data, MmLtsStartRun, ::testing::ValuesIn(startCases()),
                         [](const ::testing::TestParamInfo<StartCase>& i) { return caseName(i.param.label); });

struct InithCase {
  const char* options;
  int h;
  bool warns;
};
void PrintTo(const InithCase& c, std::ostream* os) { *os << "method=mm" << c.options; }
const InithCase kInith[] = {
    {"", 17, false}, {"(inith=11)", 11, false}, {"(inith=17)", 17, false},
    {"(inith=18)", 17, true}, {"(inith=1)", 11, true},
};

class MmLtsInithRun : public MmLtsRun, public ::testing::WithParamInterface<InithCase> {};

// The profile shows n, h, p and the breakdown value; INITH= inside
// [h_min, h_max] is taken as given, outside it is clamped with 724/93.
TEST_P(MmLtsInithRun, CoverageFromInith) {
  const InithCase& c = GetParam();
  run("proc durafit data=stackloss seed=7 method=mm" + std::string(c.options) + "; " + kSl + "; run;");
  EXPECT_EQ(profile(), (std::vector<int>{21, c.h, 4}));
  const auto factoid = object("InitLTSProfile");
  const auto& e = factoid["entries"];
  // h above floor((n + p + 1) / 2) = 13: (n - h + 1) / n, else (h - p) / n.
  const double breakdown = c.h > 13 ? (21.0 - c.h + 1) / 21 : (c.h - 4.0) / 21;
  EXPECT_NEAR(e[3]["value"].get<double>(), breakdown, 1e-15);
  const auto msgs = messages(0);
  EXPECT_EQ(msgs.front() == std::make_pair(724, 93), c.warns);
  if (c.warns) {
    EXPECT_EQ(stepAt(0)["messages"][0]["args"], (nlohmann::json::array({11, 17})));
    EXPECT_EQ(stepAt(0)["returnCode"], 4);
  }
}

INSTANTIATE_TEST_SUITE_P(Options, MmLtsInithRun, ::testing::ValuesIn(kInith),
                         [](const ::testing::TestParamInfo<InithCase>& i) { return caseName(i.param.options); });

// Intercept only: the exact univariate LTS location of the responses, with
// p = 1 in the profile; with a WEIGHT variable the subset search runs with
// p = 1 (a constant weight leaves the LTS fit where it is).
TEST_F(MmLtsRun, InterceptOnlyStartsAtTheLocation) {
  const Row& want = expected("location");
  std::string csv = "y,w\n";
  for (double v : want.start) csv += std::to_string(v) + ",2\n";
  writeFile("loc.csv", csv);
  for (const char* weight : {"", "weight w;"}) {
    SCOPED_TRACE(weight);
    EXPECT_EQ(run(std::string("proc durafit data=loc itprint$ method=mm; ") + weight + " model y = ; run;"), 0)
        << log_;
    EXPECT_EQ(profile(), (std::vector<int>{11, static_cast<int>(want.extra[0]), 1}));
    EXPECT_NEAR(startRow()[0], want.estimates[0], 1e-12);
  }
}

// n = 2p: the start refuses (724/91 with p and n), the driver ends the fit.
TEST_F(MmLtsRun, TooFewObservations) {
  writeFile("few.csv", "x,y\n1,2\n2,3.1\n3,3.9\n4,5.2\n");
  EXPECT_EQ(run("proc durafit data=few method=mm; model y = x; run;"), 1);
  EXPECT_EQ(messages(0), (std::vector<std::pair<int, int>>{{724, 91}, {724, 29}}));
  EXPECT_EQ(stepAt(0)["messages"][0]["args"], (nlohmann::json::array({2, 4})));
  EXPECT_EQ(stepAt(0)["returnCode"], 1012);
  EXPECT_TRUE(object("InitLTSProfile").is_null());
}

// The same seed twice, the utility stores and the threaded cross products
// give the same start and fit; an allocation of the start refused ends the
// step with 1016.
TEST_F(MmLtsRun, OptionsThatKeepTheStart) {
  const std::string base = "proc durafit data=nox seed=11 itprint$ method=mm; model LNOx = LNOxEm sqrtWS; ";
  run(base + "performance$ nothreads; run;");
  const auto b0 = startRow(), e0 = estimates();
  struct Case {
    const char* label;
    std::string program;
    double tol;
  } cases[] = {
      {"same seed", base + "performance$ nothreads; run;", 0.0},
      {"utility stores", "%let _DURAFUTIL=ON;\n" + base + "performance$ nothreads; run;", 0.0},
      // Threaded sums add in another order: rounding only.
      {"eight threads", base + "performance$ threads cpucount=8 force$; run;", 1e-10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(run(c.program), 0) << log_;
    const auto b = startRow(), e = estimates();
    ASSERT_EQ(b.size(), b0.size());
    for (size_t k = 0; k < b.size(); ++k) EXPECT_NEAR(b[k], b0[k], c.tol * std::fmax(1.0, std::fabs(b0[k])));
    for (size_t k = 0; k < e.size(); ++k) EXPECT_NEAR(e[k], e0[k], c.tol * std::fmax(1.0, std::fabs(e0[k])));
  }
  EXPECT_EQ(run("proc durafit data=stackloss method=mm; " + kSl + "; run;", "--fail-work-alloc-min 1"), 1);
  EXPECT_EQ(stepAt(0)["abortCode"], 1016);
}

}  // namespace
