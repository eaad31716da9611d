// Spline effects through vorn: every basis, knot method and piece layout fits
// as the model of its basis columns computed by R
// (data/make_spline_expected.R) on the placement rules' knots; the knot
// refusals end the model data setup.
#include <cmath>
#include <fstream>
#include <sstream>

#include "e2e_fixture.h"

namespace {

struct SplineCase {
  const char* name;
  const char* effect;
  const char* first;
  const char* last;
  std::vector<double> knots;
};
const SplineCase kCases[] = {
#include "data/spline_expected.inc"
};

class EffectSplines : public VornRun {
 protected:
  void SetUp() override {
    VornRun::SetUp();
    writeFile("sf.csv", readData("spline_fixture.csv"));
  }
  static std::vector<std::string> texts(const nlohmann::json& t, const std::string& name) {
    std::vector<std::string> out;
    size_t j = 0;
    while (j < t["columns"].size() && t["columns"][j]["name"] != name) ++j;
    for (const auto& r : t["rows"]) out.push_back(r.at(j).get<std::string>());
    return out;
  }
};

// The fit of the effect against the fit of the columns: the same design
// columns up to rounding in the last bits (the knots and the basis
// recurrences differ in their operation order), so 1e-8 relative to the
// largest estimate; aliased columns are aliased in both.
TEST_F(EffectSplines, FitsEqualTheFitsOfTheirBasisColumns) {
  for (const SplineCase& k : kCases) {
    SCOPED_TRACE(k.name);
    ASSERT_EQ(run(std::string("proc durafit data=sf; effect s = ") + k.effect + "; model y = s; run;\n" +
                  "proc durafit data=sf; model y = " + k.first + "-" + k.last + "; run;"),
              0)
        << log_;
    const auto a = columnNumbers(object("ParameterEstimates", 0), "Estimate");
    const auto b = columnNumbers(object("ParameterEstimates", 1), "Estimate");
    ASSERT_EQ(a.size(), b.size());
    double size = 0;
    for (double v : b) size = std::fmax(size, std::fabs(v));
    for (size_t j = 0; j < a.size(); ++j) EXPECT_NEAR(a[j], b[j], 1e-8 * size) << j;
    EXPECT_EQ(columnNumbers(object("ParameterEstimates", 0), "DF"), columnNumbers(object("ParameterEstimates", 1), "DF"));
  }
}

TEST_F(EffectSplines, ParameterNamesOfSplitAndUnsplitSplines) {
  ASSERT_EQ(run("proc durafit data=sf; effect s = spline(x); model y = s; run;\n"
                "proc durafit data=sf; effect s = spline(x / split); model y = s; run;"),
            0)
      << log_;
  EXPECT_EQ(texts(object("ParmInfo", 0), "Parameter"),
            (std::vector<std::string>{"Intercept", "s1", "s2", "s3", "s4", "s5", "s6", "s7"}));
  EXPECT_EQ(texts(object("ParmInfo", 1), "Effect"),
            (std::vector<std::string>{"Intercept", "s:1", "s:2", "s:3", "s:4", "s:5", "s:6", "s:7"}));
  const auto a = columnNumbers(object("ParameterEstimates", 0), "Estimate");
  const auto b = columnNumbers(object("ParameterEstimates", 1), "Estimate");
  ASSERT_EQ(a.size(), b.size());
  for (size_t j = 0; j < a.size(); ++j) EXPECT_NEAR(a[j], b[j], 1e-12 * (1 + std::fabs(b[j])));
}

// Knot refusals of the data pass: the model data cannot be set up.
TEST_F(EffectSplines, KnotRefusals) {
  writeFile("r.csv", "y,x\n1,2\n2,9\n3,4\n4,4\n5,4\n6,4\n7,4\n8,5\n");
  struct Case {
    const char* effect;
    int number;
    nlohmann::json args;
  };
  for (const Case& k : {Case{"spline(x / knotmethod=list(1 5))", 63, {"x"}},
                        Case{"spline(x / knotmethod=listwithboundary(0 0 0 1 10 10 10))", 91, {"x"}},
                        Case{"spline(x / naturalcubic knotmethod=percentiles(5))", 89, nlohmann::json::array()}}) {
    SCOPED_TRACE(k.effect);
    EXPECT_EQ(run(std::string("proc durafit data=r; effect s = ") + k.effect + "; model y = s; run;"), 1);
    EXPECT_EQ(messages(0), (std::vector<std::pair<int, int>>{{174, k.number}, {724, 28}}));
    EXPECT_EQ(stepAt(0)["returnCode"], 1012);
    const auto& m = stepAt(0)["messages"][0];
    EXPECT_EQ(m["args"], k.args);
    EXPECT_EQ(m["severity"], "error");
    const std::string text = m["text"];
    EXPECT_EQ(text.rfind("Message ", 0), std::string::npos) << "a catalogue entry: " << text;
    if (!k.args.empty()) {
      EXPECT_NE(text.find("for x "), std::string::npos) << text;
    }
  }
  EXPECT_EQ(run("proc durafit data=r; effect s = spline(x / knotmethod=list(2 9)); model y = s; run;"), 0) << log_;
}

// The percentile stores: a failed store open or sort ends the step with the
// host's message and 1020. Each pass (levelization, then the BY group's)
// opens its pair of stores after the four observation stores of the run:
// opens 5 to 8. Two PERCENTILES splines on one variable share one pair, so
// open 9 is none of theirs; on two variables it is the second variable's.
TEST_F(EffectSplines, PercentileStoreFailures) {
  const std::string one = "proc durafit data=sf; effect s = spline(z / knotmethod=percentiles(4)); model y = s; run;";
  for (const char* hook : {"--fail-store-open-at 5", "--fail-store-open-at 6", "--fail-store-open-at 8", "--fail-sort"}) {
    SCOPED_TRACE(hook);
    EXPECT_EQ(run(one, hook), 1);
    EXPECT_EQ(stepAt(0)["abortCode"], 1020);
    EXPECT_EQ(messages(0), (std::vector<std::pair<int, int>>{{0, 4}}));
  }
  const std::string shared =
      "proc durafit data=sf; effect s = spline(z / knotmethod=percentiles(4)); "
      "effect t = spline(z / knotmethod=percentiles(3) basis=tpf); model y = s t; run;";
  EXPECT_EQ(run(shared, "--fail-store-open-at 9"), 0) << log_;
  const std::string two =
      "proc durafit data=sf; effect s = spline(z / knotmethod=percentiles(4)); "
      "effect t = spline(x / knotmethod=percentiles(3) basis=tpf); model y = s t; run;";
  EXPECT_EQ(run(two, "--fail-store-open-at 9"), 1);
  EXPECT_EQ(stepAt(0)["abortCode"], 1020);
}

}  // namespace
