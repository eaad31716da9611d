// TEST statements of MM fits through vorn on the stack-loss data: the Rho
// and Rn2 rows and the reduced-model estimates against
// data/make_tests_mm_expected.R (robustbase refits of the reduced models at
// the MM scale, lambda by quadrature, the covariance forms of the reduced
// columns), a refit whose weights all vanish (478) and the collapsed scale
// it leaves to the group's next test.
#include "test_stmt_fixture.h"

namespace {

const std::vector<TestExpected> kTests = {
#include "data/tests_mm_expected.inc"
};
const TestExpected& expected(const std::string& name) { return findExpected(kTests, name); }

const std::string kS = "proc durafit data=sl seed=7 method=mm(initest=s";

class TestStmtMmRun : public TestStmtBase {
 protected:
  // The refit's own messages.
  Msgs testMessages(size_t step = 0) const {
    Msgs out;
    for (const auto& m : messages(step))
      if (m.first == 724 && ((m.second >= 152 && m.second <= 153) || (m.second >= 184 && m.second <= 187) ||
                             m.second == 247 || m.second == 476 || m.second == 478 || m.second == 479))
        out.push_back(m);
    return out;
  }
};

struct MmTestCase {
  const char* label;
  std::string program;
  const char* expected;
  int df;
};

std::vector<MmTestCase> mmTestCases() {
  return {
    {"INITEST=S", kS + "); " + kModel + "; test watertemp; run;", "s watertemp", 1},
    {"two parameters", kS + "); " + kModel + "; test watertemp acidconc; run;", "s watertemp acidconc", 2},
    {"acidconc", kS + "); " + kModel + "; test acidconc; run;", "s acidconc", 1},
    {"ASYMPCOV=H4 named", kS + " asympcov=h4); " + kModel + "; test watertemp; run;", "s watertemp", 1},
    {"ASYMPCOV=H1", kS + " asympcov=h1); " + kModel + "; test watertemp; run;", "s watertemp H1", 1},
    {"ASYMPCOV=H2", kS + " asympcov=h2); " + kModel + "; test watertemp; run;", "s watertemp H2", 1},
    {"ASYMPCOV=H3", kS + " asympcov=h3); " + kModel + "; test watertemp; run;", "s watertemp H3", 1},
    {"CONVERGENCE=RESID", kS + " convergence=resid); " + kModel + "; test watertemp; run;", "s watertemp", 1},
    {"CONVERGENCE=WEIGHT", kS + " convergence=weight); " + kModel + "; test watertemp; run;", "s watertemp", 1},
    {"NOGOODFIT", kS + "); " + kModel + " / nogoodfit; test watertemp; run;", "s watertemp", 1},
    {"utility stores", "%let _DURAFUTIL=ON;\n" + kS + "); " + kModel + "; test watertemp; run;", "s watertemp", 1},
    {"LTS start", "proc durafit data=sl method=mm; " + kModel + "; test watertemp; run;", "lts tukey watertemp", 1},
    {"CHIF=YOHAI", "proc durafit data=sl method=mm(chif=yohai); " + kModel + "; test acidconc; run;",
     "lts yohai acidconc", 1},
  };
}

class MmTestCaseRun : public TestStmtMmRun, public ::testing::WithParamInterface<MmTestCase> {};

TEST_P(MmTestCaseRun, RowsAgreeWithTheIndependentRefits) {
  const MmTestCase& c = GetParam();
  run(c.program);
  EXPECT_EQ(testMessages(), (Msgs{{724, 187}}));
  EXPECT_EQ(returnCode(), 0);
  const auto t = objects("Tests");
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0]["template"], "vorn.Durafit.Tests");
  EXPECT_EQ(t[0]["label"], "Test");
  expectRows(t[0], expected(c.expected), c.df);
  const auto r = objects("ParameterEstimatesR");
  ASSERT_EQ(r.size(), 1u);
  expectReduced(r[0], expected(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Fits, MmTestCaseRun, ::testing::ValuesIn(mmTestCases()),
                         [](const ::testing::TestParamInfo<MmTestCase>& i) { return caseName(i.param.label); });

// FINITE as the group's first test shows the lambda the fit left; RN2
// alone shows the Rn2 row and runs no refit.
TEST_F(TestStmtMmRun, FiniteLambdaAndRn2Alone) {
  run(kS + "); " + kModel + "; test watertemp / rho(finite); run;");
  auto t = objects("Tests");
  ASSERT_EQ(t.size(), 1u);
  expectRows(t[0], expected("s watertemp finite"), 1, true, false);

  run(kS + "); " + kModel + "; test watertemp / rn2; run;");
  t = objects("Tests");
  ASSERT_EQ(t.size(), 1u);
  expectRows(t[0], expected("s watertemp"), 1, false, true);
  EXPECT_TRUE(objects("ParameterEstimatesR").empty());
  EXPECT_TRUE(testMessages().empty());
}

// Under CONVERGENCE=WEIGHT without airflow every weight is 0 from the first
// step: the previous weights sum to 0, 478 (return code 4), and the Rho row
// comes from the residuals the stopped refit left; the reduced estimates
// have no standard errors. The collapsed scale then leaves the next test
// without a Rho statistic (missing values), its Rn2 row as usual.
TEST_F(TestStmtMmRun, VanishingWeightsStopTheRefit) {
  run(kS + " convergence=weight); " + kModel + "; test airflow; test watertemp; run;");
  EXPECT_EQ(testMessages(), (Msgs{{724, 478}}));
  EXPECT_EQ(returnCode(), 4);
  const auto t = objects("Tests");
  ASSERT_EQ(t.size(), 2u);
  expectRows(t[0], expected("s airflow weight"), 1, true, true, 1);
  ASSERT_EQ(t[1]["rows"].size(), 2u);
  EXPECT_EQ(t[1]["rows"][0], (nlohmann::json{" 2", "Rho", ".", ".", 1, ".", "."}));
  EXPECT_NEAR(t[1]["rows"][1][2].get<double>(), expected("s watertemp").v[4], 1e-6 * expected("s watertemp").v[4]);
  const auto r = objects("ParameterEstimatesR");
  ASSERT_EQ(r.size(), 1u);
  for (size_t k = 0; k < 4; ++k) EXPECT_EQ(r[0]["rows"][k][3], ".");

  // RHO alone after the collapse: nothing computed, 153, no table.
  run(kS + " convergence=weight); " + kModel + "; test airflow; test watertemp / rho; run;");
  EXPECT_EQ(testMessages(), (Msgs{{724, 478}, {724, 153}}));
  EXPECT_EQ(objects("Tests").size(), 1u);
}

// The collapse of a test refit does not reach the next BY group's fit:
// two groups of the same rows give the same fit and the same tests.
TEST_F(TestStmtMmRun, CollapseEndsWithTheGroup) {
  std::stringstream in(csv_), out;
  std::string line;
  std::getline(in, line);
  out << "b," << line << '\n';
  std::vector<std::string> rows;
  while (std::getline(in, line))
    if (!line.empty()) rows.push_back(line);
  for (const char* b : {"1", "2"})
    for (const auto& r : rows) out << b << ',' << r << '\n';
  writeFile("twice.csv", out.str());
  run("proc durafit data=twice method=mm(convergence=weight); by b; " + kModel + "; test airflow; run;");
  EXPECT_EQ(testMessages(), (Msgs{{724, 478}, {724, 478}}));
  const auto est = objects("ParameterEstimates");
  ASSERT_EQ(est.size(), 2u);
  EXPECT_EQ(est[0]["rows"], est[1]["rows"]);
  const auto t = objects("Tests");
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0]["rows"], t[1]["rows"]);
  EXPECT_NE(t[1]["rows"][0][1], ".");
}

// BY groups: the labels restart and the second group (all rows) equals a
// run of its data alone.
TEST_F(TestStmtMmRun, ByGroupsMatchOneGroupRuns) {
  run("proc durafit data=slby method=mm; by b; " + kModel + "; test watertemp; test acidconc; run;");
  const auto t = objects("Tests");
  ASSERT_EQ(t.size(), 4u);
  std::vector<std::string> labels;
  for (const auto& o : t) labels.push_back(o["dynamics"]["tlabel"]);
  EXPECT_EQ(labels, (std::vector<std::string>{" 1", " 2", " 1", " 2"}));
  const nlohmann::json second = t[2]["rows"], third = t[3]["rows"];
  run("proc durafit data=sl method=mm; " + kModel + "; test watertemp; test acidconc; run;");
  const auto alone = objects("Tests");
  ASSERT_EQ(alone.size(), 2u);
  EXPECT_EQ(alone[0]["rows"], second);
  EXPECT_EQ(alone[1]["rows"], third);
  expectRows(alone[0], expected("lts tukey watertemp"), 1, true, true, 1);
}

}  // namespace
