// Outlier diagnostics through vorn on the stack-loss data: the robust
// standardised residuals of the default M fit against statsmodels RLM
// (data/make_diag_expected.py), the outlier cutoff and its warnings, the
// rows the Diagnostics table shows, ID variables, OFFSET= and NOINT.
#include <cstdio>
#include <limits>

#include "diag_fixture.h"

namespace {

using namespace diagtest;

// Our M fit agrees with statsmodels to about 1e-8; z is a residual over the
// scale, so 1e-6 leaves room without hiding a wrong fitted value.
constexpr double kZTol = 1e-6;

std::string diagProgram(const std::string& options, const std::string& extra = "") {
  return "proc durafit data=sl" + extra + "; " + kModel + " / " + options + "; run;";
}

TEST_F(DiagRun, AllRowsCarryTheRobustStandardisedResiduals) {
  ASSERT_EQ(run(diagProgram("diagnostics(all)")), 0);
  const nlohmann::json t = object("Diagnostics");
  ASSERT_EQ(t["rows"].size(), 21u);
  EXPECT_EQ(t["template"], "Vorn.Durafit.Diagnostics");
  const int z = column(t, "RResidual");
  for (size_t i = 0; i < 21; ++i) {
    EXPECT_EQ(t["rows"][i][0].get<int>(), static_cast<int>(i) + 1);
    EXPECT_NEAR(t["rows"][i][z].get<double>(), kObs[i].z, kZTol) << "obs " << i + 1;
  }
  EXPECT_EQ(outlierObs(t), (std::vector<int>{4, 21}));
  EXPECT_NEAR(t["rows"][3][z].get<double>(), 3.038088155141034, kZTol);
  EXPECT_NEAR(t["rows"][20][z].get<double>(), -4.573287139444679, kZTol);
}

TEST_F(DiagRun, TableShowsOutliersOnlyAndSummaryComesAlways) {
  ASSERT_EQ(run(diagProgram("diagnostics")), 0);
  const nlohmann::json t = object("Diagnostics");
  ASSERT_EQ(t["rows"].size(), 2u);
  EXPECT_EQ(t["rows"][0][0], 4);
  EXPECT_EQ(t["rows"][1][0], 21);

  ASSERT_EQ(run("proc durafit data=sl; " + kModel + "; run;"), 0);
  EXPECT_TRUE(object("Diagnostics").is_null());
  const nlohmann::json s = object("DiagSummary");
  ASSERT_EQ(s["rows"].size(), 1u);
  EXPECT_EQ(s["rows"][0][0], "Outlier");
  EXPECT_DOUBLE_EQ(s["rows"][0][1].get<double>(), 2.0 / 21.0);
  EXPECT_EQ(s["rows"][0][2].get<double>(), 3.0);

  ASSERT_EQ(run(diagProgram("nodiag")), 0);
  EXPECT_TRUE(object("DiagSummary").is_null());
}

struct CutoffCase {
  const char* option;  // "" for none
  bool warned;
  double inEffect;
  std::vector<int> outliers;
};

TEST_F(DiagRun, CutoffInEffectAndItsWarning) {
  const CutoffCase cases[] = {
      {"", false, 3.0, {4, 21}},
      {"cutoff=0", true, 3.0, {4, 21}},
      {"cutoff=1e-17", true, 3.0, {4, 21}},
      {"cutoff=2", false, 2.0, {4, 21}},
      {"cutoff=1.1", false, 1.1, {2, 3, 4, 13, 21}},
  };
  for (const CutoffCase& c : cases) {
    SCOPED_TRACE(c.option);
    ASSERT_EQ(run(diagProgram(std::string("diagnostics ") + c.option)), 0);
    EXPECT_EQ(issued(724, 228), c.warned);
    EXPECT_EQ(returnCode(), c.warned ? 4 : 0);
    EXPECT_EQ(object("DiagSummary")["rows"][0][2].get<double>(), c.inEffect);
    EXPECT_EQ(outlierObs(object("Diagnostics")), c.outliers);
  }
}

// |z| equal to the cutoff is an outlier; the next double up is not.
TEST_F(DiagRun, ResidualEqualToTheCutoffIsAnOutlier) {
  ASSERT_EQ(run(diagProgram("diagnostics(all)")), 0);
  const nlohmann::json all = object("Diagnostics");
  const double z21 = std::fabs(all["rows"][20][column(all, "RResidual")].get<double>());
  char at[40], above[40];
  std::snprintf(at, sizeof at, "%.17g", z21);
  std::snprintf(above, sizeof above, "%.17g", std::nextafter(z21, 10.0));
  ASSERT_EQ(run(diagProgram(std::string("diagnostics cutoff=") + at)), 0);
  EXPECT_EQ(outlierObs(object("Diagnostics")), (std::vector<int>{21}));
  ASSERT_EQ(run(diagProgram(std::string("diagnostics cutoff=") + above)), 0);
  EXPECT_TRUE(object("Diagnostics")["rows"].empty());
  EXPECT_EQ(object("DiagSummary")["rows"][0][1].get<double>(), 0.0);
}

TEST_F(DiagRun, TooFewNonOutliersTurnTheFinalWeightedFitOff) {
  ASSERT_EQ(run(diagProgram("cutoff=1e-10", " fwls")), 0);
  EXPECT_TRUE(issued(724, 193));
  EXPECT_EQ(returnCode(), 4);
  EXPECT_EQ(object("DiagSummary")["rows"][0][1].get<double>(), 1.0);
  ASSERT_EQ(run(diagProgram("", " fwls")), 0);
  EXPECT_FALSE(issued(724, 193));
}

// A character ID of 60: the warning comes without the table too; the table
// shows 48 characters; with record 2 rejected, Obs counts used observations
// and each row shows its own record's ID.
TEST_F(DiagRun, LongCharacterIdAndRejectedRecord) {
  auto id = [](int record) {
    char head[16];
    std::snprintf(head, sizeof head, "rec%02d", record + 1);
    return std::string(head) + std::string(55, 'x');
  };
  writeFile("ids.csv", withColumns(csv_, "tag", id));
  ASSERT_EQ(run("proc durafit data=ids; " + kModel + "; id tag; run;"), 0);
  EXPECT_TRUE(issued(724, 194));
  EXPECT_EQ(returnCode(), 4);

  std::string rejected = withColumns(csv_, "tag", id);
  const size_t second = rejected.find('\n', rejected.find('\n') + 1) + 1;
  rejected.replace(second, 2, ".");  // airflow of record 2 missing
  writeFile("ids.csv", rejected);
  ASSERT_EQ(run("proc durafit data=ids; " + kModel + " / diagnostics(all); id tag; run;"), 0);
  const nlohmann::json t = object("Diagnostics");
  ASSERT_EQ(t["rows"].size(), 20u);
  const int tag = column(t, "tag");
  ASSERT_GE(tag, 0);
  EXPECT_EQ(t["columns"][tag]["length"], 48);
  for (size_t k = 0; k < 20; ++k) {
    const int record = k == 0 ? 0 : static_cast<int>(k) + 1;
    EXPECT_EQ(t["rows"][k][0].get<int>(), static_cast<int>(k) + 1);
    EXPECT_EQ(t["rows"][k][tag].get<std::string>(), id(record).substr(0, 48)) << "row " << k;
  }
}

// Record positions count within each BY group's own pass.
TEST_F(DiagRun, IdValuesFollowTheirRecordsInEveryByGroup) {
  writeFile("g.csv", withColumns(csv_, "g,day", [](int r) {
    return std::string(r < 10 ? "1," : "2,") + std::to_string(r + 1);
  }));
  ASSERT_EQ(run("proc durafit data=g; " + kModel + " / diagnostics(all); id day; by g; run;"), 0);
  std::vector<double> days;
  for (const auto& o : lastStep()["objects"])
    if (o["name"] == "Diagnostics")
      for (const auto& r : o["rows"]) days.push_back(r[column(o, "day")].get<double>());
  ASSERT_EQ(days.size(), 21u);
  for (size_t i = 0; i < 21; ++i) EXPECT_EQ(days[i], static_cast<double>(i + 1));
}

// The fitted value adds the OFFSET value: fitting y with offset o gives the
// residuals of fitting y - o.
TEST_F(DiagRun, OffsetEntersTheFittedValue) {
  writeFile("o.csv", withOffset(csv_));
  ASSERT_EQ(run("proc durafit data=o; model stackloss = airflow watertemp acidconc / offset=o diagnostics(all); run;"),
            0);
  const nlohmann::json withOffset = object("Diagnostics");
  ASSERT_EQ(run("proc durafit data=o; model ymo = airflow watertemp acidconc / diagnostics(all); run;"), 0);
  const nlohmann::json shifted = object("Diagnostics");
  ASSERT_EQ(withOffset["rows"].size(), 21u);
  ASSERT_EQ(shifted["rows"].size(), 21u);
  // The two fits stop where their 1e-8 convergence criterion does, not at
  // the same iterate; a lost offset would move z by o / scale, above 0.1.
  const int z = column(shifted, "RResidual");
  for (size_t i = 0; i < 21; ++i)
    EXPECT_NEAR(withOffset["rows"][i][z].get<double>(), shifted["rows"][i][z].get<double>(), kZTol) << i;
}

TEST_F(DiagRun, NoInterceptResidualsMatchThePeer) {
  ASSERT_EQ(run(diagProgram("noint diagnostics(all)")), 0);
  const nlohmann::json t = object("Diagnostics");
  ASSERT_EQ(t["rows"].size(), 21u);
  const int z = column(t, "RResidual");
  for (size_t i = 0; i < 21; ++i) EXPECT_NEAR(t["rows"][i][z].get<double>(), kNoIntZ[i], kZTol) << i;
}

}  // namespace
