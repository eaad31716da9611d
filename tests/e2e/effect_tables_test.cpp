// The constructed-effect details tables of spline effects through vorn: the
// groups, the placed knots and the columns of each basis.
#include <cmath>
#include <fstream>
#include <sstream>

#include "e2e_fixture.h"

namespace {

// Submits small durafit programs to vorn and checks the tables that constructed effects leave in
// the step's JSON result. SetUp writes t.csv, 41 rows with x from 0 to 8, and the spline
// expectations on it can be worked out by hand from that range. A test submits a program, picks
// objects by name with tables, and reduces one to the wanted columns with cells. Step 0 is that of
// the latest run, so a test must read a run's tables before it starts the next. EffectDetailTables
// reuses these helpers for polynomial, multimember, collection and lag effects, partly against
// files in the data directory.
class EffectTables : public VornRun {
 protected:
  void SetUp() override {
    VornRun::SetUp();
    std::ostringstream s;
    s << "g,y,x,z\n";
    // The rows are in order of g, as the BY test needs: i = 0..19 gives g = 1 with x from 0 to
    // 3.8, and i = 20..40 gives g = 2 with x from 4 to 8.
    for (int i = 0; i <= 40; ++i)
      s << (i < 20 ? 1 : 2) << "," << std::sin(i * 0.2) + (i % 7) * 0.1 << "," << i * 0.2 << "," << (i % 9) * 0.5 - 1
        << "\n";
    writeFile("t.csv", s.str());
  }
  // Returns copies of the step's objects with this name, in output order. A name can occur more
  // than once, for example once per BY group, so tests check the size before they index.
  std::vector<nlohmann::json> tables(const std::string& name, size_t step = 0) const {
    std::vector<nlohmann::json> out;
    for (const auto& o : stepAt(step)["objects"])
      if (o["name"] == name) out.push_back(o);
    return out;
  }
  // Looks the columns up by name and returns them in the order asked for, so a test does not
  // depend on where a column stands or on the others beside it.
  static std::vector<std::vector<nlohmann::json>> cells(const nlohmann::json& t, std::vector<std::string> names) {
    std::vector<size_t> at;
    for (const auto& n : names) {
      size_t j = 0;
      while (j < t["columns"].size() && t["columns"][j]["name"] != n) ++j;
      // An absent column leaves j at the column count. The failure is recorded here, and the
      // bounds test below then yields null cells instead of reading past the row.
      EXPECT_LT(j, t["columns"].size()) << n;
      at.push_back(j);
    }
    std::vector<std::vector<nlohmann::json>> out;
    for (const auto& r : t["rows"]) {
      std::vector<nlohmann::json> row;
      for (size_t j : at) row.push_back(j < r.size() ? r[j] : nlohmann::json());
      out.push_back(row);
    }
    return out;
  }
  static std::vector<std::string> columnNames(const nlohmann::json& t) {
    std::vector<std::string> out;
    for (const auto& c : t["columns"]) out.push_back(c["name"]);
    return out;
  }
  // extra goes in front of the EFFECT statement as whole statements, so it must bring its own
  // semicolon, as in "by g; ". The exit code comes back for the caller to assert.
  int runEffect(const std::string& effect, const std::string& extra = "") {
    return run("proc durafit data=t; " + extra + "effect s = " + effect + "; model y = s; run;");
  }
};

using Rows = std::vector<std::vector<nlohmann::json>>;

TEST_F(EffectTables, GroupsOnlyWithDetails) {
  ASSERT_EQ(runEffect("spline(x)"), 0) << log_;
  for (const auto& o : stepAt(0)["objects"]) EXPECT_NE(o["name"], "ConstructedEffectInfo");
  ASSERT_EQ(runEffect("spline(x z / details split)"), 0) << log_;
  // Pairs each grouped object, and each group itself, with the path of groups above it. Comparing
  // the whole list fixes nesting and order together: x and z share one SplineKnots table but have
  // a BSplineDetails table each.
  std::vector<std::pair<std::string, std::vector<std::string>>> seen;
  for (const auto& o : stepAt(0)["objects"])
    if (!o["group"].empty() || o["kind"] == "group") seen.emplace_back(o["name"], o["group"].get<std::vector<std::string>>());
  using G = std::vector<std::string>;
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, G>>{
                      {"ConstructedEffectInfo", G{}},
                      {"s", G{"ConstructedEffectInfo"}},
                      {"SplineKnots", G{"ConstructedEffectInfo", "s"}},
                      {"BasisDetails", G{"ConstructedEffectInfo", "s"}},
                      {"BSplineDetails", G{"ConstructedEffectInfo", "s", "BasisDetails"}},
                      {"BSplineDetails", G{"ConstructedEffectInfo", "s", "BasisDetails"}}}))
      << "one set of tables for the pieces of a split statement";
}

// [0, 8] with three equal knots: the boundary rows 1-3 and 7-9.
TEST_F(EffectTables, SplineKnots) {
  ASSERT_EQ(runEffect("spline(x / details)"), 0) << log_;
  const auto knots = tables("SplineKnots");
  ASSERT_EQ(knots.size(), 1u);
  EXPECT_EQ(columnNames(knots[0]), (std::vector<std::string>{"KnotNumber", "Boundary", "x", "Control"}));
  const Rows rows = cells(knots[0], {"KnotNumber", "Boundary", "x"});
  // The outermost knots of the data range lie about 1.1e-13 outside [0, 8]. The comparison below
  // is exact, so even a tiny change in how the range is widened fails this test.
  const double lb = -1.110223024625157e-13, ub = 8.000000000000112;
  // Three inner knots cut the range into four steps of 8 / 4 = 2, giving 2, 4 and 6. The default
  // cubic basis continues the same step outwards until each side has three boundary knots.
  const std::vector<double> t = {-4, -2, lb, 2, 4, 6, ub, 10, 12};
  ASSERT_EQ(rows.size(), 9u);
  for (size_t k = 0; k < 9; ++k) {
    EXPECT_EQ(rows[k][0], k + 1);
    EXPECT_EQ(rows[k][1], k < 3 || k >= 6 ? 1 : 0) << k;
    EXPECT_EQ(rows[k][2].get<double>(), t[k]) << k;
  }
  ASSERT_EQ(runEffect("spline(x / details degree=0)"), 0) << log_;
  // With degree 0 there is no boundary knot on the left and a single one on the right, after the
  // three inner knots.
  const Rows flat = cells(tables("SplineKnots")[0], {"Boundary"});
  EXPECT_EQ(flat, (Rows{{0}, {0}, {0}, {1}}));
}

// KnotNumber and Column run on through the scales, while ScaleKnotNumber and ScaleColumn start
// again at 1. Control is "-" on the first row of scale 1 and blank on the rows checked around it.
// Scale 0 has one inner knot and scale 1 has two; a cubic basis has four columns more than inner
// knots, hence 5 + 6.
TEST_F(EffectTables, MultiscaleNumbering) {
  ASSERT_EQ(runEffect("spline(x / details knotmethod=multiscale(endscale=1))"), 0) << log_;
  const Rows rows = cells(tables("SplineKnots")[0], {"KnotNumber", "Scale", "ScaleKnotNumber", "Control"});
  ASSERT_EQ(rows.size(), 15u);  // 3 + 3 + 1, then 3 + 3 + 2
  EXPECT_EQ(rows[6], (std::vector<nlohmann::json>{7, 0, 7, ""}));
  EXPECT_EQ(rows[7], (std::vector<nlohmann::json>{8, 1, 1, "-"}));
  EXPECT_EQ(rows[8][3], "");
  const Rows columns = cells(tables("BSplineDetails")[0], {"Column", "Scale", "ScaleColumn", "Control"});
  ASSERT_EQ(columns.size(), 11u);  // 5 + 6
  EXPECT_EQ(columns[5], (std::vector<nlohmann::json>{6, 1, 1, "-"}));
}

// The polynomial columns come first, with powers 0 to 3, then one column per knot. A repeated knot
// lowers the power: the second 5 in list(2 5 5) gets 2 instead of 3. NOINT drops the power 0
// column and NOPOWERS drops all four polynomial columns. A natural cubic basis keeps powers 0 and
// 1 and has two knot columns fewer than knots, so four knots give 2 + 2 columns.
TEST_F(EffectTables, TruncatedPowerColumns) {
  struct Case {
    const char* effect;
    Rows rows;  // Column, Power
  };
  const Case cases[] = {
      {"spline(x / details basis=tpf knotmethod=list(2 5 5))",
       {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 3}, {6, 3}, {7, 2}}},
      {"spline(x / details basis=tpf(noint) knotmethod=list(2 5))", {{1, 1}, {2, 2}, {3, 3}, {4, 3}, {5, 3}}},
      {"spline(x / details basis=tpf(nopowers) knotmethod=list(2 5))", {{1, 3}, {2, 3}}},
      {"spline(x / details naturalcubic knotmethod=list(1 2 5 6))", {{1, 0}, {2, 1}, {3, 3}, {4, 3}}},
      {"spline(x / details naturalcubic basis=tpf(noint) knotmethod=list(1 2 5 6))", {{1, 1}, {2, 3}, {3, 3}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.effect);
    ASSERT_EQ(runEffect(k.effect), 0) << log_;
    const auto t = tables("TPFSplineDetails");
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(cells(t[0], {"Column", "Power"}), k.rows);
  }
  // Only the knot rows carry a break knot; the others the dash missing value.
  ASSERT_EQ(runEffect("spline(x / details basis=tpf knotmethod=list(2 5 5))"), 0);
  const Rows knots = cells(tables("TPFSplineDetails")[0], {"BreakKnot"});
  EXPECT_EQ(knots, (Rows{{"-"}, {"-"}, {"-"}, {"-"}, {2.0}, {5.0}, {5.0}}));
}

// A cubic column is supported by five consecutive knots: column j would span j - 1 to j + 3,
// clipped to the nine knots that exist. Column 2 is therefore 1-5, while column 1 loses its first
// knot (1-4) and column 7 its last (6-9).
TEST_F(EffectTables, BsplineColumns) {
  ASSERT_EQ(runEffect("spline(x / details)"), 0) << log_;
  const Rows rows = cells(tables("BSplineDetails")[0], {"Column", "StartKnot", "endKnot", "SupportingKnots"});
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[0], (std::vector<nlohmann::json>{1, 1, 4, "1-4"}));
  EXPECT_EQ(rows[1], (std::vector<nlohmann::json>{2, 1, 5, "1-5"}));
  EXPECT_EQ(rows[2], (std::vector<nlohmann::json>{3, 2, 6, "2-6"}));
  EXPECT_EQ(rows[6], (std::vector<nlohmann::json>{7, 6, 9, "6-9"}));
  ASSERT_EQ(runEffect("spline(x / details degree=0)"), 0) << log_;
  const auto t = tables("BSplineDetails")[0];
  const Rows flat = cells(t, {"StartKnot", "endKnot", "SupportingKnots", "Left"});
  // The first flat column starts before knot 1. Its start is reported as 0, and the range text has
  // a blank in that place.
  EXPECT_EQ(flat[0], (std::vector<nlohmann::json>{0, 1, " -1", 0.0}));
  EXPECT_EQ(flat[1][2], "1-2");
  // The field width from the number of columns n: 3, 4, 5, 6, 7 from
  // n = 1, 3, 10, 32, 100 (degree 0: n = knots + 1).
  struct Width {
    int knots, width;
  };
  std::ostringstream many;
  many << "y,x\n";
  for (int i = 0; i < 300; ++i) many << (i % 11) * 0.3 + (i % 4) << "," << i << "\n";
  writeFile("many.csv", many.str());
  // Each knot count puts n at the start of a width class: 0 knots is n = 1, 2 is 3, 9 is 10, 31 is
  // 32 and 99 is 100. A threshold moved upwards by one would fail here.
  for (const Width& w : {Width{0, 3}, Width{2, 4}, Width{9, 5}, Width{31, 6}, Width{99, 7}}) {
    SCOPED_TRACE(w.knots);
    ASSERT_EQ(run("proc durafit data=many; effect s = spline(x / details degree=0 knotmethod=equal(" +
                  std::to_string(w.knots) + ")); model y = s; run;"),
              0)
        << log_;
    const auto details = tables("BSplineDetails");  // kept: the loop reads into it
    ASSERT_FALSE(details.empty());
    for (const auto& c : details[0]["columns"])
      if (c["name"] == "SupportingKnots") EXPECT_EQ(c["length"], w.width);
  }
}

// A range that fills its field shows every character: x = 0..9 with four
// equal knots has 8 columns in fields of 4 ("6-10"), one flat column in a
// field of 3 (" -1").
TEST_F(EffectTables, BsplineRangesFillingTheirField) {
  std::ostringstream ten;
  ten << "y,x\n";
  for (int i = 0; i <= 9; ++i) ten << (i % 3) * 0.7 + i * 0.1 << "," << i << "\n";
  writeFile("ten.csv", ten.str());
  struct Case {
    const char* options;
    std::vector<std::string> ranges;
  };
  // Four inner knots and six boundary knots make ten, so the end knot reaches two digits in the
  // last two columns.
  const Case cases[] = {
      {"knotmethod=equal(4)", {"1-4", "1-5", "2-6", "3-7", "4-8", "5-9", "6-10", "7-10"}},
      {"degree=0 knotmethod=equal(0)", {" -1"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.options);
    ASSERT_EQ(run(std::string("proc durafit data=ten; effect s = spline(x / details ") + k.options +
                  "); model y = s; run;"),
              0)
        << log_;
    std::vector<std::string> got;
    for (const auto& r : cells(tables("BSplineDetails").at(0), {"SupportingKnots"})) got.push_back(r[0]);
    EXPECT_EQ(got, k.ranges);
  }
}

// Each BY group shows the knots of its own data.
TEST_F(EffectTables, ByGroupsShowTheirOwnKnots) {
  // The truncated power basis lists the inner knots alone, three per group. Group 1 spans 3.8, so
  // its first knot is 3.8 / 4 = 0.95; group 2 spans 4 from 4, so its first is 4 + 1 = 5. Knots
  // taken from the pooled data would start at 2 in both.
  ASSERT_EQ(runEffect("spline(x / details basis=tpf)", "by g; "), 0) << log_;
  const auto t = tables("SplineKnots");
  ASSERT_EQ(t.size(), 2u);
  const Rows a = cells(t[0], {"x"}), b = cells(t[1], {"x"});
  ASSERT_EQ(a.size(), 3u);
  EXPECT_NEAR(a[0][0].get<double>(), 0.95, 1e-12);  // [0, 3.8]
  EXPECT_NEAR(b[0][0].get<double>(), 5, 1e-12);     // [4, 8]
}

}  // namespace

namespace {

class EffectDetailTables : public EffectTables {};

TEST_F(EffectDetailTables, PolynomialScalingOfStackloss) {
  writeFile("sl.csv", readData("stackloss.csv"));
  // Both programs go in one run, so their tables are told apart by step number: 0 for the default
  // scaling and 1 for METHOD=MOMENTS.
  ASSERT_EQ(run("proc durafit data=sl; effect p = poly(airflow / standardize details); model stackloss = p; run;\n"
                "proc durafit data=sl; effect p = poly(airflow watertemp / degree=2 standardize(method=moments) "
                "details); model stackloss = p; run;"),
            0)
      << log_;
  const auto range = tables("PolynomialScaling", 0);
  ASSERT_EQ(range.size(), 1u);
  EXPECT_EQ(columnNames(range[0]), (std::vector<std::string>{"Variable", "Minimum", "Maximum", "Center", "Scale"}));
  // The default scaling uses the range: the center is (50 + 80) / 2 = 65 and the scale is (80 -
  // 50) / 2 = 15.
  EXPECT_EQ(cells(range[0], {"Minimum", "Maximum", "Center", "Scale"}), (Rows{{50.0, 80.0, 65.0, 15.0}}));
  const auto moments = tables("PolynomialScaling", 1);
  ASSERT_EQ(moments.size(), 1u);
  const Rows r = cells(moments[0], {"Variable", "nObs", "SumFreqs", "Sum", "SumSq", "Center", "Scale"});
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0][0], "airflow");
  EXPECT_EQ(r[1][0], "watertemp");
  EXPECT_EQ(r[0][1], 21.0);
  EXPECT_EQ(r[0][2], 21.0);
  // The sums determine the center and scale below: 1269 / 21 = 60.43, and the square root of
  // (78365 - 1269 * 1269 / 21) / 20 is 9.168.
  EXPECT_EQ(r[0][3], 1269.0);
  EXPECT_EQ(r[0][4], 78365.0);
  // R: mean(airflow) and sd(airflow), to a unit in the last place.
  EXPECT_NEAR(r[0][5].get<double>(), 60.42857142857143, 1e-14 * 60.43);
  EXPECT_NEAR(r[0][6].get<double>(), 9.168268258354074, 1e-14 * 9.17);
  std::vector<std::string> labels;
  const auto details = tables("PolynomialDetails", 1);
  ASSERT_EQ(details.size(), 1u);
  for (const auto& e : details[0]["entries"]) labels.push_back(e["label"]);
  EXPECT_EQ(labels.size(), 5u) << "no MDEGREE entry";
}

// Level texts: joined by the delimiter, cut with "..." past 253 characters.
TEST_F(EffectDetailTables, LevelTexts) {
  const std::string a(100, 'a'), b(100, 'b'), c(100, 'c'), d(254, 'd');
  writeFile("lv.csv", "y,x,u\n1,1," + a + "\n2,2," + b + "\n3,3," + c + "\n4,4," + a + "\n");
  writeFile("lw.csv", "y,x,u\n1,1," + d + "\n2,2,e\n3,4,e\n");
  ASSERT_EQ(run("proc durafit data=lv; class u; effect m = mm(u / details); model y = m; run;"), 0) << log_;
  auto t = tables("MMLevelInfo");
  ASSERT_EQ(t.size(), 1u);
  const std::string values = cells(t[0], {"Values"})[0][0];
  // Two levels and the delimiter take 201 characters, and a third would make 302. The cut falls
  // between levels, so the text is 201 characters plus " ...", 205 in all.
  EXPECT_EQ(values, a + " " + b + " ...");
  EXPECT_EQ(values.size(), 205u);
  EXPECT_EQ(t[0]["dynamics"]["WD"], 50);
  ASSERT_EQ(run("proc durafit data=lw; class u; effect c = collection(u / details); model y = c; run;"), 0) << log_;
  t = tables("CollectionLevelInfo");
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(columnNames(t[0]), (std::vector<std::string>{"Levels"}));
  EXPECT_EQ(t[0]["dynamics"]["WD"], 0);
}

TEST_F(EffectDetailTables, LagDesignLevels) {
  writeFile("lf.csv", readData("lag_fixture.csv"));
  ASSERT_EQ(run("proc durafit data=lf; class g; effect l = lag(g / period=t within=id designrole=r "
                "details(levels)); model y = l; run;"),
            0)
      << log_;
  const auto t = tables("LagDesignLevels");
  ASSERT_EQ(t.size(), 1u);
  const auto names = columnNames(t[0]);
  ASSERT_GE(names.size(), 3u);
  EXPECT_EQ(names[0], "Control");
  EXPECT_EQ(names[1], "Role");
  const Rows rows = cells(t[0], {"Control", "Role"});
  // rows.size() stands for "not found", so the assertion after the loop also guards the indexing
  // of rows[firstZero].
  size_t firstZero = rows.size();
  for (size_t k = 0; k < rows.size(); ++k)
    if (rows[k][1] == 0 && firstZero == rows.size()) firstZero = k;
  ASSERT_LT(firstZero, rows.size());
  EXPECT_EQ(rows[firstZero][0], "-");
  for (size_t k = firstZero; k < rows.size(); ++k) EXPECT_EQ(rows[k][1], 0) << "role-0 rows last";
  // The script's design of this effect by values, as level numbers of g.
  std::ifstream e(std::filesystem::path(__FILE__).parent_path() / "data" / "lag_design_expected.json");
  nlohmann::json want = nlohmann::json::parse(e)[2]["rows"];
  // The first three cells of a row stay as they are. From the fourth on, each cell is a one-letter
  // level of g and becomes its number in sorted order, so "c" turns into 3, and an empty cell
  // becomes ".".
  for (auto& row : want)
    for (size_t j = 3; j < row.size(); ++j) {
      const std::string v = row[j];
      row[j] = v.empty() ? nlohmann::json(".") : nlohmann::json(v[0] - 'a' + 1);
    }
  EXPECT_EQ(t[0]["rows"], want);
  std::vector<std::string> labels;
  const auto info = tables("LagInfo");
  ASSERT_EQ(info.size(), 1u);
  for (const auto& e : info[0]["entries"]) labels.push_back(e["label"]);
  EXPECT_EQ(labels.size(), 5u);
}

// The lag design as values against the fixture script's tables: subjects in
// the order of their WITHIN levels, the subjects of role 0 last, a blank or
// missing cell where a subject has no observation in a period.
TEST_F(EffectDetailTables, LagDesign) {
  // The path is built from this source file's own path, so the source tree must be present when
  // the test runs.
  const auto data = std::filesystem::path(__FILE__).parent_path() / "data";
  std::ifstream in(data / "lag_fixture.csv");
  std::stringstream s;
  s << in.rdbuf();
  writeFile("lf.csv", s.str());
  std::ifstream e(data / "lag_design_expected.json");
  const auto expected = nlohmann::json::parse(e);
  ASSERT_EQ(expected.size(), 4u);
  for (const auto& k : expected) {
    const std::string effect = k["effect"];
    SCOPED_TRACE(effect);
    // Cuts the lagged variable out of the effect text: it starts after the four characters of
    // "lag(" and ends at the first blank, so "lag(gv / ..." gives "gv". It must be named in CLASS
    // before the effect uses it.
    const std::string lagged = effect.substr(4, effect.find(' ') - 4);
    ASSERT_EQ(run("proc durafit data=lf; class " + lagged + "; effect l = " + effect + "; model y = l; run;"), 0)
        << log_;
    EXPECT_EQ(tables("LagDesignLevels").size(), 0u);
    const auto t = tables("LagDesign");
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(nlohmann::json(columnNames(t[0])), k["columns"]);
    EXPECT_EQ(t[0]["rows"], k["rows"]);
    std::vector<std::string> labels;
    for (const auto& c : t[0]["columns"])
      if (c["name"].get<std::string>().rfind("Period", 0) == 0) labels.push_back(c["label"]);
    EXPECT_EQ(nlohmann::json(labels), k["periodLabels"]);
    EXPECT_EQ(t[0]["dynamics"]["PeriodVarLabel"], effect.find("period=t ") != std::string::npos ? "t" : "yr");
  }
  // Column kinds: a numeric subject and a character lagged variable, then a
  // character subject and a numeric lagged variable.
  const auto column = [](const nlohmann::json& t, const std::string& name) {
    for (const auto& c : t["columns"])
      if (c["name"] == name) return c;
    return nlohmann::json();
  };
  ASSERT_EQ(run("proc durafit data=lf; class g; effect l = lag(g / period=t within=id details); model y = l; run;\n"
                "proc durafit data=lf; class gv; effect l = lag(gv / period=yr within=sub details); model y = l; run;"),
            0)
      << log_;
  auto t = tables("LagDesign", 0)[0];
  EXPECT_EQ(column(t, "id")["template"], "WithinNumVar");
  EXPECT_EQ(column(t, "id")["dynamics"], (nlohmann::json{{"withinWidth", 8}, {"withinJust", "r"}}));
  EXPECT_EQ(column(t, "Period1")["template"], "PeriodCharVar");
  EXPECT_EQ(column(t, "Period1")["width"], 1);
  // The first period column carries the names of the first and last columns of the spanning
  // header; the second one carries nothing.
  EXPECT_EQ(column(t, "Period1")["dynamics"], (nlohmann::json{{"spans", "Period1"}, {"spane", "Period6"}}));
  EXPECT_EQ(column(t, "Period2")["dynamics"], nlohmann::json::object());
  t = tables("LagDesign", 1)[0];
  EXPECT_EQ(column(t, "sub")["template"], "WithinCharVar");
  EXPECT_EQ(column(t, "sub")["width"], 3) << "the longest level text";
  EXPECT_EQ(column(t, "Period3")["template"], "PeriodNumVar");
  EXPECT_EQ(column(t, "Period3")["dynamics"], (nlohmann::json{{"periodWidth", 8}, {"periodJust", "r"}}));
  // A format gives the width and left justification; a label heads the periods;
  // a longer text field keeps the values whole.
  writeFile("lf.meta.json", R"({"variables": {"id": {"format": "F4."}, "t": {"label": "Visit"},
                                               "g": {"length": 5}}})");
  ASSERT_EQ(run("proc durafit data=lf; class g; effect l = lag(g / period=t within=id details); model y = l; run;"), 0)
      << log_;
  t = tables("LagDesign")[0];
  EXPECT_EQ(column(t, "id")["dynamics"], (nlohmann::json{{"withinWidth", 4}, {"withinJust", "l"}}));
  EXPECT_EQ(column(t, "Period1")["length"], 5);
  EXPECT_EQ(t["dynamics"]["PeriodVarLabel"], "Visit");
  EXPECT_EQ(t["rows"], expected[0]["rows"]);
}

}  // namespace
