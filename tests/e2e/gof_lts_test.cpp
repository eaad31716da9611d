// The LTS R-square through vorn on the stack-loss data against an
// exhaustive search over all 16-subsets (data/make_lts_rsquare_expected.R).
#include <cmath>
#include <fstream>
#include <sstream>

#include "e2e_fixture.h"

namespace {

// Fits LTS models to the stack-loss data and compares the reported R-square with 1 - Q_fit /
// Q_null from precomputed objectives. The array holds these in pairs, fit before null: entries 0
// and 1 with an intercept, 2 and 3 without. A change in the order of the included file would
// silently alter the expected values.
const double kQ[] = {
#include "data/lts_rsquare_expected.inc"
};

class LtsRSquareRun : public VornRun {
 protected:
  void SetUp() override {
    VornRun::SetUp();
    writeFile("sl.csv", readData("stackloss.csv"));
  }
  // Null means that the step made no LTSRSquare table; the NOGOODFIT test relies on this.
  nlohmann::json table() const {
    for (const auto& o : stepAt(0)["objects"])
      if (o["name"] == "LTSRSquare") return o;
    return nlohmann::json();
  }
};

// 1 - Q_fit / Q_null: the exhaustive search and the procedure's window
// minimum sum in different orders, so 1e-9.
struct RSquareCase {
  const char* label;
  const char* model;
  double want;
};

// Without an intercept the null model predicts 0, so its objective needs a separate entry. An
// intercept-only fit is its own null model, which makes the ratio 1 and R-square 0.
std::vector<RSquareCase> rSquareCases() {
  return {
      {"intercept", "model stackloss = airflow watertemp;", 1 - kQ[0] / kQ[1]},
      {"NOINT: the h smallest squared responses", "model stackloss = airflow watertemp / noint;", 1 - kQ[2] / kQ[3]},
      {"intercept alone: nothing to compare", "model stackloss = ;", 0.0},
  };
}

class RSquareCaseRun : public LtsRSquareRun, public ::testing::WithParamInterface<RSquareCase> {};

TEST_P(RSquareCaseRun, AgreesWithTheExhaustiveObjectives) {
  const RSquareCase& c = GetParam();
  run(std::string("proc durafit data=sl method=lts; ") + c.model + " run;");
  const auto t = table();
  ASSERT_FALSE(t.is_null());
  EXPECT_EQ(t["template"], "vorn.Durafit.LTSRSquare");
  EXPECT_EQ(t["label"], "LTS R-Square");
  ASSERT_EQ(t["rows"].size(), 1u);
  EXPECT_EQ(t["rows"][0][0], "R-Square");
  EXPECT_NEAR(t["rows"][0][1].get<double>(), c.want, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Fits, RSquareCaseRun, ::testing::ValuesIn(rSquareCases()),
                         [](const ::testing::TestParamInfo<RSquareCase>& i) { return caseName(i.param.label); });

TEST_F(LtsRSquareRun, NoGoodFitLeavesTheTableOut) {
  run("proc durafit data=sl method=lts; model stackloss = airflow watertemp / nogoodfit; run;");
  EXPECT_TRUE(table().is_null());
}

}  // namespace
