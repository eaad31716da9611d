// Lag effects through vorn on a subjects-by-periods fixture
// (data/make_lag_expected.py builds the lagged indicators from their
// definition): each fit equals the fit of the script's columns, rows without
// an earlier period's observation included in neither; the table errors end
// the step.
#include <cmath>
#include <fstream>
#include <sstream>

#include "e2e_fixture.h"

namespace {

class EffectLags : public VornRun {
 protected:
  void SetUp() override {
    VornRun::SetUp();
    writeFile("lf.csv", readData("lag_fixture.csv"));
  }
  std::vector<std::pair<int, int>> effectMessages() const {
    std::vector<std::pair<int, int>> out;
    for (const auto& m : messages(0))
      if (m.first == 174 || m.first == 724) out.push_back(m);
    return out;
  }
};

TEST_F(EffectLags, FitsEqualTheFitsOfTheLaggedIndicators) {
  struct Case {
    const char* what;
    const char* effect;
    const char* columns;
  };
  const Case cases[] = {
      {"one WITHIN variable", "lag(g / period=t within=id)", "a1-a3"},
      {"two WITHIN variables, NLAG=2", "lag(g / period=t within=(id1 id2) nlag=2)", "b1-b3"},
      {"DESIGNROLE", "lag(g / period=t within=id designrole=r)", "e1-e3"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ASSERT_EQ(run(std::string("proc durafit data=lf; class g; effect l = ") + k.effect + "; model y = l; run;\n" +
                  "proc durafit data=lf; model y = " + k.columns + "; run;"),
              0)
        << log_;
    const auto a = columnNumbers(object("ParameterEstimates", 0), "Estimate");
    const auto b = columnNumbers(object("ParameterEstimates", 1), "Estimate");
    ASSERT_EQ(a.size(), b.size());
    // Indicator columns are scaled otherwise than continuous ones on the way
    // to the estimator, so the iterations part at rounding and both stop at
    // the COEF criterion of 1e-8: 1e-7.
    for (size_t j = 0; j < a.size(); ++j) EXPECT_NEAR(a[j], b[j], 1e-7 * (1 + std::fabs(b[j]))) << j;
    EXPECT_EQ(columnNumbers(object("NObs", 0), "N"), columnNumbers(object("NObs", 1), "N"));
  }
}

TEST_F(EffectLags, TableErrors) {
  writeFile("dup.csv", "id,t,g,y,r\n1,1,a,1,1\n1,2,b,2,1\n1,2,a,3,1\n2,1,b,4,1\n2,2,a,5,1\n");
  writeFile("dupzero.csv", "id,t,g,y,r\n1,1,a,1,1\n1,2,b,.,0\n1,2,a,.,0\n2,1,b,4,1\n2,2,a,5,1\n");
  writeFile("dupone.csv", "id,t,g,y,r\n1,1,a,1,1\n1,2,b,2,1\n1,2,a,3,1\n2,1,b,4,1\n2,2,a,.,0\n");
  writeFile("zeroy.csv", "id,t,g,y,r\n1,1,a,1,1\n1,2,b,2,0\n2,1,b,4,1\n2,2,a,5,1\n");
  writeFile("allzero.csv", "id,t,g,y,r\n1,1,a,.,0\n1,2,b,.,0\n2,1,b,.,0\n");
  struct Case {
    const char* data;
    const char* options;
    int number;
    nlohmann::json args;
    const char* says;  // a piece of the text that tells which fault
  };
  const Case cases[] = {
      {"dup", "", 77, {"l"}, "same period."},
      {"dupone", "designrole=r", 78, {"l", "r"}, "value of r is not 0"},
      {"dupzero", "designrole=r", 79, {"l", "r"}, "value of r is 0"},
      {"zeroy", "designrole=r", 92, {"l", "r"}, "missing response"},
      {"allzero", "designrole=r", 83, {"l", "r"}, "no subject"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.data);
    EXPECT_EQ(run(std::string("proc durafit data=") + k.data + "; class g; effect l = lag(g / period=t within=id " +
                  k.options + "); model y = l; run;"),
              1);
    EXPECT_EQ(effectMessages(), (std::vector<std::pair<int, int>>{{174, k.number}, {724, 31}})) << log_;
    EXPECT_EQ(stepAt(0)["returnCode"], 1012);
    const auto& m = stepAt(0)["messages"][0];
    EXPECT_EQ(m["args"], k.args);
    EXPECT_EQ(m["severity"], "error");
    const std::string text = m["text"];
    EXPECT_EQ(text.rfind("Message ", 0), std::string::npos) << "a catalogue entry: " << text;
    EXPECT_NE(text.find("lag effect l "), std::string::npos) << text;
    EXPECT_NE(text.find(k.says), std::string::npos) << text;
  }
}

}  // namespace
