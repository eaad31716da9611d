// OUTPUT data sets through vorn on the stack-loss data: the statistics of
// the default M fit against statsmodels RLM (data/make_diag_expected.py),
// records the fit did not use, several statements and BY groups, a
// collapsed fit, the generated name and default input, a failed write,
// OFFSET=, NOINT, WEIGHT, and reading the data set back.
#include "diag_fixture.h"

namespace {

using namespace diagtest;

constexpr double kTol = 1e-6;  // our M fit agrees with statsmodels to about 1e-8

const std::string kAll = "output out=o p=p stdp=stdp stdi=stdi r=r sr=sr outlier=outl w=w;";

class OutputRun : public DiagRun {
 protected:
  std::vector<std::vector<std::string>> rows(const std::string& member = "o") const {
    return readCsv(work_ / (member + ".csv"));
  }
  // The stack-loss rows with cells replaced: (record, column, text).
  std::string edited(const std::vector<std::tuple<int, int, std::string>>& edits, const std::string& extraName = "",
                     const std::string& extra = "") const {
    std::stringstream in(csv_), out;
    std::string line;
    int r = -1;
    while (std::getline(in, line)) {
      if (line.empty()) continue;
      std::vector<std::string> cells;
      std::stringstream ls(line);
      for (std::string c; std::getline(ls, c, ',');) cells.push_back(c);
      if (!extraName.empty()) cells.push_back(r < 0 ? extraName : extra);
      for (const auto& [rec, col, text] : edits)
        if (rec == r) cells[static_cast<size_t>(col)] = text;
      for (size_t i = 0; i < cells.size(); ++i) out << (i ? "," : "") << cells[i];
      out << '\n';
      ++r;
    }
    return out.str();
  }
};

TEST_F(OutputRun, StatisticsOfTheFitInTheirOrderWithLabels) {
  ASSERT_EQ(run("proc durafit data=sl; " + kModel + " / diagnostics(all); " + kAll + " run;"), 0) << log_;
  const auto o = rows();
  ASSERT_EQ(o.size(), 22u);
  EXPECT_EQ(o[0], (std::vector<std::string>{"airflow", "watertemp", "acidconc", "stackloss", "p", "stdp", "stdi", "r",
                                            "sr", "outl", "w"}));
  std::ifstream metaIn(work_ / "o.meta.json");
  const nlohmann::json meta = nlohmann::json::parse(metaIn);
  EXPECT_EQ(meta["variables"]["p"]["label"], "Predicted Value");
  EXPECT_EQ(meta["variables"]["stdi"]["label"], "Standard Error of Individual Prediction");
  EXPECT_EQ(meta["variables"]["w"]["label"], "Robust Weight");
  const nlohmann::json diag = object("Diagnostics");
  for (size_t i = 0; i < 21; ++i) {
    const auto& r = o[i + 1];
    SCOPED_TRACE(i + 1);
    EXPECT_NEAR(number(r[4]), kObs[i].pred, kTol);
    EXPECT_NEAR(number(r[5]), kObs[i].stdp, kTol);
    EXPECT_NEAR(number(r[6]), kObs[i].stdi, kTol);
    EXPECT_NEAR(number(r[7]), number(r[3]) - kObs[i].pred, kTol);
    EXPECT_NEAR(number(r[8]), kObs[i].z, kTol);
    EXPECT_EQ(number(r[9]), diag["rows"][i][column(diag, "Outlier")].get<double>());
    EXPECT_NEAR(number(r[10]), kObs[i].w, kTol);
  }
  EXPECT_NEAR(number(o[1][5]), 1.4230080307274968, kTol);
  EXPECT_NEAR(number(o[1][6]), 2.689225591562246, kTol);
  EXPECT_NEAR(number(o[1][10]), 0.8928701451075914, kTol);
}

// A missing regressor gives no statistics, a missing response P, STDP and
// STDI, a zero weight P and R; the used observations after them keep their
// own residuals and outlier flags.
TEST_F(OutputRun, RecordsTheFitDidNotUseAndTheRowsAfterThem) {
  // Records 3, 6 and 9: airflow missing, response missing, weight 0.
  writeFile("m.csv", edited({{2, 0, "."}, {5, 3, "."}, {8, 4, "0"}}, "wt", "1"));
  ASSERT_EQ(run("proc durafit data=m; " + kModel + " / diagnostics(all); weight wt; " + kAll + " run;"), 0) << log_;
  const auto o = rows();
  ASSERT_EQ(o.size(), 22u);
  auto set = [&](int record) {
    std::vector<bool> s;
    for (size_t c = 5; c < o[0].size(); ++c) s.push_back(o[static_cast<size_t>(record) + 1][c] != ".");
    return s;
  };
  //                                   p     stdp   stdi   r      sr     outl   w
  EXPECT_EQ(set(2), (std::vector<bool>{false, false, false, false, false, false, false}));
  EXPECT_EQ(set(5), (std::vector<bool>{true, true, true, false, false, false, false}));
  EXPECT_EQ(set(8), (std::vector<bool>{true, false, false, true, false, false, false}));
  const nlohmann::json diag = object("Diagnostics");
  ASSERT_EQ(diag["rows"].size(), 18u);
  size_t k = 0;
  for (int record = 0; record < 21; ++record) {
    if (record == 2 || record == 5 || record == 8) continue;
    const auto& r = o[static_cast<size_t>(record) + 1];
    EXPECT_NEAR(number(r[9]), diag["rows"][k][column(diag, "RResidual")].get<double>(), 1e-12) << record;
    EXPECT_EQ(number(r[10]), diag["rows"][k][column(diag, "Outlier")].get<double>()) << record;
    ++k;
  }
}

TEST_F(OutputRun, TwoStatementsAndTwoByGroupsWriteEveryRow) {
  writeFile("g.csv", withColumns(csv_, "g", [](int r) { return std::string(r < 10 ? "1" : "2"); }));
  ASSERT_EQ(run("proc durafit data=g; " + kModel + "; by g; output out=a p=p; output out=b r=r sr=sr; run;"), 0)
      << log_;
  const auto a = rows("a"), b = rows("b");
  ASSERT_EQ(a.size(), 22u);
  ASSERT_EQ(b.size(), 22u);
  EXPECT_EQ(a[0].back(), "p");
  EXPECT_EQ(b[0].back(), "sr");
  for (size_t r = 1; r <= 21; ++r) {
    EXPECT_EQ(a[r][4], r <= 10 ? "1" : "2");
    EXPECT_NE(a[r][5], ".");
    EXPECT_NE(b[r][6], ".");
  }
}

// A BY group whose fit fails ends the step with 1012, but the step ran
// every group: its data set is put in place with the rows of the group that
// was fitted, and the log names the group that failed.
TEST_F(OutputRun, StepWhoseByGroupFailedKeepsTheRowsOfTheOtherGroups) {
  writeFile("o.csv", "old\n1\n");
  std::vector<std::tuple<int, int, std::string>> edits;
  for (int r = 0; r < 10; ++r) edits.emplace_back(r, 4, "1");
  for (int r = 0; r < 10; ++r) edits.emplace_back(r, 3, ".");
  writeFile("f.csv", edited(edits, "g", "2"));
  EXPECT_EQ(run("proc durafit data=f; " + kModel + "; by g; output out=o p=p; run;"), 1);
  EXPECT_TRUE(issued(724, 31));
  EXPECT_FALSE(issued(0, 124));
  ASSERT_TRUE(issued(0, 128));
  for (const auto& m : lastStep()["messages"])
    if (m["number"] == 128) EXPECT_EQ(m["args"][0], "g=1");
  EXPECT_EQ(lastStep()["abortCode"], 1012);
  EXPECT_TRUE(lastStep()["datasets"][0]["written"].get<bool>());
  EXPECT_EQ(lastStep()["datasets"][0]["obs"], 11);
  const auto o = rows();
  ASSERT_EQ(o.size(), 12u);
  for (size_t r = 1; r < o.size(); ++r) EXPECT_EQ(o[r][4], "2");
}

TEST_F(OutputRun, CollapsedFitGivesPredictionAndResidualOnly) {
  std::string exact = "airflow,watertemp,acidconc,stackloss,y\n";
  for (int r = 0; r < 21; ++r)
    exact += std::to_string(r % 7) + "," + std::to_string(r % 3) + "," + std::to_string((r * r) % 5) + ",0," +
             std::to_string(1 + 2 * (r % 7) - (r % 3) + 0.5 * ((r * r) % 5)) + "\n";
  writeFile("e.csv", exact);
  ASSERT_EQ(run("proc durafit data=e; model y = airflow watertemp acidconc; " + kAll + " run;"), 0) << log_;
  EXPECT_TRUE(issued(724, 78));
  const auto o = rows();
  ASSERT_EQ(o.size(), 22u);
  for (size_t r = 1; r <= 21; ++r) {
    EXPECT_NE(o[r][5], ".");
    EXPECT_NE(o[r][8], ".");
    for (size_t c : {6u, 7u, 9u, 10u, 11u}) EXPECT_EQ(o[r][c], ".") << r << " " << o[0][c];
  }
}

TEST_F(OutputRun, WithoutOutTheGeneratedNameIsTheNextDefaultInput) {
  ASSERT_EQ(run("proc durafit data=sl; " + kModel + "; output p=p; run; proc durafit; model p = airflow; run;"), 0)
      << log_;
  EXPECT_EQ(stepAt(0)["datasets"][0]["name"], "WORK.DATA1");
  EXPECT_EQ(rows("DATA1").size(), 22u);
  EXPECT_EQ(stepAt(1)["returnCode"], 0);
  bool fitted = false;
  for (const auto& o : stepAt(1)["objects"]) fitted = fitted || o["name"] == "ParameterEstimates";
  EXPECT_TRUE(fitted);
}

TEST_F(OutputRun, LastDataSetWrittenIsTheNextDefaultInput) {
  ASSERT_EQ(run("proc durafit data=sl outest=est; " + kModel + "; output out=o p=p; run;"
                "proc durafit; model p = airflow; run;"),
            0)
      << log_;
  EXPECT_EQ(stepAt(1)["returnCode"], 0) << "p is a variable of o, not of est";
}

TEST_F(OutputRun, FailedWriteIsReportedOnceAndTheOtherRowsWritten) {
  EXPECT_EQ(run("proc durafit data=sl; " + kModel + "; output out=o p=p; run;", "--fail-ds-write 3"), 1);
  int errors = 0;
  for (const auto& m : lastMessages()) errors += m == std::make_pair(0, 122);
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(rows().size(), 21u);
  EXPECT_EQ(lastStep()["datasets"][0]["obs"], 20);
}

// The fitted value adds the offset: P with offset o equals P of the fit
// of y - o plus o; NOINT leaves b[0] as it is.
TEST_F(OutputRun, OffsetAndNoIntercept) {
  writeFile("off.csv", withOffset(csv_));
  ASSERT_EQ(run("proc durafit data=off; " + kModel + " / offset=o; output out=a p=p r=r; run;"
                "proc durafit data=off; model ymo = airflow watertemp acidconc; output out=b p=p r=r; run;"
                "proc durafit data=sl; " + kModel + " / noint; output out=c sr=sr; run;"),
            0)
      << log_;
  const auto a = rows("a"), b = rows("b"), c = rows("c");
  ASSERT_EQ(a.size(), 22u);
  ASSERT_EQ(b.size(), 22u);
  ASSERT_EQ(c.size(), 22u);
  for (size_t r = 1; r <= 21; ++r) {
    const double o = 0.25 * static_cast<double>(r);
    EXPECT_NEAR(number(a[r][6]), number(b[r][6]) + o, kTol) << r;
    EXPECT_NEAR(number(a[r][7]), number(b[r][7]), kTol) << r;
    EXPECT_NEAR(number(c[r][4]), kNoIntZ[r - 1], kTol) << r;
  }
}

TEST_F(OutputRun, RobustWeightTimesTheWeight) {
  writeFile("w.csv", withColumns(csv_, "wt", [](int) { return std::string("2.5"); }));
  ASSERT_EQ(run("proc durafit data=w; " + kModel + "; weight wt; output out=o w=w; run;"), 0) << log_;
  const auto o = rows();
  ASSERT_EQ(o.size(), 22u);
  for (size_t r = 1; r <= 21; ++r) EXPECT_NEAR(number(o[r][5]), 2.5 * kObs[r - 1].w, kTol) << r;
}

TEST_F(OutputRun, ReadBackRefitsToTheSameEstimates) {
  ASSERT_EQ(run("proc durafit data=sl; " + kModel + "; " + kAll + " run;"
                "proc durafit data=o; " + kModel + "; run;"
                "proc durafit data=sl; " + kModel + "; run;"),
            0)
      << log_;
  auto estimates = [this](size_t step) {
    for (const auto& o : stepAt(step)["objects"])
      if (o["name"] == "ParameterEstimates") return o["rows"];
    return nlohmann::json();
  };
  EXPECT_EQ(estimates(1), estimates(2));
  EXPECT_FALSE(estimates(1).is_null());
}

// Statistics the method cannot give are refused when the data set is
// defined; the rows still come.
TEST_F(OutputRun, MethodsRefuseWhatTheyCannotGive) {
  ASSERT_EQ(run("proc durafit data=sl method=lts; " + kModel + "; output out=o p=p stdp=s w=w outlier=ol; run;"), 0)
      << log_;
  EXPECT_TRUE(issued(724, 226));
  EXPECT_TRUE(issued(724, 227));
  EXPECT_EQ(rows()[0].back(), "ol");
  ASSERT_EQ(run("proc durafit data=sl method=s; " + kModel + "; output out=o p=p w=w; run;"), 0) << log_;
  EXPECT_TRUE(issued(724, 233));
  EXPECT_EQ(rows()[0].back(), "p");
}

// LTS brings its own classification: the outlier weights are the LTS
// weights, the same in the Diagnostics table and the OUTPUT data set.
TEST_F(OutputRun, LtsOutliersAreItsOwnWeights) {
  ASSERT_EQ(run("proc durafit data=sl method=lts outest=est covout; " + kModel +
                " / diagnostics(all); output out=o sr=sr outlier=ol; run;"),
            0)
      << log_;
  const nlohmann::json diag = object("Diagnostics");
  const auto o = rows();
  ASSERT_EQ(diag["rows"].size(), 21u);
  ASSERT_EQ(o.size(), 22u);
  for (size_t i = 0; i < 21; ++i)
    EXPECT_EQ(number(o[i + 1][5]), diag["rows"][i][column(diag, "Outlier")].get<double>()) << i;
  EXPECT_EQ(readCsv(work_ / "est.csv").size(), 2u) << "PARMS only";
}

// An S fit without refinement: the standardised residuals are made here.
TEST_F(OutputRun, SFitWithoutRefinementHasResiduals) {
  ASSERT_EQ(run("proc durafit data=sl method=s(norefine); " + kModel + " / diagnostics(all); output out=o sr=sr; run;"),
            0)
      << log_;
  const nlohmann::json diag = object("Diagnostics");
  const auto o = rows();
  ASSERT_EQ(diag["rows"].size(), 21u);
  for (size_t i = 0; i < 21; ++i)
    EXPECT_NEAR(number(o[i + 1][4]), diag["rows"][i][column(diag, "RResidual")].get<double>(), 1e-12) << i;
}

}  // namespace
