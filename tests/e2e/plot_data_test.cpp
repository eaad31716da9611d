// The plot data and graph requests of an M fit through vorn, on the
// stack-loss data: the fit plot's values against an independent fit
// (data/make_plots_expected.py: statsmodels RLM), the PLOTS= selections,
// the fit without a covariance, and the ID label columns.
#include <cmath>
#include <fstream>
#include <sstream>

#include "e2e_fixture.h"

namespace {

struct ExpectedPlot {
  const char* name;
  double alpha;
  std::vector<double> yfit, lower, upper, resid;
};
const ExpectedPlot kPlots[] = {
#include "data/plots_expected.inc"
};

const ExpectedPlot& expected(const std::string& name) {
  for (const ExpectedPlot& p : kPlots)
    if (name == p.name) return p;
  throw std::runtime_error("no expected plot " + name);
}

// The stack-loss rows with extra columns: header names, then one value per
// row from the function of the 0-based row number.
template <class F>
std::string withColumns(const std::string& csv, const std::string& names, F value) {
  std::stringstream in(csv), out;
  std::string line;
  int row = -1;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    out << line << ',' << (row < 0 ? names : value(row)) << '\n';
    ++row;
  }
  return out.str();
}

bool isMissing(const nlohmann::json& v) { return v.is_string() && v.get<std::string>() == "."; }

class PlotRun : public VornRun {
 protected:
  void SetUp() override {
    VornRun::SetUp();
    csv_ = readData("stackloss.csv");
    writeFile("sl.csv", csv_);
  }
  std::vector<nlohmann::json> objects(const std::string& kind) const {
    std::vector<nlohmann::json> out;
    for (const auto& o : stepAt(0)["objects"])
      if (o["kind"] == kind) out.push_back(o);
    return out;
  }
  // The kinds and names of the plot objects in publication order.
  std::vector<std::string> plotSequence() const {
    std::vector<std::string> out;
    for (const auto& o : stepAt(0)["objects"]) {
      const std::string kind = o["kind"];
      if (kind == "plotdata" || kind == "graph" || kind == "group")
        out.push_back(kind + ":" + o["name"].get<std::string>() + (o["group"].empty() ? "" : "@" + o["group"].back().get<std::string>()));
    }
    return out;
  }
  static std::vector<std::string> columnNames(const nlohmann::json& table) {
    std::vector<std::string> out;
    for (const auto& c : table["columns"]) out.push_back(c["name"]);
    return out;
  }
  static size_t col(const nlohmann::json& table, const std::string& name) {
    const auto names = columnNames(table);
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) return i;
    ADD_FAILURE() << "no column " << name;
    return 0;
  }
  int count(int catalog, int number) const {
    int k = 0;
    for (const auto& m : messages(0)) k += m == std::make_pair(catalog, number);
    return k;
  }
  std::string csv_;
};

// Our fit stops at a coefficient change of 1e-8 and lands within 7e-7 of
// the peer's fixed point, so its fitted values, limits and residuals agree
// to 1e-6 relative.
void expectNearRel(double got, double want, const std::string& what) {
  EXPECT_NEAR(got, want, 1e-6 * std::max(1.0, std::fabs(want))) << what;
}

void expectFitColumns(const nlohmann::json& table, const ExpectedPlot& e, bool limits) {
  auto c = [&](const std::string& n) {
    for (size_t i = 0; i < table["columns"].size(); ++i)
      if (table["columns"][i]["name"] == n) return i;
    throw std::runtime_error("no column " + n);
  };
  ASSERT_EQ(table["rows"].size(), e.yfit.size());
  for (size_t i = 0; i < e.yfit.size(); ++i) {
    const auto& row = table["rows"][i];
    const std::string at = " row " + std::to_string(i + 1);
    expectNearRel(row[c("YFIT")].get<double>(), e.yfit[i], "YFIT" + at);
    expectNearRel(row[c("RResidual")].get<double>(), e.resid[i], "RResidual" + at);
    if (limits) {
      expectNearRel(row[c("YLowerCL")].get<double>(), e.lower[i], "YLowerCL" + at);
      expectNearRel(row[c("YUpperCL")].get<double>(), e.upper[i], "YUpperCL" + at);
    }
  }
}

TEST_F(PlotRun, DefaultFitPlotOfOneRegressor) {
  ASSERT_EQ(run("proc durafit data=sl; model stackloss = airflow; run;"), 0) << log_;
  EXPECT_EQ(plotSequence(), (std::vector<std::string>{"plotdata:PlotData", "group:DiagnosticPlots", "graph:FitPlot"}));
  const auto data = objects("plotdata").at(0);
  EXPECT_EQ(data["template"], "Vorn.Durafit.PlotData");
  EXPECT_EQ(data["dynamics"], (nlohmann::json{{"ntotal", 21}}));
  EXPECT_EQ(columnNames(data), (std::vector<std::string>{"Obs", "RResidual", "Outlier", "RDLabelIndex", "DDLabelIndex",
                                                          "QQLabelIndex", "YVAR", "YFIT", "XVAR", "YLowerCL",
                                                          "YUpperCL"}));
  const std::vector<double> air = {80, 80, 75, 62, 62, 62, 62, 62, 58, 58, 58, 58, 58, 58, 50, 50, 50, 50, 50, 56, 70};
  for (size_t i = 0; i < data["rows"].size(); ++i) {
    const auto& row = data["rows"][i];
    EXPECT_EQ(row[0], static_cast<int>(i + 1));
    EXPECT_EQ(row[col(data, "Outlier")], 0.0);
    for (const char* l : {"RDLabelIndex", "DDLabelIndex", "QQLabelIndex"}) EXPECT_TRUE(isMissing(row[col(data, l)]));
    EXPECT_EQ(row[col(data, "XVAR")], air[i]);
  }
  EXPECT_EQ(data["rows"][0][col(data, "YVAR")], 42.0);
  expectFitColumns(data, expected("default"), true);

  const auto graph = objects("graph").at(0);
  EXPECT_EQ(graph["template"], "Vorn.Durafit.Graphics.FitPlot");
  EXPECT_EQ(graph["dynamics"]["_HASCONFIDENCELIMITS"], 1);
  EXPECT_EQ(graph["dynamics"]["_XLABEL"], "airflow");
  EXPECT_EQ(graph["dynamics"]["_DEPNAME"], "stackloss");
  EXPECT_NE(graph["dynamics"]["CONFLIMITS"].get<std::string>().find("95%"), std::string::npos);
  EXPECT_EQ(graph["data"].at(0)["name"], "PlotData");
  EXPECT_EQ(count(724, 325), 0);
}

TEST_F(PlotRun, NoInterceptPlotsTheOneDesignColumn) {
  ASSERT_EQ(run("proc durafit data=sl; model stackloss = airflow / noint; run;"), 0) << log_;
  const auto data = objects("plotdata").at(0);
  EXPECT_EQ(data["rows"][2][col(data, "XVAR")], 75.0);
  expectFitColumns(data, expected("noint"), true);
}

TEST_F(PlotRun, AlphaSetsTheLimitsAndTheirLegend) {
  ASSERT_EQ(run("proc durafit data=sl; model stackloss = airflow / alpha=0.1; run;"), 0) << log_;
  expectFitColumns(objects("plotdata").at(0), expected("alpha0.1"), true);
  EXPECT_NE(objects("graph").at(0)["dynamics"]["CONFLIMITS"].get<std::string>().find("90%"), std::string::npos);
}

struct Selection {
  const char* name;
  const char* plots;
  std::vector<std::string> sequence;
  int hasLimits;  // _HASCONFIDENCELIMITS of the fit plot, -1 without one
};

void PrintTo(const Selection& s, std::ostream* os) { *os << s.name; }
const Selection kSelections[] = {
    {"histogram and QQ in the group, fit plot after", "plots=(histogram qqplot)",
     {"plotdata:PlotData", "group:DiagnosticPlots", "graph:Histogram@DiagnosticPlots",
      "graph:QQPlot@DiagnosticPlots", "graph:FitPlot"},
     1},
    {"ONLY drops the default fit plot", "plots(only)=qqplot",
     {"plotdata:PlotData", "group:DiagnosticPlots", "graph:QQPlot@DiagnosticPlots"}, -1},
    {"NOLIMITS", "plots=fitplot(nolimits)", {"plotdata:PlotData", "group:DiagnosticPlots", "graph:FitPlot"}, 0},
    {"NONE", "plots=none", {}, -1},
    {"RD and the default fit plot", "plots=rdplot",
     {"plotdata:PlotData", "group:DiagnosticPlots", "graph:RDPlot@DiagnosticPlots", "graph:FitPlot"}, 1},
    {"ONLY RD", "plots(only)=rdplot", {"plotdata:PlotData", "group:DiagnosticPlots", "graph:RDPlot@DiagnosticPlots"},
     -1},
};

class PlotSelectionRun : public PlotRun, public ::testing::WithParamInterface<Selection> {};

TEST_P(PlotSelectionRun, PlotsSelectTheRequests) {
  const Selection& s = GetParam();
  ASSERT_EQ(run(std::string("proc durafit data=sl ") + s.plots + "; model stackloss = airflow; run;"), 0) << log_;
  EXPECT_EQ(plotSequence(), s.sequence);
  for (const auto& g : objects("graph")) {
    if (g["name"] == "Histogram" || g["name"] == "QQPlot") {
      EXPECT_EQ(g["dynamics"]["Residual"], "RResidual");
      EXPECT_EQ(g["dynamics"]["_DEPLABEL"], "stackloss");
    }
    if (g["name"] != "FitPlot") continue;
    EXPECT_EQ(g["dynamics"]["_HASCONFIDENCELIMITS"], s.hasLimits);
    EXPECT_TRUE(g["dynamics"].contains("CONFLIMITS"));
  }
  if (s.hasLimits == 0) {
    const auto names = columnNames(objects("plotdata").at(0));
    EXPECT_EQ(std::count(names.begin(), names.end(), "YLowerCL"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "YFIT"), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Requests, PlotSelectionRun, ::testing::ValuesIn(kSelections),
                         [](const ::testing::TestParamInfo<Selection>& i) { return caseName(i.param.name); });

// The median weight function and LTS give no covariance: the first BY
// group warns and turns the limits off for the rest of the run.
TEST_F(PlotRun, NoCovarianceWarnsOnceAndDropsTheLimits) {
  writeFile("by.csv", withColumns(csv_, "g", [](int row) { return row < 11 ? "1" : "2"; }));
  for (const char* method : {"m(wf=median)", "lts"}) {
    SCOPED_TRACE(method);
    ASSERT_EQ(run(std::string("proc durafit data=by method=") + method + "; by g; model stackloss = airflow; run;"), 0)
        << log_;
    EXPECT_EQ(count(724, 325), 1);
    EXPECT_GE(stepAt(0)["returnCode"].get<int>(), 4);
    const auto data = objects("plotdata");
    ASSERT_EQ(data.size(), 2u);
    for (const auto& d : data) {
      const auto names = columnNames(d);
      EXPECT_EQ(std::count(names.begin(), names.end(), "YLowerCL"), 0);
      EXPECT_EQ(std::count(names.begin(), names.end(), "YUpperCL"), 0);
      EXPECT_EQ(std::count(names.begin(), names.end(), "YFIT"), 1);
    }
    const auto graphs = objects("graph");
    ASSERT_EQ(graphs.size(), 2u);
    for (const auto& g : graphs) {
      EXPECT_EQ(g["dynamics"]["_HASCONFIDENCELIMITS"], 0);
      EXPECT_TRUE(g["dynamics"].contains("CONFLIMITS"));
    }
  }
}

// An S fit without refinement and without diagnostics leaves no
// standardised residuals: the plot data makes its own, (y - fit) / scale,
// in every BY group (the second group's must not be an array of the first
// group's freed fit).
TEST_F(PlotRun, ResidualsWithoutTheDiagnostics) {
  writeFile("two.csv",
            "b,x,y\n1,1,2.1\n1,2,3.9\n1,3,6.2\n1,4,8.1\n1,5,9.8\n1,6,12.3\n1,7,30\n1,8,16.1\n"
            "2,1,1.9\n2,2,4.2\n2,3,5.8\n2,4,8.3\n2,5,10.1\n2,6,11.7\n2,7,14.2\n2,8,-5\n");
  struct Case {
    const char* program;
    size_t groups;
  };
  const Case cases[] = {
      {"proc durafit data=sl method=s(norefine) plots=(qqplot); model stackloss = airflow / nodiag; run;", 1},
      {"proc durafit data=two method=s(norefine) seed=1; by b; model y = x / nodiag; run;", 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.program);
    ASSERT_EQ(run(k.program), 0) << log_;
    const auto data = objects("plotdata");
    std::vector<double> scales;
    for (const auto& t : objects("table"))
      if (t["name"] == "ParameterEstimates")
        for (const auto& r : t["rows"])
          if (r[0] == "Scale") scales.push_back(r[2].get<double>());
    ASSERT_EQ(data.size(), k.groups);
    ASSERT_EQ(scales.size(), k.groups);
    for (size_t g = 0; g < k.groups; ++g) {
      ASSERT_GT(scales[g], 0);
      for (const auto& r : data[g]["rows"]) {
        const double y = r[col(data[g], "YVAR")].get<double>(), f = r[col(data[g], "YFIT")].get<double>();
        EXPECT_NEAR(r[col(data[g], "RResidual")].get<double>(), (y - f) / scales[g],
                    1e-12 * (1 + std::fabs(y) / scales[g]))
            << "group " << g + 1;
      }
    }
  }
}

// The label columns take the first ID variable: its values as doubles when
// it is numeric, its text when it is character (48 characters at most).
TEST_F(PlotRun, IdVariablesFillTheLabelColumns) {
  const std::string longName(52, 'x');
  writeFile("id.csv", withColumns(csv_, "code,tag,wide", [&](int row) {
              return std::to_string(100 + row) + ",r" + std::to_string(row + 1) + "," + longName.substr(0, 40) +
                     std::to_string(row % 10) + longName.substr(0, 11);
            }));
  struct Case {
    const char* ids;
    const char* labelType;
    std::string label1, label21;  // RDLabelIndex of rows 1 and 21 as JSON text
    int warnings;  // 724/194: each routine that reads the IDs warns once per long variable
  };
  const Case cases[] = {
      {"code tag", "double", "100.0", "120.0", 0},
      {"tag code", "countedtext", "\"r1 \"", "\"r21\"", 0},  // the field, blank padded
      {"wide", "countedtext", "\"" + longName.substr(0, 40) + "0" + longName.substr(0, 7) + "\"",
       "\"" + longName.substr(0, 40) + "0" + longName.substr(0, 7) + "\"", 2},  // diagnostics and plots warn
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.ids);
    ASSERT_EQ(run(std::string("proc durafit data=id plots=(rdplot(label=all)); id ") + k.ids +
                  "; model stackloss = airflow; run;"),
              0)
        << log_;
    EXPECT_EQ(count(724, 194), k.warnings);
    const auto data = objects("plotdata").at(0);
    const auto& c = data["columns"];
    const size_t rd = col(data, "RDLabelIndex"), dd = col(data, "DDLabelIndex"), qq = col(data, "QQLabelIndex");
    EXPECT_EQ(c[rd]["type"], k.labelType);
    EXPECT_EQ(c[1]["name"], "ID1");
    EXPECT_EQ(c[1]["template"], "IdVars");
    // The observation rows follow the legend rows of the distance plots.
    const auto& rows = data["rows"];
    const size_t first = rows.size() - 21;
    ASSERT_EQ(rows[first][0], 1);
    EXPECT_EQ(rows[first][rd].dump(), k.label1);
    EXPECT_EQ(rows[first + 20][rd].dump(), k.label21);
    // The DD default labels the leverage points (observation 1 is one with
    // this one regressor); the QQ index never labels.
    const std::string none = std::string(k.labelType) == "double" ? "\".\"" : "\"\"";
    EXPECT_EQ(rows[first][dd].dump(), k.label1);
    EXPECT_EQ(rows[first][qq].dump(), none);
  }
}

}  // namespace
