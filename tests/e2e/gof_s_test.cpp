// The goodness of fit of S fits through vorn on the stack-loss data: the
// null scales against data/make_gof_s_expected.R (robustbase), R-Square and
// Deviance from the fit's printed scale.
#include <cmath>
#include <fstream>
#include <sstream>

#include "e2e_fixture.h"

namespace {

const double kS0[] = {
#include "data/gof_s_expected.inc"
};

class GoodFitSRun : public VornRun {
 protected:
  void SetUp() override {
    VornRun::SetUp();
    writeFile("sl.csv", readData("stackloss.csv"));
  }
};

// R = 1 - (n - p) s^2 / (q s0^2): the refits stop at relative changes near
// 1e-13 but s0 enters squared after the peer's own convergence, so 1e-7.
struct NullScaleCase {
  const char* label;
  std::string options, model;
  double s0;
  double q, p;
};

std::vector<NullScaleCase> nullScaleCases() {
  return {
      {"refined null fit", "method=s", "", kS0[0], 20, 4},
      {"NOREFINE: the start scale", "method=s(norefine)", "", kS0[2], 20, 4},
      {"NOINT: about 0, q = n", "method=s", " / noint", kS0[1], 21, 3},
  };
}

class NullScaleRun : public GoodFitSRun, public ::testing::WithParamInterface<NullScaleCase> {};

TEST_P(NullScaleRun, RSquareFromTheNullScale) {
  const NullScaleCase& c = GetParam();
  run("proc durafit data=sl " + c.options + "; model stackloss = airflow watertemp acidconc" + c.model + "; run;");
  const auto parms = object("ParameterEstimates"), gof = object("GoodFit");
  ASSERT_FALSE(parms.is_null());
  ASSERT_FALSE(gof.is_null());
  EXPECT_EQ(gof["template"], "Vorn.Durafit.GoodFit");
  EXPECT_EQ(gof["label"], "Goodness-of-Fit Statistics");
  const double s = parms["rows"].back()[2].get<double>();
  ASSERT_EQ(gof["rows"].size(), 2u);
  EXPECT_EQ(gof["rows"][0][0], "R-Square");
  EXPECT_EQ(gof["rows"][1][0], "Deviance");
  const double want = 1 - (21 - c.p) * s * s / (c.q * c.s0 * c.s0);
  EXPECT_NEAR(gof["rows"][0][1].get<double>(), want, 1e-7);
  EXPECT_DOUBLE_EQ(gof["rows"][1][1].get<double>(), s * s);
}

INSTANTIATE_TEST_SUITE_P(Fits, NullScaleRun, ::testing::ValuesIn(nullScaleCases()),
                         [](const ::testing::TestParamInfo<NullScaleCase>& i) { return caseName(i.param.label); });

TEST_F(GoodFitSRun, NoGoodFitLeavesTheTableOut) {
  run("proc durafit data=sl method=s; model stackloss = airflow watertemp acidconc / nogoodfit; run;");
  EXPECT_TRUE(object("GoodFit").is_null());
}

}  // namespace
