// The S start of MM estimation (INITEST=S) through vorn against robustbase's
// SM fit (lmrob with the S chi at 2.9366 and its beta, data/make_mm_expected.R):
// the S scale, the MM estimates and the bias test of the start, the
// InitSProfile, the exact fit, the size check and the MM iteration limit
// reaching the refinement.
#include <cmath>
#include <fstream>
#include <sstream>

#include "e2e_fixture.h"
#include "mm_expected.h"

namespace {

using mmref::expected;
using mmref::Row;

class MmSRun : public VornRun {
 protected:
  // The fit's own messages (the goodness of fit's null model adds its own).
  std::vector<std::pair<int, int>> messages(size_t i) const { return mmFitMessages(i); }
  void SetUp() override {
    VornRun::SetUp();
    writeFile("sl.csv", readData("stackloss.csv"));
    writeFile("hbk.csv", readData("hbk.csv"));
  }
  std::vector<double> column(const std::string& table, size_t c) const {
    const auto t = object(table);
    std::vector<double> out;
    for (const auto& row : t["rows"]) out.push_back(row[c].is_number() ? row[c].get<double>() : NAN);
    return out;
  }
};

const std::string kSl = "model stackloss = airflow watertemp acidconc";

// The S scale is the same search and refinement solved to 1e-10 on both
// sides (1e-8); the MM estimates converge to 1e-8 (1e-6). T divides the
// scale difference by a variance of the start residuals, which amplifies
// the scale's differences about 290 times: 1e-6.
TEST_F(MmSRun, StartAndFitAgreeWithRobustbase) {
  struct Case {
    const char* label;
    std::string program;
    const char* expected;
    int df;
  } cases[] = {
      {"stackloss", "proc durafit data=sl seed=7 method=mm(initest=s biastest); " + kSl + "; run;", "stackloss S", 4},
      {"stackloss EFF=0.95", "proc durafit data=sl seed=7 method=mm(initest=s eff=0.95 biastest); " + kSl + "; run;",
       "stackloss S eff95", 4},
      {"hbk", "proc durafit data=hbk seed=7 method=mm(initest=s biastest); model Y = X1 X2 X3; run;", "hbk S", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Row& want = expected(c.expected);
    EXPECT_EQ(run(c.program), 0) << log_;
    EXPECT_EQ(messages(0), (std::vector<std::pair<int, int>>{{724, 215}, {724, 219}, {724, 181}}));
    EXPECT_EQ(stepAt(0)["returnCode"], 0);
    const auto est = column("ParameterEstimates", 2);
    ASSERT_EQ(est.size(), want.estimates.size() + 1);
    for (size_t k = 0; k < want.estimates.size(); ++k)
      EXPECT_NEAR(est[k], want.estimates[k], 1e-6 * std::fmax(1.0, std::fabs(want.estimates[k])));
    EXPECT_NEAR(est.back(), want.sigma, 1e-8 * want.sigma);
    const auto bias = object("BiasTest");
    ASSERT_FALSE(bias.is_null());
    const auto& row = bias["rows"][0];
    EXPECT_NEAR(row[0].get<double>(), want.extra[0], 1e-6 * want.extra[0]);
    EXPECT_EQ(row[1], c.df);
    EXPECT_NEAR(row[2].get<double>(), want.extra[1], 1e-5 * want.extra[1]);

    const auto profile = object("InitSProfile");
    ASSERT_FALSE(profile.is_null());
    const auto& e = profile["entries"];
    ASSERT_EQ(e.size(), 6u);
    EXPECT_EQ(e[2]["value"], 4);  // the subset size: the rank
    EXPECT_EQ(e[3]["value"], "Tukey   ");
    EXPECT_EQ(e[4]["value"].get<double>(), 2.9366);
    // The Tukey chi with beta below 0.5: the breakdown point is beta.
    EXPECT_NEAR(e[5]["value"].get<double>(), 0.2500492578, 1e-9);
  }
}

// An exact fit: the first candidate of the search fits exactly, the S start
// hands on a zero scale and the MM fit takes the collapsed path.
TEST_F(MmSRun, ExactFitCollapses) {
  writeFile("ex.csv", "x,y\n1,3\n2,5\n3,7\n4,9\n5,11\n6,13\n7,15\n");
  run("proc durafit data=ex seed=1 itprint$ method=mm(initest=s biastest); model y = x; run;");
  EXPECT_EQ(messages(0), (std::vector<std::pair<int, int>>{{724, 78}, {724, 219}}));
  EXPECT_EQ(stepAt(0)["returnCode"], 4);
  for (const char* name : {"MMProfile", "IterHistory", "BiasTest"}) EXPECT_TRUE(object(name).is_null()) << name;
  const auto est = column("ParameterEstimates", 2), se = column("ParameterEstimates", 3);
  EXPECT_NEAR(est[0], 1.0, 1e-12);
  EXPECT_NEAR(est[1], 2.0, 1e-12);
  EXPECT_EQ(se[0], 0.0);
  EXPECT_EQ(se[1], 0.0);
}

// n = 2p: the S start refuses with 724/338 (n, p) and the driver ends the
// fit with 724/29 and 1012.
TEST_F(MmSRun, TooFewObservations) {
  writeFile("few.csv", "x,y\n1,2\n2,3.1\n3,3.9\n4,5.2\n");
  EXPECT_EQ(run("proc durafit data=few method=mm(initest=s); model y = x; run;"), 1);
  EXPECT_EQ(messages(0), (std::vector<std::pair<int, int>>{{724, 338}, {724, 29}}));
  EXPECT_EQ(stepAt(0)["messages"][0]["args"], (nlohmann::json::array({4, 2})));
  EXPECT_EQ(stepAt(0)["returnCode"], 1012);
}

// MAXITER= of the MM fit is the refinement's limit too (724/214 with 1), and
// the same seed gives the same start and fit.
TEST_F(MmSRun, MmOptionsReachTheRefinement) {
  run("proc durafit data=sl seed=7 method=mm(initest=s maxiter=1); " + kSl + "; run;");
  EXPECT_EQ(messages(0), (std::vector<std::pair<int, int>>{{724, 214}, {724, 219}, {724, 180}}));
  EXPECT_EQ(stepAt(0)["messages"][0]["args"][0], 1);
  const auto first = column("ParameterEstimates", 2);
  run("proc durafit data=sl seed=7 method=mm(initest=s maxiter=1); " + kSl + "; run;");
  EXPECT_EQ(column("ParameterEstimates", 2), first);
}

}  // namespace
