// METHOD=LTS through vorn: the estimates and scales of exhaustive and random
// searches against robustbase's ltsReg (data/make_lts_expected.R), the
// profile, the intercept-only fit, reproducibility across reruns, BY groups,
// threads and utility stores, and the failure paths.
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "e2e_fixture.h"
#include "lts_expected.h"

namespace {

using namespace ltsref;

class LtsRun : public VornRun {
 protected:
  void SetUp() override {
    VornRun::SetUp();
    for (const char* f : {"stackloss.csv", "hbk_g.csv", "starscyg.csv", "telef.csv", "pilot.csv"}) {
      writeFile(f, readData(f));
    }
  }

  const nlohmann::json& object(size_t step, const std::string& name) const {
    static const nlohmann::json none;
    for (const auto& o : stepAt(step)["objects"])
      if (o["name"] == name) return o;
    return none;
  }
  // Estimate column of LTSEstimates, the two scale rows last.
  std::vector<double> estimates(size_t step) const {
    std::vector<double> v;
    const auto& t = object(step, "LTSEstimates");
    for (const auto& r : t["rows"]) v.push_back(r.back().get<double>());
    return v;
  }
  std::vector<double> factoid(size_t step, const std::string& name) const {
    std::vector<double> v;
    for (const auto& e : object(step, name)["entries"]) v.push_back(e["value"].get<double>());
    return v;
  }
};

void expectClose(double got, double want, double rel, const std::string& what) {
  EXPECT_NEAR(got, want, rel * std::fabs(want) + 1e-300) << what;
}

struct RefCase {
  const char* ref;
  std::string program;
};
void PrintTo(const RefCase& c, std::ostream* os) { *os << c.ref; }

std::vector<RefCase> refCases() {
  return {
      {"stackloss", "data=stackloss seed=1; model stackloss = airflow watertemp acidconc"},
      {"airwater", "data=stackloss; model stackloss = airflow watertemp"},
      {"airwater_noadjust", "data=stackloss method=lts(iadjust=none); model stackloss = airflow watertemp"},
      {"air_noint", "data=stackloss; model stackloss = airflow / noint"},
      {"hbk", "data=hbk_g seed=1; model y = x1 x2 x3"},
      {"starscyg", "data=starscyg; model loglight = logte"},
      {"telef", "data=telef; model calls = year"},
      {"pilot", "data=pilot; model y = x"},
      {"hbk_class", "data=hbk_g seed=1; class g; model y = x1 x2 x3 g"},
  };
}

class LtsRefRun : public LtsRun, public ::testing::WithParamInterface<RefCase> {};

// Exhaustive searches must find the reference's optimum; a random search
// (500 subsets here against robustbase's own) reaches it for SEED=1, which
// was checked for each case. 1e-9 relative: the least-squares refits are
// solved differently (Bunch-Kaufman here, QR there) on condition numbers up
// to about 1e4.
TEST_P(LtsRefRun, EstimatesAndScalesMatchTheReference) {
  const RefCase& c = GetParam();
  std::string program = std::string("proc durafit plots=none method=lts ") + c.program + "; run;";
  if (std::strstr(c.program.c_str(), "method=") != nullptr) program = "proc durafit plots=none " + c.program + "; run;";
  ASSERT_EQ(run(program), 0) << log_;
  const LtsRef& r = ref(c.ref);
  std::vector<double> want = r.coef;
  if (std::string(c.ref) == "hbk_class") want.push_back(0.0);  // the last level of g is aliased
  want.push_back(r.sLts);
  want.push_back(r.wScale);
  const std::vector<double> got = estimates(0);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) expectClose(got[i], want[i], 1e-9, "row " + std::to_string(i));
  EXPECT_EQ(factoid(0, "LTSProfile")[1], r.h);
  EXPECT_TRUE(stepAt(0)["messages"].empty());
  // The table of the CLASS model: the aliased level and the two scales.
  if (std::string(c.ref) == "hbk_class") {
    const auto& t = object(0, "LTSEstimates");
    EXPECT_EQ(t["label"], "LTS Parameter Estimates");
    EXPECT_EQ(t["rows"][6], (nlohmann::json{"g", "2", 0, 0.0}));
    EXPECT_EQ(t["rows"][7][0], "Scale (sLTS)");
    EXPECT_EQ(t["rows"][8][0], "Scale (Wscale)");
  }
}

INSTANTIATE_TEST_SUITE_P(References, LtsRefRun, ::testing::ValuesIn(refCases()),
                         [](const ::testing::TestParamInfo<RefCase>& i) { return caseName(i.param.ref); });

struct SeedCase {
  RefCase fit;
  int seed;
};
void PrintTo(const SeedCase& c, std::ostream* os) { *os << c.fit.ref << " seed " << c.seed; }

std::vector<SeedCase> seedCases() {
  std::vector<SeedCase> out;
  const RefCase fits[] = {
      {"stackloss", "model stackloss = airflow watertemp acidconc"},
      {"hbk", "model y = x1 x2 x3"},
  };
  for (const RefCase& f : fits)
    for (int seed : {2, 77, 31337}) out.push_back({f, seed});
  return out;
}

class LtsSeedRun : public LtsRun, public ::testing::WithParamInterface<SeedCase> {};

// Other seeds may miss the optimum of a random search, never beat it.
TEST_P(LtsSeedRun, RandomSearchesNeverBeatTheOptimum) {
  const RefCase& c = GetParam().fit;
  const int seed = GetParam().seed;
  const LtsRef& r = ref(c.ref);
  const std::string data = std::string(c.ref) == "hbk" ? "hbk_g" : "stackloss";
  ASSERT_EQ(run("proc durafit plots=none method=lts data=" + data + " seed=" + std::to_string(seed) + "; " + c.program +
                "; run;"),
            0)
      << log_;
  const std::vector<double> got = estimates(0);
  EXPECT_LE(got[got.size() - 2], r.sLts * (1 + 1e-9)) << c.ref << " seed " << seed;
}

INSTANTIATE_TEST_SUITE_P(Seeds, LtsSeedRun, ::testing::ValuesIn(seedCases()),
                         [](const ::testing::TestParamInfo<SeedCase>& i) {
                           return caseName(i.param.fit.ref) + "_seed" + std::to_string(i.param.seed);
                         });

TEST_F(LtsRun, ProfileOfTheStacklossFit) {
  ASSERT_EQ(run("proc durafit plots=none data=stackloss method=lts seed=1; model stackloss = airflow watertemp acidconc; run;"),
            0);
  const auto& f = object(0, "LTSProfile");
  EXPECT_EQ(f["label"], "LTS Profile");
  EXPECT_EQ(f["template"], "Vorn.Durafit.LTSProfile");
  // The breakdown value goes through percent: 5/21 · 100, then / 100.
  EXPECT_EQ(factoid(0, "LTSProfile"), (std::vector<double>{21, 17, 4, 5.0 / 21 * 100 / 100}));
  EXPECT_EQ(f["entries"][3]["attrs"]["0x10E"], 4);
}

// The seed word of the run is not advanced by the search, so every rerun and
// every BY group starts from it; the thread teams and the utility stores
// change at most the order of additions.
TEST_F(LtsRun, ReproducibleAcrossRerunsGroupsThreadsAndStores) {
  const std::string model = "model stackloss = airflow watertemp acidconc; ";
  const std::string csv = readData("stackloss.csv");
  std::stringstream in(csv), two;
  std::string line, header;
  std::getline(in, header);
  two << header << ",grp\n";
  std::vector<std::string> rows;
  while (std::getline(in, line))
    if (!line.empty()) rows.push_back(line);
  for (const char* g : {"1", "2"})
    for (const auto& r : rows) two << r << ',' << g << '\n';
  writeFile("two.csv", two.str());

  ASSERT_EQ(run("proc durafit plots=none data=stackloss method=lts seed=5; " + model + "run;\n"
                "proc durafit plots=none data=stackloss method=lts seed=5; " + model + "run;\n"
                "proc durafit plots=none data=two method=lts seed=5; by grp; " + model + "run;\n"),
            0)
      << log_;
  const auto first = object(0, "LTSEstimates")["rows"];
  EXPECT_EQ(object(1, "LTSEstimates")["rows"], first);
  int tables = 0;
  for (const auto& o : stepAt(2)["objects"]) {
    if (o["name"] != "LTSEstimates") continue;
    EXPECT_EQ(o["rows"], first);
    ++tables;
  }
  EXPECT_EQ(tables, 2);
  for (size_t s = 0; s < 3; ++s) EXPECT_EQ(stepAt(s)["macros"]["SYSRANEND"], stepAt(s)["macros"]["SYSRANDOM"]);

  ASSERT_EQ(run("%let _DURAFUTIL=ON;\nproc durafit plots=none data=stackloss method=lts seed=5; " + model + "run;"), 0);
  EXPECT_EQ(object(0, "LTSEstimates")["rows"], first);

  ASSERT_EQ(run("options nothreads;\nproc durafit plots=none data=stackloss method=lts seed=5; " + model + "run;"), 0);
  const std::vector<double> serial = estimates(0);
  ASSERT_EQ(run("proc durafit plots=none data=stackloss method=lts seed=5; performance$ threads force$; " + model + "run;"), 0)
      << log_;
  const std::vector<double> forced = estimates(0);
  ASSERT_EQ(forced.size(), serial.size());
  for (size_t i = 0; i < serial.size(); ++i) expectClose(forced[i], serial[i], 1e-12, "row " + std::to_string(i));
}

TEST_F(LtsRun, InterceptOnlyLocationAndScale) {
  writeFile("five.csv", "y\n1\n2\n3\n4\n100\n");
  writeFile("same.csv", "y\n7\n7\n7\n7\n7\n");
  ASSERT_EQ(run("proc durafit plots=none data=five method=lts; model y = ; run;\n"
                "proc durafit plots=none data=stackloss method=lts; model stackloss = ; run;\n"
                "proc durafit plots=none data=same method=lts; model y = ; run;\n"),
            0)
      << log_;
  EXPECT_EQ(factoid(0, "LTSProfile"), (std::vector<double>{5, 4, 1, 0.4}));
  const std::vector<double> five = factoid(0, "LTSLocationScale");
  ASSERT_EQ(five.size(), 2u);
  EXPECT_EQ(five[0], 2.5);
  expectClose(five[1], kFactorN5H4 * std::sqrt(1.25), 1e-15, "scale");
  EXPECT_TRUE(object(0, "LTSEstimates").is_null());
  EXPECT_EQ(object(0, "LTSLocationScale")["template"], "Vorn.Durafit.LTSLocationScale");

  // The centre of ltsReg(y ~ 1, alpha = 0.75) on the stack loss; the scale
  // by this fit's own factor.
  const std::vector<double> sl = factoid(1, "LTSLocationScale");
  EXPECT_EQ(sl[0], 12.75);
  expectClose(sl[1], 6.1319116760595049, 1e-13, "stackloss scale");

  // Five equal responses: the factoid, then the collapse.
  EXPECT_EQ(factoid(2, "LTSLocationScale"), (std::vector<double>{7, 0}));
  EXPECT_EQ(messages(2), (std::vector<std::pair<int, int>>{{724, 78}}));
  EXPECT_EQ(stepAt(2)["returnCode"], 4);
}

TEST_F(LtsRun, TooFewObservationsAndCoverageBounds) {
  // p = 2: n = 4 fails before anything is made, n = 5 fits.
  writeFile("four.csv", "x,y\n1,2\n2,1\n3,5\n4,3\n");
  writeFile("fivexy.csv", "x,y\n1,2\n2,1\n3,5\n4,3\n5,7\n");
  EXPECT_EQ(run("proc durafit plots=none data=four method=lts; model y = x; run;\n"
                "proc durafit plots=none data=fivexy method=lts; model y = x; run;\n"),
            1);
  EXPECT_EQ(messages(0), (std::vector<std::pair<int, int>>{{724, 338}}));
  EXPECT_EQ(stepAt(0)["messages"][0]["args"], (nlohmann::json{4, 2}));
  EXPECT_EQ(stepAt(0)["returnCode"], 1012);
  EXPECT_TRUE(object(0, "LTSProfile").is_null());
  EXPECT_EQ(stepAt(1)["returnCode"], 0);
  EXPECT_FALSE(object(1, "LTSEstimates").is_null());

  // n = 10, p = 3: hmin 6, hmax 9, default 8.
  std::string ten = "x1,x2,y\n";
  for (int i = 0; i < 10; ++i)
    ten += std::to_string(i) + "," + std::to_string((i * 7) % 4) + "," + std::to_string(1 + i + (i * i) % 3) + "\n";
  writeFile("ten.csv", ten);
  struct Cover {
    const char* option;
    int h;
    bool warned;
  };
  const Cover covers[] = {{"lts", 8, false},        {"lts(h=7)", 7, false}, {"lts(h=9)", 9, false},
                          {"lts(h=6)", 6, false},   {"lts(h=5)", 6, true},  {"lts(h=10)", 8, true},
                          {"lts(h=200)", 8, true}};
  for (const Cover& c : covers) {
    SCOPED_TRACE(c.option);
    ASSERT_EQ(run(std::string("proc durafit plots=none data=ten method=") + c.option + "; model y = x1 x2; run;"), 0)
        << log_;
    EXPECT_EQ(factoid(0, "LTSProfile")[1], c.h);
    if (c.warned) {
      ASSERT_EQ(messages(0).at(0), std::make_pair(724, 93));
      EXPECT_EQ(stepAt(0)["messages"][0]["args"], (nlohmann::json{6, 9}));
      EXPECT_EQ(stepAt(0)["returnCode"], 4);
    } else {
      EXPECT_TRUE(messages(0).empty() || messages(0)[0] != std::make_pair(724, 93));
    }
  }
}

// EXACT: the whole fit with its tables, then the collapsed return, in every
// BY group (the flag is set again at each fit).
TEST_F(LtsRun, ExactInEveryByGroup) {
  std::string csv = "grp,x,y\n";
  for (int g = 1; g <= 2; ++g)
    for (int i = 0; i < 12; ++i) csv += std::to_string(g) + "," + std::to_string(i) + "," +
                                        std::to_string(g + 0.5 * i + ((i * 5) % 3) * 0.25) + "\n";
  writeFile("grouped.csv", csv);
  ASSERT_EQ(run("proc durafit plots=none data=grouped method=lts(exact); by grp; model y = x; test x; run;"), 0) << log_;
  int tables = 0;
  for (const auto& o : stepAt(0)["objects"])
    if (o["name"] == "LTSEstimates") ++tables;
  EXPECT_EQ(tables, 2);
  EXPECT_EQ(messages(0), (std::vector<std::pair<int, int>>{{724, 257}, {724, 257}}));
}

// More than h observations on a line: the scale collapses, the estimates are
// kept and shown.
TEST_F(LtsRun, ExactFitCollapses) {
  std::string csv = "x,y\n";
  for (int x = 1; x <= 21; ++x) csv += std::to_string(x) + "," + std::to_string(1 + 2 * x + (x == 4 || x == 9 || x == 17 ? 30 : 0)) + "\n";
  writeFile("line.csv", csv);
  ASSERT_EQ(run("proc durafit plots=none data=line method=lts; model y = x; run;"), 0) << log_;
  EXPECT_EQ(messages(0), (std::vector<std::pair<int, int>>{{724, 78}}));
  const std::vector<double> e = estimates(0);
  ASSERT_EQ(e.size(), 4u);
  EXPECT_NEAR(e[0], 1, 1e-12);
  EXPECT_NEAR(e[1], 2, 1e-12);
  EXPECT_EQ(e[2], 0);
  EXPECT_EQ(e[3], 0);
}

// Starting fits through two rows with x = 0 are singular: only pairs with the
// one row x = 1 are regular, so at n = 300 the share of singular subsets
// passes FAILRATIO=0.99 once more than 4000 were drawn, at n = 100 it stays
// below.
TEST_F(LtsRun, TooManySingularSubsets) {
  for (int n : {300, 100}) {
    std::string csv = "x,y\n";
    for (int i = 0; i < n; ++i) csv += std::string(i == 0 ? "1" : "0") + "," + std::to_string(1 + 0.01 * ((i * 37) % 11)) + "\n";
    writeFile("sing.csv", csv);
    const int status = run("proc durafit plots=none data=sing method=lts seed=3; model y = x; run;");
    if (n == 300) {
      EXPECT_EQ(status, 1);
      EXPECT_EQ(messages(0), (std::vector<std::pair<int, int>>{{724, 260}}));
      EXPECT_EQ(stepAt(0)["returnCode"], 1012);
      EXPECT_TRUE(object(0, "LTSEstimates").is_null());
    } else {
      EXPECT_EQ(status, 0) << log_;
      EXPECT_FALSE(object(0, "LTSEstimates").is_null());
    }
  }
}

TEST_F(LtsRun, ExhaustedMemoryEndsTheStep) {
  const std::string program =
      "proc durafit plots=none data=stackloss method=lts seed=1; model stackloss = airflow watertemp acidconc; run;";
  // Requests from 8 bytes up, and only those of the data rows (21 x 5 doubles).
  for (const char* bytes : {"1", "840"}) {
    EXPECT_EQ(run(program, std::string("--fail-work-alloc-min ") + bytes), 1) << bytes;
    EXPECT_EQ(stepAt(0)["abortCode"], 1016) << bytes;
    EXPECT_TRUE(object(0, "LTSProfile").is_null()) << bytes;
  }
}

}  // namespace
