// Leverage analysis through vorn with two or more regressors: the MCD
// search, the reweighting and the robust distances and flags. Expected
// values apply our reweighting to the exact raw MCD that robustbase's
// exhaustive search finds (data/make_mcd_multi_expected.R); a singular
// fixture and the subgroup path are checked against what they are built to
// show.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

#include "mcd_fixture.h"

namespace {

#include "data/mcd_multi_expected.inc"

// The peer and we form the same sums in other orders (and we in sphered
// coordinates); 1e-10 relative covers that.
constexpr double kRel = 1e-10;

void near(double got, double want, const std::string& what) {
  EXPECT_NEAR(got, want, kRel * std::fabs(want) + 1e-14) << what;
}

class McdMulti : public McdRun {
 protected:
  // Squared robust distances and the leverage flags (1-based observation
  // numbers) from the Diagnostics table.
  void perObservation(std::vector<double>* d2, std::vector<double>* flagged) const {
    const nlohmann::json* t = object("Diagnostics");
    ASSERT_NE(t, nullptr);
    size_t dist = 0, lev = 0;
    for (size_t k = 0; k < (*t)["columns"].size(); ++k) {
      const std::string name = (*t)["columns"][k]["name"];
      if (name == "RobustDist" || name == "PRobustDist") dist = k;
      if (name == "Leverage") lev = k;
    }
    ASSERT_GT(dist, 0u);
    ASSERT_GT(lev, 0u);
    for (const auto& r : (*t)["rows"]) {
      const double d = r[dist].get<double>();
      d2->push_back(d * d);
      if (r[lev].get<double>() == 1.0) flagged->push_back(r[0].get<double>());
    }
  }
};

struct Expected {
  const char* data;
  const char* model;
  const std::vector<double>& kept;
  const std::vector<double>& center;
  const std::vector<double>& cov;
  const std::vector<double>& corr;
  const std::vector<double>& d2;
  const std::vector<double>& flagged;
};

void PrintTo(const Expected& c, std::ostream* os) { *os << c.data << ": " << c.model; }
const Expected kRawMcd[] = {
    {"stackloss", "stackloss = airflow watertemp", kSl2Kept, kSl2Center, kSl2Cov, kSl2Corr, kSl2RobustD2,
     kSl2Flagged},
    {"stackloss", "stackloss = airflow watertemp acidconc", kSl3Kept, kSl3Center, kSl3Cov, kSl3Corr,
     kSl3RobustD2, kSl3Flagged},
    {"stackloss", "stackloss = airflow watertemp acidconc / mcdcutoff=2.5", kSl3Cut25Kept, kSl3Cut25Center,
     kSl3Cut25Cov, kSl3Cut25Corr, kSl3Cut25RobustD2, kSl3Cut25Flagged},
    {"hbk", "Y = X1 X2 X3", kHbkKept, kHbkCenter, kHbkCov, kHbkCorr, kHbkRobustD2, kHbkFlagged},
    {"phosphor", "plant = inorg organic", kPhosKept, kPhosCenter, kPhosCov, kPhosCorr, kPhosRobustD2,
     kPhosFlagged},
};

class McdMultiRawRun : public McdMulti, public ::testing::WithParamInterface<Expected> {};

TEST_P(McdMultiRawRun, AgainstTheExactRawMcd) {
  const Expected& c = GetParam();
  writeFile(std::string(c.data) + ".csv", readData((std::string(c.data) + ".csv").c_str()));
  std::string model = c.model;
  const bool slash = model.find('/') != std::string::npos;
  const std::string lev = slash ? model.substr(model.find('/') + 1) : "";
  model = model.substr(0, model.find('/'));
  run(std::string("proc durafit data=") + c.data + "; model " + model + " / leverage(mcdinfo" +
      (lev.empty() ? "" : " " + lev) + ") diagnostics(all); run;");
  const std::vector<double> prof = profile();
  ASSERT_EQ(prof.size(), 7u);
  EXPECT_EQ(prof[1], 0);
  EXPECT_EQ(prof[5], c.kept[0]);
  for (size_t j = 0; j < c.center.size(); ++j) near(center(j), c.center[j], "center " + std::to_string(j));
  const nlohmann::json& cov = (*object("McdCov"))["values"];
  const nlohmann::json& corr = (*object("McdCorr"))["values"];
  for (size_t i = 0, k = 0; i < c.center.size(); ++i)
    for (size_t j = 0; j <= i; ++j, ++k) {
      near(cov[i][j].get<double>(), c.cov[k], "cov " + std::to_string(k));
      near(corr[i][j].get<double>(), c.corr[k], "corr " + std::to_string(k));
    }
  std::vector<double> d2, flagged;
  perObservation(&d2, &flagged);
  ASSERT_EQ(d2.size(), c.d2.size());
  for (size_t i = 0; i < d2.size(); ++i) near(d2[i], c.d2[i], "robust d2 of obs " + std::to_string(i + 1));
  EXPECT_EQ(flagged, c.flagged);
  EXPECT_TRUE(has(196));
  EXPECT_TRUE(has(101));
}

INSTANTIATE_TEST_SUITE_P(Fits, McdMultiRawRun, ::testing::ValuesIn(kRawMcd),
                         [](const ::testing::TestParamInfo<Expected>& i) { return caseName(i.param.model); });

struct CutoffCase {
  const char* options;
  int warning;
  std::vector<double> args;
};
void PrintTo(const CutoffCase& c, std::ostream* os) { *os << "leverage(" << c.options << ")"; }
std::vector<CutoffCase> cutoffCases() {
  return {
      {"cutoffalpha=0.05", 444, {0.05}},
      {"cutoff=3", 445, {std::sqrt(kChi2_975_3[0]), 3.0}},
      {"mcdcutoff=2.5 mcdalpha=0.9", 443, {}},
      {"mcdalpha=0", 441, {}},
      {"mcdcutoff=0.00001", 442, {}},
      {"", 0, {}},
  };
}

class McdMultiCutoffRun : public McdMulti, public ::testing::WithParamInterface<CutoffCase> {};

// The final cutoffs with three regressors (d = 0).
TEST_P(McdMultiCutoffRun, FinalCutoffMessages) {
  const CutoffCase& c = GetParam();
  runStackloss(std::string("model stackloss = airflow watertemp acidconc / leverage(") + c.options + ");");
  for (int w : {441, 442, 443, 444, 445}) EXPECT_EQ(has(w), w == c.warning) << w;
  if (c.warning == 0) return;
  const nlohmann::json& a = args(c.warning);
  ASSERT_EQ(a.size(), c.args.size());
  for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i].get<double>(), c.args[i], 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Options, McdMultiCutoffRun, ::testing::ValuesIn(cutoffCases()),
                         [](const ::testing::TestParamInfo<CutoffCase>& i) { return caseName(i.param.options); });

// x3 = 2 x1 + x2 on 17 of 20 rows: the final scatter drops that direction,
// the sweep finds x3 dependent, rows 18-20 are flagged by their orthogonal
// distance alone.
TEST_F(McdMulti, RegressorsOnAHyperplane) {
  const double x1[] = {3, 7, 1, 8, 4, 6, 2, 9, 5, 3, 7, 2, 8, 6, 4, 1, 9, 5, 14, -4};
  const double x2[] = {5, 2, 8, 4, 9, 1, 6, 3, 7, 2, 6, 4, 8, 5, 3, 7, 1, 9, 2, 12};
  const double shift[] = {6, -9, 7};
  auto table = [&](bool twice) {
    std::string csv = twice ? "x1,x2,x3,twice,y\n" : "x1,x2,x3,y\n";
    for (int i = 0; i < 20; ++i) {
      const double x3 = 2 * x1[i] + x2[i] + (i >= 17 ? shift[i - 17] : 0.0);
      csv += std::to_string(x1[i]) + "," + std::to_string(x2[i]) + "," + std::to_string(x3) + ",";
      if (twice) csv += std::to_string(2 * x1[i] + 3) + ",";
      csv += std::to_string(i + 1) + "\n";
    }
    return csv;
  };
  writeFile("h.csv", table(false));
  run("proc durafit data=h; model y = x1 x2 x3 / leverage(mcdinfo opc) diagnostics(all); run;");
  const std::vector<double> prof = profile();
  const std::vector<double> want = {3, 1, 20, 3, 16, 17, 0.2};
  ASSERT_EQ(prof.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(prof[i], want[i], 1e-15);
  EXPECT_NEAR(center(0), 5.0, 1e-12);
  EXPECT_NEAR(center(1), 81.0 / 17.0, 1e-12);
  EXPECT_NEAR(center(2), 251.0 / 17.0, 1e-12);
  const nlohmann::json* eq = object("MCDDependenceEquations");
  ASSERT_NE(eq, nullptr);
  ASSERT_EQ((*eq)["equations"].size(), 1u);
  const auto& e = (*eq)["equations"][0];
  EXPECT_EQ(e["lhs"], "x3");
  EXPECT_EQ(e["lhsCoef"].get<double>(), 0.0);
  ASSERT_EQ(e["terms"].size(), 2u);
  EXPECT_NEAR(e["terms"][0]["coef"].get<double>(), 2.0, 1e-9);
  EXPECT_NEAR(e["terms"][1]["coef"].get<double>(), 1.0, 1e-9);
  const nlohmann::json* note = object("MCDDependenceEquationNote");
  ASSERT_NE(note, nullptr);
  EXPECT_EQ((*note)["text"].get<std::string>().rfind("85% ", 0), 0u);
  const nlohmann::json* dropped = object("DroppedComponents");
  ASSERT_NE(dropped, nullptr);
  const double direction[] = {1, 0.5, -0.5};
  for (int i = 0; i < 3; ++i) EXPECT_NEAR((*dropped)["rows"][i].back().get<double>(), direction[i], 1e-12);
  for (int n : {100, 437}) EXPECT_TRUE(has(n)) << n;
  for (int n : {196, 463, 101}) EXPECT_FALSE(has(n)) << n;
  std::vector<double> d2, flagged;
  perObservation(&d2, &flagged);
  EXPECT_EQ(flagged, (std::vector<double>{18, 19, 20}));

  // An aliased column beside the dropped direction: both equation objects,
  // then the mismatch warning (the sweep marks x3 and the aliased column is
  // no regressor), the table and the closing note.
  writeFile("h.csv", table(true));
  run("proc durafit data=h; model y = x1 x2 x3 twice / leverage(mcdinfo opc); run;");
  std::vector<std::string> order;
  for (const auto& o : stepAt(0)["objects"])
    if (o["kind"] == "equation" || o["name"] == "DroppedComponents") order.push_back(o["name"]);
  EXPECT_EQ(order, (std::vector<std::string>{"DependenceEquations", "MCDDependenceEquations", "DroppedComponents"}));
  const nlohmann::json* table2 = object("DroppedComponents");
  ASSERT_NE(table2, nullptr);
  std::vector<std::string> cols;
  for (const auto& col : (*table2)["columns"]) cols.push_back(col["name"]);
  EXPECT_EQ(cols, (std::vector<std::string>{"ParameterName", "Parameter", "DesignDrop0", "RobustDrop1"}));
}

// An aliased regressor beside two regressors: its equation in the units of
// the data and its center and covariance through it.
TEST_F(McdMulti, AliasedRegressor) {
  writeFile("tw.csv", stacklossWithTwice(true));
  for (const char* method : {"", " method=lts"}) {
  SCOPED_TRACE(method);
  run(std::string("proc durafit data=tw") + method + "; model stackloss = airflow watertemp twice / leverage(mcdinfo); run;");
  const nlohmann::json* eq = object("DependenceEquations");
  ASSERT_NE(eq, nullptr);
  const auto& e = (*eq)["equations"][0];
  EXPECT_EQ(e["lhs"], "twice");
  EXPECT_NEAR(e["lhsCoef"].get<double>(), 3.0, 1e-9);
  ASSERT_EQ(e["terms"].size(), 1u);
  EXPECT_NEAR(e["terms"][0]["coef"].get<double>(), 2.0, 1e-12);
  near(center(2), 2 * kSl2Center[0] + 3, "twice center");
  const nlohmann::json& cov = (*object("McdCov"))["values"];
  near(cov[2][0].get<double>(), 2 * kSl2Cov[0], "cov(twice, airflow)");
  near(cov[2][1].get<double>(), 2 * kSl2Cov[1], "cov(twice, watertemp)");
  near(cov[2][2].get<double>(), 4 * kSl2Cov[0], "var(twice)");
  }
}

// n = 2000: five subgroups of 300 and a merge stage. The planted rows are
// the leverage points, and a second fit draws the same subsets.
TEST_F(McdMulti, SubgroupSearchFindsThePlantedRows) {
  std::mt19937 gen(7);
  std::normal_distribution<double> z;
  std::string csv = "x1,x2,x3,y\n";
  for (int i = 0; i < 2000; ++i) {
    const double shift = i % 10 == 0 ? 10.0 : 0.0;
    double x[3];
    for (double& v : x) v = z(gen) + shift;
    csv += std::to_string(x[0]) + "," + std::to_string(x[1]) + "," + std::to_string(x[2]) + "," +
           std::to_string(1 + x[0] + x[1] / 2 + x[2] / 3 + z(gen)) + "\n";
  }
  writeFile("big.csv", csv);
  const std::string step = "proc durafit data=big seed=4711; model y = x1 x2 x3 / leverage(mcdinfo) diagnostics(all); run;\n";
  run(step + step);
  std::vector<double> d2, flagged;
  perObservation(&d2, &flagged);
  // Every planted row, and of the others about the 2.5% beyond the 0.975
  // quantile that normal rows give.
  int planted = 0, others = 0;
  for (double obs : flagged) (static_cast<int>(obs) % 10 == 1 ? planted : others) += 1;
  EXPECT_EQ(planted, 200);
  EXPECT_LT(others, 1800 * 0.05);
  EXPECT_EQ(stepAt(0)["objects"], stepAt(1)["objects"]);
}

// The MCD's rows are taken from the fit's design matrix before it is
// standardised, or (utility stores forced, no matrix) gathered from the
// kept rows: both give the same tables, flags and distances bit for bit,
// with an aliased regressor between others (the run keeps the columns
// around it), under NOINT, and with one regressor.
TEST_F(McdMulti, RowsFromTheDesignMatrixAreTheGatheredRows) {
  std::mt19937 gen(11);
  std::normal_distribution<double> z;
  std::string csv = "x1,x12,x2,x3,y\n";
  for (int i = 0; i < 3000; ++i) {
    const double shift = i % 10 == 0 ? 8.0 : 0.0;
    const double x1 = z(gen) + shift, x2 = 3 * z(gen) - 1, x3 = z(gen) / 4 + shift;
    char line[160];
    std::snprintf(line, sizeof line, "%.17g,%.17g,%.17g,%.17g,%.17g\n", x1, x1 + x2, x2, x3,
                  1 + x1 + x2 / 2 + x3 / 3 + z(gen));
    csv += line;
  }
  writeFile("d.csv", csv);
  const char* models[] = {"x1 x2 x3", "x1 x12 x2 x3", "x1 x12 x2 x3 / noint", "x3"};
  for (const char* model : models) {
    std::string m = std::string(model) + (std::strchr(model, '/') ? " " : " / ") + "leverage(mcdinfo)";
    const auto fit = [&](const char* procOptions, nlohmann::json* mcd, std::string* distances) {
      const std::string program = std::string("proc durafit data=d plots=none seed=1") + procOptions +
                                  "; model y = " + m +
                                  "; output out=o leverage=lv md=md rd=rd prjmd=pm prjrd=pr prjod=po; run;";
      ASSERT_EQ(run(program), 0) << model << procOptions << "\n" << log_;
      *mcd = nlohmann::json::array();
      for (const auto& o : stepAt(0)["objects"]) {
        const std::string name = o["name"];
        if (name.rfind("MCD", 0) == 0 || name.rfind("Mcd", 0) == 0 || name == "DependenceEquations") mcd->push_back(o);
      }
      std::ifstream in(work_ / "o.csv", std::ios::binary);
      *distances = std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    nlohmann::json taken, gathered;
    std::string takenDistances, gatheredDistances;
    fit("", &taken, &takenDistances);
    fit(" useutility$", &gathered, &gatheredDistances);
    ASSERT_GE(taken.size(), 2u) << model;
    ASSERT_FALSE(takenDistances.empty()) << model;
    EXPECT_EQ(taken, gathered) << model;
    EXPECT_TRUE(takenDistances == gatheredDistances) << model;
  }
}

}  // namespace
