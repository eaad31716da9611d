// METHOD=LTS on larger groups through vorn: the SUBANALYSIS tables, the
// group sizes and C-step settings by n, the search within subgroups against
// robustbase (data/make_lts_expected.R), the rank check of the subgroups and
// the ends of searches that find no regular fit.
#include <cmath>
#include <fstream>
#include <sstream>

#include "e2e_fixture.h"
#include "lts_expected.h"

namespace {

using namespace ltsref;

// n rows of p regressors of distinct frequencies and y = 1 + sum x_j / j +
// a deterministic disturbance, every tenth y + 25.
std::string generated(int n, int p) {
  std::ostringstream s;
  // Seventeen significant digits bring every double back unchanged from its decimal text; the
  // stream's default of six would round the data.
  s.precision(17);
  for (int j = 1; j <= p; ++j) s << 'x' << j << ',';
  s << "y\n";
  for (int i = 0; i < n; ++i) {
    double y = 1;
    for (int j = 0; j < p; ++j) {
      // For j = 0 the column is sin(0.37 i), for j = 1 it is sin(0.74 i + 1). Different
      // frequencies keep the columns from being multiples of each other, so the design does not
      // become singular by construction.
      const double x = std::sin((j + 1) * 0.37 * i + j);
      y += x / (j + 1);
      s << x << ',';
    }
    // The square is reduced modulo 97 in integers before the sine, so the disturbance stays within
    // -1 and 1, repeats every 97 rows and needs no random generator.
    y += std::sin(2.9 * ((static_cast<long>(i) * i) % 97) + 0.3);
    // Starts with row 0, so n = 700 gets 70 shifted responses. That is a smaller share than the
    // fit trims: it covers 57 of 75 rows in the hbk test below.
    if (i % 10 == 0) y += 25;
    s << y << '\n';
  }
  return s.str();
}

std::string regressors(int p) {
  // Each name brings its own leading blank, so p = 2 gives " x1 x2" and the result can follow
  // "model y =" directly.
  std::string r;
  for (int j = 1; j <= p; ++j) r += " x" + std::to_string(j);
  return r;
}

// Runs programs and picks the tables, notes and scales out of the parsed steps. The readers take
// the step's index within the latest run, so a value needed after another run has to be copied
// first.
class LtsLarge : public VornRun {
 protected:
  // Serial unless the program sets the threads itself: the thread teams only
  // reorder additions, and serial runs are quicker on a busy machine.
  int run(const std::string& program, const std::string& args = "") {
    // A plain text search: either word anywhere in the program turns the serial prefix off. The
    // prefix does not count as a step, so the first proc is step 0 with or without it.
    const bool own = program.find("performance$") != std::string::npos || program.find("options") != std::string::npos;
    return VornRun::run(own ? program : "options nothreads;\n" + program, args);
  }
  void SetUp() override {
    VornRun::SetUp();
    for (const char* f : {"stackloss.csv", "hbk_g.csv", "gen2000.csv"}) writeFile(f, readData(f));
  }
  const nlohmann::json& object(size_t step, const std::string& name) const {
    // Static because a reference is returned: the null value has to outlive the call. Tests
    // recognise a table that was not made by is_null().
    static const nlohmann::json none;
    // The first match wins, so with BY groups this gives the first group's table only; tests that
    // need all groups loop over the objects themselves.
    for (const auto& o : stepAt(step)["objects"])
      if (o["name"] == name) return o;
    return none;
  }
  std::vector<double> entries(size_t step, const std::string& name) const {
    std::vector<double> v;
    for (const auto& e : object(step, name)["entries"]) v.push_back(e["value"].get<double>());
    return v;
  }
  std::vector<std::vector<int>> groups(size_t step) const {
    std::vector<std::vector<int>> v;
    // Each row is the group's number, its observations and its subsets, as in {1, 300, 250}.
    for (const auto& r : object(step, "Groups")["rows"]) v.push_back(r.get<std::vector<int>>());
    return v;
  }
  double sLts(size_t step) const {
    const auto& rows = object(step, "LTSEstimates")["rows"];
    // The table ends with the rows sLTS and Wscale, so sLTS is the last but one, whatever the
    // number of parameters. The estimate is the last cell of a row.
    return rows[rows.size() - 2].back().get<double>();
  }
  std::vector<std::string> notes(size_t step) const {
    std::vector<std::string> v;
    for (const auto& o : stepAt(step)["objects"])
      if (o["kind"] == "note") v.push_back(o["text"]);
    return v;
  }
};

TEST_F(LtsLarge, SubanalysisOfASearchWithoutSubgroups) {
  ASSERT_EQ(run("proc durafit data=hbk_g method=lts(subanalysis) seed=1 plots=none; model y = x1 x2 x3; run;\n"
                "proc durafit data=stackloss method=lts(subanalysis) plots=none; model stackloss = airflow watertemp; "
                "run;"),
            0)
      << log_;
  EXPECT_EQ(groups(0), (std::vector<std::vector<int>>{{1, 75, 500}}));
  EXPECT_EQ(object(0, "Groups")["template"], "Vorn.Durafit.Groups");
  // Without subgroups the table has four values; a search within subgroups lists five, so the
  // positions differ between the two forms.
  EXPECT_EQ(entries(0, "CStep"), (std::vector<double>{2, 100, 10, 10}));

  const auto& best = object(0, "BestEstimates");
  EXPECT_EQ(best["dynamics"]["Title"], "The 10 Best Estimates of the Subset Search");
  std::vector<std::string> columns;
  for (const auto& c : best["columns"]) columns.push_back(c["name"]);
  EXPECT_EQ(columns, (std::vector<std::string>{"Index", "ObjectiveValue", "Intercept", "x1", "x2", "x3"}));
  const auto& rows = best["rows"];
  ASSERT_GE(rows.size(), 1u);
  // The title says 10 even when fewer candidates are listed, so the count is only bounded. The
  // lower bound also protects the access to rows[0] below.
  ASSERT_LE(rows.size(), 10u);
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i][0], i + 1);
    if (i > 0) {
      EXPECT_LE(rows[i - 1][1].get<double>(), rows[i][1].get<double>());
    }
  }
  // No listed candidate beats the final fit, whose objective is h·(sLTS/factor)².
  const double raw = sLts(0) / kFactorHbk;
  // 57 is h for these 75 observations. The small relative slack covers the rounding in dividing
  // the factor out and squaring.
  EXPECT_GE(rows[0][1].get<double>(), 57 * raw * raw * (1 - 1e-12));

  EXPECT_EQ(notes(0), (std::vector<std::string>{"Observations of the Best Subset"}));
  const auto& half = object(0, "BestHalf");
  EXPECT_EQ(half["template"], "Vorn.Durafit.BestHalf");
  EXPECT_EQ(half["attrs"]["0x116"], 3);  // two digits of n, plus one
  // All h observations of the best subset stand in one row, one per column.
  ASSERT_EQ(half["nrows"], 1);
  std::vector<int> cells;
  // The cells are stored as doubles; as integers they compare exactly with the reference's
  // observation numbers, in the same order.
  for (const auto& v : half["values"][0]) cells.push_back(static_cast<int>(v.get<double>()));
  EXPECT_EQ(cells, kBestHbk);

  std::vector<int> air;
  for (const auto& v : object(1, "BestHalf")["values"][0]) air.push_back(static_cast<int>(v.get<double>()));
  EXPECT_EQ(air, kBestAirwater);
}

// One run of the size test: the options go inside method=lts(...) after subanalysis, the groups
// are rows as groups() returns them.
struct SizeCase {
  int n;
  const char* options;
  std::vector<std::vector<int>> groups;
  std::vector<double> cstep;  // empty: not compared
};

TEST_F(LtsLarge, GroupsAndCstepsByN) {
  // 599 and 600 lie on both sides of the first split. By default the 500 subsets are shared out: 2
  // x 250, 4 x 125, 5 x 100. At n = 2000 five groups of 300 take only 1500 rows. NSUBGROUPS limits
  // how many groups are searched, not their size: n = 700 with one group still gives 350 rows. The
  // fourth C-step value is ten per group, 20, 40 and 50.
  const SizeCase cases[] = {
      {599, "", {{1, 599, 500}}, {2, 100, 10, 10}},
      {600, "", {{1, 300, 250}, {2, 300, 250}}, {2, 5, 100, 20, 10}},
      {1203, "", {{1, 300, 125}, {2, 301, 125}, {3, 301, 125}, {4, 301, 125}}, {2, 5, 100, 40, 10}},
      {1203, "nsubgroups=2", {{1, 300, 250}, {2, 301, 250}}, {}},
      {1234, "", {{1, 308, 125}, {2, 309, 125}, {3, 308, 125}, {4, 309, 125}}, {}},
      {2000, "", {{1, 300, 100}, {2, 300, 100}, {3, 300, 100}, {4, 300, 100}, {5, 300, 100}}, {2, 5, 100, 50, 10}},
      {700, "nsubgroups=1 nrep=40", {{1, 350, 40}}, {}},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.n) + " " + c.options);
    writeFile("g.csv", generated(c.n, 1));
    ASSERT_EQ(run(std::string("proc durafit data=g method=lts(subanalysis ") + c.options +
                  ") seed=1 plots=none; model y = x1; run;"),
              0)
        << log_;
    EXPECT_EQ(groups(0), c.groups);
    if (!c.cstep.empty()) {
      EXPECT_EQ(entries(0, "CStep"), c.cstep);
    }
    EXPECT_FALSE(object(0, "LTSEstimates").is_null());
  }
  // n = 2000: the subgroup lists, Control opening every group after the first.
  writeFile("g.csv", generated(2000, 1));
  ASSERT_EQ(run("proc durafit data=g method=lts(subanalysis) seed=1 plots=none; model y = x1; run;"), 0);
  const auto& sub = object(0, "BestSubEstimates");
  EXPECT_EQ(sub["dynamics"]["nbest"], "10");
  int lastGroup = 0;
  for (const auto& r : sub["rows"]) {
    const int g = r[0].get<int>();
    const std::string control = r.back().get<std::string>();
    // Rows come ordered by group. The first row of group 2 meets lastGroup = 1 and expects "1",
    // the next one meets 2 and expects an empty cell; group 1 is excluded by g > 1.
    EXPECT_EQ(control, g != lastGroup && g > 1 ? "1" : "") << "group " << g << " index " << r[1];
    lastGroup = g;
  }
  EXPECT_EQ(lastGroup, 5);
  EXPECT_EQ(object(0, "BestEstimates")["dynamics"]["Title"],
            "The 10 Best Estimates of the Search on the Merged Subgroups");
}

TEST_F(LtsLarge, LargeNSettingsAndTheBestSubsetNote) {
  writeFile("big.csv", generated(20000, 10));
  writeFile("five.csv", generated(5000, 1));
  writeFile("fivep.csv", generated(5001, 1));
  ASSERT_EQ(run("proc durafit data=big method=lts(subanalysis) seed=1 plots=none; model y =" + regressors(10) +
                "; run;\n"
                "proc durafit data=five method=lts(subanalysis) seed=1 plots=none; model y = x1; run;\n"
                "proc durafit data=fivep method=lts(subanalysis) seed=1 plots=none; model y = x1; run;\n"),
            0)
      << log_;
  const std::vector<double> big = entries(0, "CStep");
  // Five values show that the search used subgroups, which the positions 2 and 4 below rely on.
  ASSERT_EQ(big.size(), 5u);
  EXPECT_EQ(big[2], 13);  // final C-steps: 15 - 200000/100000
  EXPECT_EQ(big[4], 2);   // two final candidates above n = 10000
  // n = 5000 is the last size that shows the subset, with h columns, h being the second entry of
  // the profile; n = 5001 gets a note in its place.
  EXPECT_EQ(object(1, "BestHalf")["ncols"], entries(1, "LTSProfile")[1]);
  EXPECT_TRUE(object(2, "BestHalf").is_null());
  ASSERT_EQ(notes(2).size(), 1u);
  // rfind from position 0 tests the beginning only; the rest of the note is left open.
  EXPECT_EQ(notes(2)[0].rfind("The best subset is not shown for more than 5000 observations", 0), 0u);
}

// Both searches draw at random, within subgroups here: no worse than
// robustbase's (1e-4 relative: its own raw.scale moves by a few 1e-6
// between seeds on these data).
TEST_F(LtsLarge, SubgroupSearchAgainstTheReference) {
  for (int seed : {1, 2, 3}) {
    ASSERT_EQ(run("proc durafit data=gen2000 method=lts seed=" + std::to_string(seed) +
                  " plots=none; model y = x1 x2 x3; run;"),
              0)
        << log_;
    // Only an upper bound: a smaller scale means a better subset than the reference found, and
    // passes.
    EXPECT_LE(sLts(0), kRawScaleGen2000 * (1 + 1e-4)) << "seed " << seed;
  }
}

TEST_F(LtsLarge, ReproducibleAcrossRerunsGroupsThreadsAndStores) {
  // 700 rows are enough for two subgroups, so the reruns also have to repeat the search within
  // subgroups and the merged one.
  const std::string csv = generated(700, 2);
  std::stringstream in(csv), two;
  std::string line, header;
  std::getline(in, header);
  two << header << ",grp\n";
  std::vector<std::string> rows;
  while (std::getline(in, line))
    if (!line.empty()) rows.push_back(line);
  // Both groups hold the same 700 rows and are written one after the other, the order BY needs, so
  // each must give the table of the single data set.
  for (const char* g : {"1", "2"})
    for (const auto& r : rows) two << r << ',' << g << '\n';
  writeFile("one.csv", csv);
  writeFile("two.csv", two.str());
  const std::string step = " method=lts seed=9 plots=none; model y = x1 x2; run;\n";
  ASSERT_EQ(run("proc durafit data=one" + step + "proc durafit data=one" + step +
                "proc durafit data=two method=lts seed=9 plots=none; by grp; model y = x1 x2; run;\n"),
            0)
      << log_;
  // A copy, not a reference, because the runs below replace the results it is compared with.
  const auto first = object(0, "LTSEstimates")["rows"];
  EXPECT_EQ(object(1, "LTSEstimates")["rows"], first);
  int tables = 0;
  for (const auto& o : stepAt(2)["objects"])
    if (o["name"] == "LTSEstimates") {
      EXPECT_EQ(o["rows"], first);
      ++tables;
    }
  // Without this count the loop would also pass if a group had made no table.
  EXPECT_EQ(tables, 2);
  ASSERT_EQ(run("%let _DURAFUTIL=ON;\nproc durafit data=one" + step), 0);
  EXPECT_EQ(object(0, "LTSEstimates")["rows"], first);
  ASSERT_EQ(run("options nothreads;\nproc durafit data=one" + step), 0);
  const auto serial = object(0, "LTSEstimates")["rows"];
  ASSERT_EQ(run("proc durafit data=one method=lts seed=9 plots=none; performance$ threads force$; "
                "model y = x1 x2; run;"),
            0);
  const auto forced = object(0, "LTSEstimates")["rows"];
  ASSERT_EQ(forced.size(), serial.size());
  for (size_t i = 0; i < serial.size(); ++i) {
    const double a = serial[i].back().get<double>(), b = forced[i].back().get<double>();
    // Floating-point sums depend on the order of additions, so the threaded run is compared within
    // a relative tolerance, where the serial reruns above must agree exactly.
    EXPECT_NEAR(b, a, 1e-12 * std::fabs(a)) << "row " << i;
  }
}

// The rank check of the subgroups runs once per run; searches that find no
// regular refit end with 260 instead of redrawing for ever.
TEST_F(LtsLarge, RankCheckAndSearchesWithoutRegularFits) {
  // Only row 5 of each BY group has x = 1. Its 600 rows make two subgroups, and the one without
  // that row has a zero column, hence rank 1 instead of 2.
  std::string spike = "grp,x,y\n";
  for (int g = 1; g <= 2; ++g)
    for (int i = 0; i < 600; ++i)
      spike += std::to_string(g) + "," + (i == 5 ? "1" : "0") + "," + std::to_string(1 + 0.01 * ((i * 37) % 11)) +
               "\n";
  writeFile("spike.csv", spike);
  EXPECT_EQ(run("proc durafit data=spike method=lts seed=1 plots=none; by grp; model y = x; run;"), 1) << log_;
  // Exactly two messages although there are two BY groups: a repeated rank check would add another
  // 270.
  EXPECT_EQ(messages(0), (std::vector<std::pair<int, int>>{{724, 270}, {724, 260}}));

  // SUBGROUPSIZE=2, p = 3, n = 7: groups of 2, 3 and 2 rows.
  std::string seven = "grp,x1,x2,y\n";
  for (int g = 1; g <= 2; ++g)
    for (int i = 0; i < 7; ++i)
      seven += std::to_string(g) + "," + std::to_string(i) + "," + std::to_string((i * i) % 5) + "," +
               std::to_string(1 + i + (i % 3)) + "\n";
  writeFile("seven.csv", seven);
  EXPECT_EQ(run("proc durafit data=seven method=lts(subgroupsize=2) seed=1 plots=none; by grp; model y = x1 x2; "
                "run;"),
            1)
      << log_;
  // Two rows cannot reach rank 3, so the rank message comes before the failed search.
  EXPECT_EQ(messages(0), (std::vector<std::pair<int, int>>{{724, 270}, {724, 260}}));

  // SUBGROUPSIZE=4, p = 4, n = 9: groups of 4 and 5 rows whose coverage 3 is
  // below p, so every refit is singular.
  std::string nine = "x1,x2,x3,y\n";
  for (int i = 0; i < 9; ++i)
    nine += std::to_string(i) + "," + std::to_string((i * i) % 7) + "," + std::to_string((i * 3) % 4) + "," +
            std::to_string(2 + i + (i % 2)) + "\n";
  writeFile("nine.csv", nine);
  EXPECT_EQ(run("proc durafit data=nine method=lts(subgroupsize=4) seed=1 plots=none; model y = x1 x2 x3; run;"),
            1)
      << log_;
  // No 270 here: groups of 4 and 5 rows can have the full rank 4, and only the refits on 3 rows
  // fail.
  EXPECT_EQ(messages(0), (std::vector<std::pair<int, int>>{{724, 260}}));
}

}  // namespace
