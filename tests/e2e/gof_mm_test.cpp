// The goodness of fit of MM fits through vorn on the stack-loss data
// against data/make_gof_mm_expected.R (robustbase M fits of the model and
// of the location-only model at the S scale of the start).
#include <cmath>
#include <fstream>
#include <sstream>

#include "e2e_fixture.h"

namespace {

const double kWant[] = {
#include "data/gof_mm_expected.inc"
};

class GoodFitMmRun : public VornRun {
 protected:
  void SetUp() override {
    VornRun::SetUp();
    writeFile("sl.csv", readData("stackloss.csv"));
  }
  std::vector<int> nullFitMessages() const {
    std::vector<int> out;
    for (const auto& m : messages(0))
      if (m.first == 724 && (m.second == 182 || m.second == 183 || m.second == 76 || m.second == 78))
        out.push_back(m.second);
    return out;
  }
};

// The fits stop at relative changes of 1e-8 against peers iterated to
// 1e-13: 1e-6 relative.
TEST_F(GoodFitMmRun, StatisticsAgreeWithThePeer) {
  run("proc durafit data=sl method=mm(initest=s); model stackloss = airflow watertemp acidconc; run;");
  EXPECT_EQ(nullFitMessages(), std::vector<int>{183});
  const auto t = object("GoodFit");
  ASSERT_FALSE(t.is_null());
  EXPECT_EQ(t["template"], "vorn.Durafit.GoodFit");
  EXPECT_EQ(t["label"], "Goodness-of-Fit Statistics for MM Estimation");
  ASSERT_EQ(t["rows"].size(), 4u);
  const char* names[] = {"R-Square", "AICR", "BICR", "Deviance"};
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(t["rows"][k][0], names[k]);
    EXPECT_NEAR(t["rows"][k][1].get<double>(), kWant[k], 1e-6 * std::fabs(kWant[k])) << k;
  }
  // NOINT: no null fit; NOGOODFIT: no table.
  run("proc durafit data=sl method=mm(initest=s); model stackloss = airflow watertemp acidconc / noint; run;");
  EXPECT_TRUE(nullFitMessages().empty());
  EXPECT_FALSE(object("GoodFit").is_null());
  run("proc durafit data=sl method=mm(initest=s); model stackloss = airflow watertemp acidconc / nogoodfit; run;");
  EXPECT_TRUE(object("GoodFit").is_null());
  EXPECT_TRUE(nullFitMessages().empty());
}

}  // namespace
