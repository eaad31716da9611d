// The robust-distance side of the plot data through vorn, with the MCD
// analysis of the stack-loss regressors: legend rows, group codes, counts
// and cutoffs, the label rules, the inset switches, the residual cutoff,
// the projected form when MCD drops a component, and a failed MCD analysis.
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

#include "e2e_fixture.h"

namespace {

// A missing value appears in the JSON as the string ".", so a number fails the first test and an
// empty text is not missing.
bool isMissing(const nlohmann::json& v) { return v.is_string() && v.get<std::string>() == "."; }

// Every helper reads step 0 of the latest run, so a test calls run() first and the helpers then
// reflect that run until the next one replaces it.
class DistanceRun : public VornRun {
 protected:
  void SetUp() override {
    VornRun::SetUp();
    writeFile("sl.csv", readData("stackloss.csv"));
  }
  // An empty name takes all objects of the kind. They keep the order of the step's object list,
  // and the BY-group test relies on that when it indexes graphs by position.
  std::vector<nlohmann::json> all(const std::string& kind, const std::string& name = "") const {
    std::vector<nlohmann::json> out;
    for (const auto& o : stepAt(0)["objects"])
      if (o["kind"] == kind && (name.empty() || o["name"] == name)) out.push_back(o);
    return out;
  }
  // Returns a copy of the first plot data object, that of the first BY group if there are several;
  // at(0) throws when the step has none.
  nlohmann::json plot() const { return all("plotdata").at(0); }
  // Gives a null JSON value when no graph has the name, and the first one when BY groups repeat
  // it.
  nlohmann::json graph(const std::string& name) const {
    const auto g = all("graph", name);
    return g.empty() ? nlohmann::json() : g[0];
  }
  static size_t col(const nlohmann::json& t, const std::string& name) {
    for (size_t i = 0; i < t["columns"].size(); ++i)
      if (t["columns"][i]["name"] == name) return i;
    // ADD_FAILURE marks the test as failed but does not leave the function, so the caller goes on
    // with column 0.
    ADD_FAILURE() << "no column " << name;
    return 0;
  }
  static bool hasCol(const nlohmann::json& t, const std::string& name) {
    for (const auto& c : t["columns"])
      if (c["name"] == name) return true;
    return false;
  }
  // Observation numbers whose label cell is filled.
  static std::vector<int> labelled(const nlohmann::json& t, const std::string& column) {
    std::vector<int> out;
    const size_t c = col(t, column);
    // Legend rows carry observation number 0 and are skipped. A cell counts as filled when it is
    // not ".", which fits the numeric label columns of runs without an ID statement.
    for (const auto& r : t["rows"])
      if (r[0].get<int>() > 0 && !isMissing(r[c])) out.push_back(r[0].get<int>());
    return out;
  }
  int count(int catalog, int number) const {
    int k = 0;
    for (const auto& m : messages(0)) k += m == std::make_pair(catalog, number);
    return k;
  }
};

// Left without a closing semicolon so that each test can append its own options after a slash.
const std::string kFull = "model stackloss = airflow watertemp acidconc";

TEST_F(DistanceRun, FullModelLegendGroupsCountsAndDistances) {
  ASSERT_EQ(run("proc durafit data=sl plots=(rdplot ddplot); " + kFull + " / diagnostics(all); run;"), 0) << log_;
  const auto t = plot();
  EXPECT_EQ(t["template"], "Vorn.Durafit.PlotData");
  // Values from the MCD analysis and the M fit of the same run; the MCD
  // tests hold them against an independent computation.
  const auto& dyn = t["dynamics"];
  EXPECT_NEAR(dyn["cutlev"].get<double>(), 3.05751592056299, 1e-12);
  EXPECT_EQ(dyn["cutof1"], 3.0);
  EXPECT_EQ(dyn["cutof2"], -3.0);
  EXPECT_EQ(dyn["nolie"], 2);
  EXPECT_EQ(dyn["nlevr"], 4);
  EXPECT_EQ(dyn["ntotal"], 21);
  EXPECT_FALSE(dyn.contains("nlevoff"));
  for (const char* c : {"Mahalanobis", "RobustDist", "Leverage", "Grp", "GIndex"}) EXPECT_TRUE(hasCol(t, c)) << c;
  EXPECT_FALSE(hasCol(t, "PRobustDist"));
  EXPECT_FALSE(hasCol(t, "YFIT")) << "three regressors: no fit plot";

  const auto& rows = t["rows"];
  // Three legend rows come before the 21 observations, so observation i sits at index 2 + i.
  ASSERT_EQ(rows.size(), 24u);
  const size_t g = col(t, "GIndex"), grp = col(t, "Grp"), out = col(t, "Outlier"), lev = col(t, "Leverage");
  // Holds the texts of codes 2, 3 and 4 at indexes 0, 1 and 2; the observation rows below must
  // repeat the text of their code.
  std::vector<std::string> legendTexts;
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(rows[k][0], 0);
    EXPECT_EQ(rows[k][g], (std::vector<int>{2, 3, 4})[k]);
    EXPECT_TRUE(isMissing(rows[k][col(t, "RobustDist")]));
    EXPECT_TRUE(isMissing(rows[k][col(t, "RResidual")]));
    legendTexts.push_back(rows[k][grp]);
  }
  EXPECT_EQ(std::set<std::string>(legendTexts.begin(), legendTexts.end()).size(), 3u) << "three distinct group texts";
  for (int i = 1; i <= 21; ++i) {
    const auto& r = rows[2 + i];
    // Code 2 is an outlier only, 3 a leverage point only, 4 both and 1 neither. Observations 4 and
    // 21 are thus the 2 outliers of nolie, and 1, 2, 3 and 21 the 4 leverage points of nlevr.
    const int want = (i <= 3) ? 3 : i == 4 ? 2 : i == 21 ? 4 : 1;
    EXPECT_EQ(r[0], i);
    EXPECT_EQ(r[g], want) << "obs " << i;
    EXPECT_EQ(r[grp], want == 1 ? "" : legendTexts[want == 2 ? 0 : want == 3 ? 1 : 2]) << "obs " << i;
    EXPECT_EQ(r[out].get<double>(), (want == 2 || want == 4) ? 1.0 : 0.0);
    EXPECT_EQ(r[lev].get<double>(), (want == 3 || want == 4) ? 1.0 : 0.0);
  }
  // The distances and residuals are those of the Diagnostics table.
  const auto diag = all("table", "Diagnostics").at(0);
  ASSERT_EQ(diag["rows"].size(), 21u);
  // Both tables are in observation order, but only the plot data has legend rows, hence the offset
  // of 3 on one side.
  for (const char* c : {"Mahalanobis", "RobustDist", "RResidual"})
    for (size_t i = 0; i < 21; ++i)
      EXPECT_NEAR(rows[3 + i][col(t, c)].get<double>(), diag["rows"][i][col(diag, c)].get<double>(), 1e-12) << c;

  // Without a LABEL= option both plots label the union of the outliers and the leverage points.
  EXPECT_EQ(labelled(t, "RDLabelIndex"), (std::vector<int>{1, 2, 3, 4, 21}));
  EXPECT_EQ(labelled(t, "DDLabelIndex"), (std::vector<int>{1, 2, 3, 4, 21}));
  EXPECT_TRUE(labelled(t, "QQLabelIndex").empty());

  const auto rd = graph("RDPlot"), dd = graph("DDPlot");
  EXPECT_EQ(rd["template"], "Vorn.Durafit.Graphics.RDPlot");
  // Compares the whole object, so an extra entry such as cutlev, which the DD plot carries, would
  // fail here.
  EXPECT_EQ(rd["dynamics"], (nlohmann::json{{"cutof1", 3.0}, {"cutof2", -3.0}, {"nolie", 2}, {"nlevr", 4},
                                             {"_DEPLABEL", "stackloss"}, {"_HASINSET", 1}}));
  EXPECT_EQ(dd["template"], "Vorn.Durafit.Graphics.DDPlot");
  EXPECT_NEAR(dd["dynamics"]["cutlev"].get<double>(), 3.05751592056299, 1e-12);
  EXPECT_EQ(dd["dynamics"]["_HASINSET"], 1);
}

TEST_F(DistanceRun, LabelRulesAndInsetSwitches) {
  struct Case {
    const char* plots;
    std::vector<int> rd, dd;
    int rdInset, ddInset;
  };
  const std::vector<int> all21 = [] {
    std::vector<int> v;
    for (int i = 1; i <= 21; ++i) v.push_back(i);
    return v;
  }();
  const std::vector<int> byDefault = {1, 2, 3, 4, 21};
  // The lists follow from outliers {4, 21} and leverage points {1, 2, 3, 21}. In the third case
  // LABEL=NONE after LABEL=ALL still leaves all 21 labelled, and NOINSET switches off the inset of
  // its own plot only.
  const Case cases[] = {
      {"rdplot(label=outlier) ddplot", {4, 21}, byDefault, 1, 1},
      {"rdplot(label=leverage) ddplot(label=outlier)", {1, 2, 3, 21}, {4, 21}, 1, 1},
      {"rdplot(label=all label=none) ddplot(label=none)", all21, {}, 1, 1},
      {"rdplot(noinset) ddplot(label=all)", byDefault, all21, 0, 1},
      {"rdplot ddplot(noinset label=leverage)", byDefault, {1, 2, 3, 21}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plots);
    ASSERT_EQ(run(std::string("proc durafit data=sl plots=(") + c.plots + "); " + kFull + "; run;"), 0) << log_;
    EXPECT_EQ(labelled(plot(), "RDLabelIndex"), c.rd);
    EXPECT_EQ(labelled(plot(), "DDLabelIndex"), c.dd);
    EXPECT_EQ(graph("RDPlot")["dynamics"]["_HASINSET"], c.rdInset);
    EXPECT_EQ(graph("DDPlot")["dynamics"]["_HASINSET"], c.ddInset);
  }
}

// The residual cutoff follows the diagnostics' rule: CUTOFF= below
// 1.1e-16 (0 included) or absent gives 3 (the statement refuses a
// negative one); the diagnostics alone
// warn about a tiny one.
TEST_F(DistanceRun, ResidualCutoffOfThePlots) {
  struct Case {
    const char* option;
    double c;
    int nolie;
    int warnings;
  };
  const Case cases[] = {
      {"", 3.0, 2, 0}, {"cutoff=0", 3.0, 2, 1}, {"cutoff=1e-17", 3.0, 2, 1},
      {"cutoff=1.5", 1.5, 3, 0}, {"cutoff=1", 1.0, 7, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.option);
    // The first case leaves nothing after the slash, which the MODEL statement accepts.
    ASSERT_EQ(run("proc durafit data=sl plots=(rdplot); " + kFull + " / " + k.option + "; run;"), 0) << log_;
    const auto t = plot();
    EXPECT_EQ(t["dynamics"]["cutof1"].get<double>(), k.c);
    EXPECT_EQ(t["dynamics"]["cutof2"].get<double>(), -k.c);
    EXPECT_EQ(graph("RDPlot")["dynamics"]["cutof1"].get<double>(), k.c);
    EXPECT_EQ(count(724, 228), k.warnings);
    // An outlier is |r| >= c.
    int outliers = 0;
    for (const auto& r : t["rows"]) {
      // This skip has to come before the residual is read: a legend row holds "." there, and
      // get<double>() throws on a string.
      if (r[0].get<int>() == 0) continue;
      const bool out = std::fabs(r[col(t, "RResidual")].get<double>()) >= k.c;
      EXPECT_EQ(r[col(t, "Outlier")].get<double>(), out ? 1.0 : 0.0);
      outliers += out;
    }
    EXPECT_EQ(outliers, k.nolie);
    EXPECT_EQ(t["dynamics"]["nolie"], k.nolie);
  }
}

// Eight equal regressor values in the first BY group: MCD drops a
// component, and the plot data takes its projected form there only.
TEST_F(DistanceRun, DroppedComponentGivesTheProjectedForm) {
  std::string rows = "g,x,y\n";
  // Only the last two observations, with x = 1 and x = 9, differ from the common value 5. The
  // second group's x runs from 0 to 13.5 without repeats, so nothing is dropped there.
  const double xs[] = {5, 5, 5, 5, 5, 5, 5, 5, 1, 9};
  for (int i = 0; i < 10; ++i) rows += "1," + std::to_string(xs[i]) + "," + std::to_string(i % 3 + i) + "\n";
  for (int i = 0; i < 10; ++i) rows += "2," + std::to_string(i * 1.5) + "," + std::to_string(i % 4 + i) + "\n";
  writeFile("t.csv", rows);
  ASSERT_EQ(run("proc durafit data=t plots=(rdplot ddplot); by g; model y = x; run;"), 0) << log_;
  const auto data = all("plotdata");
  ASSERT_EQ(data.size(), 2u);
  const auto& p = data[0];
  EXPECT_EQ(p["template"], "Vorn.Durafit.PlotDataProjected");
  for (const char* c : {"PMahalanobis", "PRobustDist", "DRobustDist"}) EXPECT_TRUE(hasCol(p, c)) << c;
  EXPECT_TRUE(p["dynamics"].contains("nlevoff"));
  // The projected form has six legend rows instead of three: code 1 gets a row of its own, and 33
  // and 6 are the codes for points off the plane.
  std::vector<int> legend;
  for (const auto& r : p["rows"])
    if (r[0] == 0) legend.push_back(r[col(p, "GIndex")]);
  EXPECT_EQ(legend, (std::vector<int>{2, 3, 4, 1, 33, 6}));
  int off = 0;
  for (const auto& r : p["rows"]) {
    // The RobustDist column stays in the projected table but is missing in every row, legend rows
    // included; the distances are in PRobustDist and DRobustDist.
    EXPECT_TRUE(isMissing(r[col(p, "RobustDist")]));
    if (r[0] == 0) continue;
    const int gi = r[col(p, "GIndex")];
    // A positive DRobustDist marks a point off the plane. Their number must equal nlevoff, both in
    // the plot data and in the RD graph.
    const bool offPlane = r[col(p, "DRobustDist")].get<double>() > 0;
    off += offPlane;
    if (offPlane) EXPECT_TRUE(gi == 33 || gi == 6) << "obs " << r[0];
  }
  EXPECT_EQ(p["dynamics"]["nlevoff"], off);
  EXPECT_GT(off, 0);
  const auto graphs = all("graph");
  // Indexes 0 to 2 belong to the first group and 3 to 5 to the second; the assertion stops the
  // test before a shorter list is indexed.
  ASSERT_EQ(graphs.size(), 6u) << "RD, DD and fit plot per group";
  EXPECT_EQ(graphs[0]["template"], "Vorn.Durafit.Graphics.RDPlotProjected");
  EXPECT_EQ(graphs[0]["dynamics"]["nlevoff"], off);
  EXPECT_EQ(graphs[1]["template"], "Vorn.Durafit.Graphics.DDPlotProjected");
  EXPECT_EQ(graphs[2]["template"], "Vorn.Durafit.Graphics.FitPlot");
  EXPECT_EQ(data[1]["template"], "Vorn.Durafit.PlotData");
  EXPECT_EQ(graphs[3]["template"], "Vorn.Durafit.Graphics.RDPlot");
}

// Without a regressor the MCD analysis fails in the first group; the
// distance requests are gone then and in the later groups.
TEST_F(DistanceRun, FailedMcdDropsTheDistanceColumnsForTheRun) {
  writeFile("t.csv", "g,y\n1,1\n1,4\n1,2\n1,7\n2,5\n2,3\n2,8\n2,1\n");
  // The empty right-hand side leaves only the intercept. The run still exits with 0, since the
  // failed analysis costs it just the distance output.
  ASSERT_EQ(run("proc durafit data=t plots=(rdplot qqplot); by g; model y = ; run;"), 0) << log_;
  // One message for two groups: the second no longer asks for the analysis.
  EXPECT_EQ(count(724, 102), 1);
  const auto data = all("plotdata");
  ASSERT_EQ(data.size(), 2u);
  for (const auto& p : data) {
    EXPECT_FALSE(hasCol(p, "Mahalanobis"));
    EXPECT_FALSE(hasCol(p, "GIndex"));
    // The exact match also rules out cutoffs and counts of outliers or leverage points; 4 is the
    // size of each group.
    EXPECT_EQ(p["dynamics"], (nlohmann::json{{"ntotal", 4}}));
    EXPECT_EQ(p["rows"].size(), 4u) << "no legend rows";
  }
  // RDPlot was requested too but must appear in neither group, while the QQ plot does not depend
  // on the distances.
  for (const auto& g : all("graph")) EXPECT_EQ(g["name"], "QQPlot");
}

}  // namespace
