// TEST statements of M fits through vorn on the stack-loss data: the Rho
// and Rn2 rows and the reduced-model estimates against
// data/make_tests_expected.py (statsmodels RLM refits of the reduced models
// with the full scale held fixed, lambda by quadrature), the labels and
// tables, and the statements that cannot be tested.
#include "test_stmt_fixture.h"

namespace {

const std::vector<TestExpected> kTests = {
#include "data/tests_expected.inc"
};
const TestExpected& expected(const std::string& name) { return findExpected(kTests, name); }

// The stack-loss rows with more columns appended: each appender gives the
// header for row -1.
std::string extended(const std::string& csv, const std::function<std::string(int, const std::string&)>& more) {
  std::stringstream in(csv), out;
  std::string line;
  int row = -1;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    out << line << ',' << more(row, line) << '\n';
    ++row;
  }
  return out.str();
}

class TestStmtRun : public TestStmtBase {
 protected:
  void SetUp() override {
    TestStmtBase::SetUp();
    // w: a constant weight; air2: a copy of airflow; g: a CLASS variable.
    writeFile("slx.csv", extended(csv_, [](int row, const std::string& line) {
      if (row < 0) return std::string("w,air2,g");
      return "2.5," + line.substr(0, line.find(',')) + "," + std::to_string(row % 3);
    }));
  }
  Msgs testMessages(size_t step = 0) const {
    Msgs out;
    for (const auto& m : messages(step))
      if (m.first == 724 && m.second != 77 && m.second != 179) out.push_back(m);
    return out;
  }
};

// One statement a run: the table "Tests" labelled "Test", no TestLabel, the
// refit's note, the reduced table.
struct TestCase {
  const char* label;
  std::string program;
  const char* expected;
  int df;
};

std::vector<TestCase> testCases() {
  return {
    {"one parameter", "proc durafit data=sl; " + kModel + "; test watertemp; run;", "watertemp", 1},
    {"two parameters", "proc durafit data=sl; " + kModel + "; test watertemp acidconc; run;", "watertemp acidconc", 2},
    {"NOGOODFIT", "proc durafit data=sl; " + kModel + " / nogoodfit; test watertemp; run;", "watertemp", 1},
    {"ASYMPCOV=H2", "proc durafit data=sl method=m(asympcov=h2); " + kModel + "; test watertemp; run;",
     "watertemp H2", 1},
    {"ASYMPCOV=H3", "proc durafit data=sl method=m(asympcov=h3); " + kModel + "; test watertemp; run;",
     "watertemp H3", 1},
    {"HUBER", "proc durafit data=sl method=m(wf=huber); " + kModel + "; test watertemp; run;", "watertemp huber", 1},
    {"HUBER with FINITE", "proc durafit data=sl method=m(wf=huber); " + kModel + "; test watertemp / rho(finite) rn2; run;",
     "watertemp huber", 1},
    {"constant WEIGHT", "proc durafit data=slx; weight w; " + kModel + "; test watertemp; run;", "watertemp weight 2.5", 1},
    {"LOOSER$=1", "proc durafit data=sl; " + kModel + " / looser$=1; test watertemp; run;", "watertemp", 1},
    {"utility stores", "%let _DURAFUTIL=ON;\nproc durafit data=sl; " + kModel + "; test watertemp; run;",
     "watertemp", 1},
  };
}

class TestCaseRun : public TestStmtRun, public ::testing::WithParamInterface<TestCase> {};

TEST_P(TestCaseRun, RowsAgreeWithTheIndependentRefits) {
  const TestCase& c = GetParam();
  run(c.program);
  EXPECT_EQ(testMessages(), (Msgs{{724, 185}}));
  EXPECT_EQ(returnCode(), 0);
  const auto t = objects("Tests");
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0]["template"], "vorn.Durafit.Tests");
  EXPECT_EQ(t[0]["label"], "Test");
  EXPECT_EQ(t[0]["columns"][0]["name"], "Name");
  expectRows(t[0], expected(c.expected), c.df);
  const auto r = objects("ParameterEstimatesR");
  ASSERT_EQ(r.size(), 1u);
  expectReduced(r[0], expected(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Fits, TestCaseRun, ::testing::ValuesIn(testCases()),
                         [](const ::testing::TestParamInfo<TestCase>& i) { return caseName(i.param.label); });

// Three statements: MultiTests labelled " 1", " 2", " 3" with the TestLabel
// column and the dynamic "tlabel". FINITE in the first takes the fit's own
// lambda; the test without it puts the normal-theory value in its place,
// which the third (FINITE again) then shows.
TEST_F(TestStmtRun, SeveralStatementsAreNumbered) {
  run("proc durafit data=sl; " + kModel +
      "; test watertemp / rho(finite); test watertemp / rho; test acidconc / rho(finite); run;");
  const auto t = objects("Tests");
  ASSERT_EQ(t.size(), 3u);
  const char* labels[] = {" 1", " 2", " 3"};
  const char* want[] = {"watertemp finite", "watertemp", "acidconc"};
  for (size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(t[k]["template"], "vorn.Durafit.MultiTests");
    EXPECT_EQ(t[k]["label"], std::string("Test") + labels[k]);
    EXPECT_EQ(t[k]["dynamics"]["tlabel"], labels[k]);
    EXPECT_EQ(t[k]["columns"][0]["name"], "TestLabel");
    EXPECT_EQ(t[k]["columns"][0]["length"], 16);
    EXPECT_EQ(t[k]["rows"][0][0], labels[k]);
    expectRows(t[k], expected(want[k]), 1, true, false, 1);
  }
  // RN2 alone: the Rn2 row only, and no refit.
  run("proc durafit data=sl; " + kModel + "; test watertemp / rn2; run;");
  ASSERT_EQ(objects("Tests").size(), 1u);
  expectRows(objects("Tests")[0], expected("watertemp"), 1, false, true);
  EXPECT_TRUE(objects("ParameterEstimatesR").empty());
  EXPECT_TRUE(testMessages().empty());
}

// A label makes MultiTests even alone; a label of 20 characters shows whole.
TEST_F(TestStmtRun, LabelledStatement) {
  run("proc durafit data=sl; " + kModel + "; waterTemperatureTest: test watertemp; run;");
  const auto t = objects("Tests");
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0]["template"], "vorn.Durafit.MultiTests");
  EXPECT_EQ(t[0]["label"], "Test waterTemperatureTest");
  EXPECT_EQ(t[0]["columns"][0]["length"], 21);
  EXPECT_EQ(t[0]["rows"][0][0], " waterTemperatureTest");
  EXPECT_EQ(t[0]["rows"][1][0], " waterTemperatureTest");
  ASSERT_EQ(objects("ParameterEstimatesR").size(), 1u);
  EXPECT_EQ(objects("ParameterEstimatesR")[0]["dynamics"]["tlabel"], " waterTemperatureTest");
}

// Statements that give no table, or a table with a missing row, and the
// return codes they leave.
TEST_F(TestStmtRun, UntestableStatements) {
  // Every start weight 0 without airflow: 455, Rho missing, Rn2 computed.
  run("proc durafit data=sl; " + kModel + "; test airflow; run;");
  EXPECT_EQ(testMessages(), (Msgs{{724, 455}}));
  EXPECT_EQ(returnCode(), 0);
  auto t = objects("Tests");
  ASSERT_EQ(t.size(), 1u);
  ASSERT_EQ(t[0]["rows"].size(), 2u);
  EXPECT_EQ(t[0]["rows"][0], (nlohmann::json{"Rho", ".", ".", 1, ".", "."}));
  EXPECT_NEAR(t[0]["rows"][1][1].get<double>(), 74.1089675, 1e-6 * 74.1089675);
  // RHO alone then has nothing: 153, no table, return code 1.
  run("proc durafit data=sl; " + kModel + "; test airflow / rho; run;");
  EXPECT_EQ(testMessages(), (Msgs{{724, 455}, {724, 153}}));
  EXPECT_TRUE(objects("Tests").empty());
  EXPECT_EQ(returnCode(), 1);
  // An aliased column has nothing to test (152, return code 1); the next
  // statement of the group still runs.
  run("proc durafit data=slx; model stackloss = airflow air2 watertemp acidconc; test air2; test watertemp; run;");
  EXPECT_EQ(testMessages(), (Msgs{{724, 152}, {724, 185}}));
  EXPECT_EQ(objects("Tests").size(), 1u);
  EXPECT_EQ(returnCode(), 1);
  // MAXITER=1: the refit stops after one step with 184; its rows come from
  // the stored residuals of that step (exact steps: 1e-6 holds easily).
  run("proc durafit data=sl method=m(maxiter=1); " + kModel + "; test watertemp / rho; run;");
  EXPECT_EQ(testMessages(), (Msgs{{724, 75}, {724, 178}, {724, 184}}));
  EXPECT_EQ(returnCode(), 4);
  t = objects("Tests");
  ASSERT_EQ(t.size(), 1u);
  expectRows(t[0], expected("watertemp maxiter 1"), 1, true, false);
}

// A CLASS effect: every column of it is tested.
TEST_F(TestStmtRun, ClassEffectTestsAllItsColumns) {
  run("proc durafit data=slx; class g; model stackloss = airflow watertemp g; test g; run;");
  const auto t = objects("Tests");
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0]["rows"][0][3], 2);
  EXPECT_EQ(t[0]["rows"][1][3], 2);
}

// BY groups: the labels restart, and the second group's rows equal a run
// of its data alone.
TEST_F(TestStmtRun, ByGroupsRestartTheLabels) {
  run("proc durafit data=slby; by b; " + kModel + "; test watertemp; test acidconc; run;");
  const auto t = objects("Tests");
  ASSERT_EQ(t.size(), 4u);
  std::vector<std::string> labels;
  for (const auto& o : t) labels.push_back(o["dynamics"]["tlabel"]);
  EXPECT_EQ(labels, (std::vector<std::string>{" 1", " 2", " 1", " 2"}));
  const nlohmann::json second = t[2]["rows"], third = t[3]["rows"];
  run("proc durafit data=sl; " + kModel + "; test watertemp; test acidconc; run;");
  const auto alone = objects("Tests");
  ASSERT_EQ(alone.size(), 2u);
  EXPECT_EQ(alone[0]["rows"], second);
  EXPECT_EQ(alone[1]["rows"], third);
}

}  // namespace
