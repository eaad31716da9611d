// Leverage output of the diagnostics with one regressor: the distances of
// the exact univariate MCD against robustbase (data/make_mcd_expected.R:
// the classical and raw-MCD squared distances of airflow), the leverage
// flags and share, and the OUT= distances equal to the table's.
#include <algorithm>

#include "diag_fixture.h"

namespace {

#include "data/mcd_expected.inc"

// The leverage cutoff: sqrt(qchisq(0.975, 1)).
constexpr double kLeverageCutoff = 2.241402727604947;

TEST_F(DiagRun, DistancesLeverageAndTheirOutputWithOneRegressor) {
  ASSERT_EQ(run("proc durafit data=sl; model stackloss = airflow / leverage diagnostics(all); "
                "output out=o md=md rd=rd leverage=lev outlier=ol; run;"),
            0)
      << log_;
  const nlohmann::json t = object("Diagnostics");
  ASSERT_EQ(t["rows"].size(), 21u);
  EXPECT_EQ(t["template"], "Vorn.Durafit.Diagnostics");
  const int md = column(t, "Mahalanobis"), rd = column(t, "RobustDist"), lev = column(t, "Leverage");
  ASSERT_EQ(md, 1);
  ASSERT_EQ(rd, 2);
  ASSERT_EQ(lev, 3);
  EXPECT_EQ(column(t, "PRobustDist"), -1);
  const auto o = diagtest::readCsv(work_ / "o.csv");
  ASSERT_EQ(o.size(), 22u);
  std::vector<int> leverage;
  for (size_t i = 0; i < 21; ++i) {
    const auto& r = t["rows"][i];
    // robustbase and we sum in different orders: 1e-12 relative.
    EXPECT_NEAR(r[md].get<double>(), std::sqrt(kAirClassicalD2[i]), 1e-12 * std::sqrt(kAirClassicalD2[i])) << i;
    EXPECT_NEAR(r[rd].get<double>(), std::sqrt(kAirRobustD2[i]), 1e-12 * std::sqrt(kAirRobustD2[i])) << i;
    EXPECT_EQ(r[lev].get<double>(), std::sqrt(kAirRobustD2[i]) > kLeverageCutoff ? 1.0 : 0.0) << i;
    if (r[lev].get<double>() == 1.0) leverage.push_back(static_cast<int>(i) + 1);
    EXPECT_EQ(diagtest::number(o[i + 1][5]), r[md].get<double>()) << i;
    EXPECT_EQ(diagtest::number(o[i + 1][6]), r[rd].get<double>()) << i;
    EXPECT_EQ(diagtest::number(o[i + 1][7]), r[lev].get<double>()) << i;
    EXPECT_EQ(diagtest::number(o[i + 1][4]), r[column(t, "Outlier")].get<double>()) << i;
  }
  EXPECT_EQ(leverage, (std::vector<int>{1, 2, 3}));
  const nlohmann::json s = object("DiagSummary");
  ASSERT_EQ(s["rows"].size(), 2u);
  EXPECT_EQ(s["rows"][1][0], "Leverage");
  EXPECT_NEAR(s["rows"][1][1].get<double>(), 3.0 / 21.0, 1e-15);
  EXPECT_NEAR(s["rows"][1][2].get<double>(), kLeverageCutoff, 1e-12);

  // Without ALL the table shows the outliers and the leverage points.
  ASSERT_EQ(run("proc durafit data=sl; model stackloss = airflow / leverage diagnostics; run;"), 0);
  const nlohmann::json some = object("Diagnostics");
  std::vector<int> shown;
  for (const auto& r : some["rows"]) shown.push_back(r[0].get<int>());
  const std::vector<int> outliers = outlierObs(some);
  std::vector<int> want = {1, 2, 3};
  for (int k : outliers) want.push_back(k);
  std::sort(want.begin(), want.end());
  want.erase(std::unique(want.begin(), want.end()), want.end());
  EXPECT_EQ(shown, want);
}

}  // namespace
