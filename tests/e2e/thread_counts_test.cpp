// Every method fitted with 1, 2 and 8 threads against the same fit without
// threads. The data are large enough (n p = 10^5) for the threads to be used
// without FORCE$: the S, LTS and MCD searches' candidates then go to
// threads (each candidate whole on one), the passes of the reweighting
// fits and of their goodness-of-fit null fits to fixed slices of rows, the
// other passes to the teams by their own rules, the summary statistics' variables each to one
// thread, and the M scale's median to counting passes over fixed chunks
// whose exact answer cannot depend on them. Work split over candidates or over fixed slices
// gives the same numbers whatever the thread count; the slices' sums, and
// the teams' sums split by the thread count, may move the last bits from
// the fit without threads.
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "e2e_fixture.h"

namespace {

// Uniform on (0, 1) from a fixed linear congruential generator.
struct Uniform {
  uint64_t state = 20261227;
  double operator()() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  }
};

// x_j uniform on (-2, 2) from a fixed generator, y = 1 + sum x_j / j + noise,
// every tenth y +25 and every twentieth row +10 in x1 and x2.
std::string leveragedData(int n, int p) {
  Uniform uniform;
  std::ostringstream out;
  out.precision(17);
  for (int j = 1; j <= p; ++j) out << "x" << j << ",";
  out << "y\n";
  for (int i = 0; i < n; ++i) {
    double y = 1.0 + (uniform() + uniform() + uniform() - 1.5);
    for (int j = 1; j <= p; ++j) {
      double x = 4.0 * uniform() - 2.0;
      y += x / j;
      if (i % 20 == 0 && j <= 2) x += 10.0;
      out << x << ",";
    }
    if (i % 10 == 0) y += 25.0;
    out << y << "\n";
  }
  return out.str();
}

// Three uniform regressors and a 0/1 column set on every fifteenth row, y =
// 1 + x1 + x2 + x3 + 2 d + noise, every tenth y +25: a third of the rows with
// d = 1 are outliers, so some C-steps of the LTS search within subgroups
// keep no row with d = 1, and their candidates are drawn again.
std::string dummyData(int n) {
  Uniform uniform;
  std::ostringstream out;
  out.precision(17);
  out << "x1,x2,x3,d,y\n";
  for (int i = 0; i < n; ++i) {
    const int d = i % 15 == 0 ? 1 : 0;
    double y = 1.0 + 2.0 * d + (uniform() + uniform() + uniform() - 1.5);
    for (int j = 1; j <= 3; ++j) {
      const double x = 4.0 * uniform() - 2.0;
      y += x;
      out << x << ",";
    }
    if (i % 10 == 0) y += 25.0;
    out << d << "," << y << "\n";
  }
  return out.str();
}

// Five regressors on a grid of eighths, the fifth x1 + x2 exactly in all
// but every seventh row: the MCD lies in that hyperplane, so its candidates'
// scatters are singular and go by the orthogonal distances.
std::string hyperplaneData(int n) {
  Uniform uniform;
  std::ostringstream out;
  out.precision(17);
  out << "x1,x2,x3,x4,x5,y\n";
  for (int i = 0; i < n; ++i) {
    double x[5];
    for (double& v : x) v = std::floor(64.0 * uniform()) / 8.0 - 4.0;
    if (i % 7 != 0) x[4] = x[0] + x[1];
    double y = 1.0 + (uniform() - 0.5);
    for (double v : x) {
      y += v;
      out << v << ",";
    }
    out << y << "\n";
  }
  return out.str();
}

struct MethodCase {
  const char* name;
  const char* table;    // of the estimates
  const char* goodFit;  // of the goodness-of-fit statistics
  const char* procOptions;
  const char* modelOptions;
  bool sameForAnyCount;  // the threads split the work only over candidates and fixed slices
};

const MethodCase kMethods[] = {
    {"M", "ParameterEstimates", "GoodFit", "", "", true},
    {"M with H3 and a Tukey scale", "ParameterEstimates", "GoodFit", " method=m(asympcov=h3 scale=tukey)", "", true},
    {"LTS", "LTSEstimates", "LTSRSquare", " method=lts seed=1", "", false},
    {"S", "ParameterEstimates", "GoodFit", " method=s seed=1", "", true},
    {"MM from S", "ParameterEstimates", "GoodFit", " method=mm(initest=s) seed=1", "", true},
    {"MM from LTS", "ParameterEstimates", "GoodFit", " method=mm seed=1", "", false},
    {"M with MCD leverage", "ParameterEstimates", "GoodFit", " seed=1", " / leverage", true},
};

class ThreadCounts : public VornRun {
 protected:
  struct Fit {
    std::vector<double> estimates, stdErrs, diag, goodFit;
    nlohmann::json objects, summary;
  };
  Fit fit(const MethodCase& m, const std::string& threads) {
    const std::string program = std::string("proc durafit data=d plots=none") + m.procOptions + "; performance$ " +
                                threads + "; model y = x1-x5" + m.modelOptions + "; run;";
    EXPECT_EQ(run(program), 0) << m.name << " " << threads << "\n" << log_;
    Fit f;
    const nlohmann::json pe = object(m.table);
    if (pe.is_null()) return f;
    f.estimates = columnNumbers(pe, "Estimate");
    for (const auto& c : pe["columns"])
      if (c["name"] == "StdErr") f.stdErrs = columnNumbers(pe, "StdErr");
    const nlohmann::json diag = object("DiagSummary");
    if (!diag.is_null()) f.diag = columnNumbers(diag, "Proportion");
    const nlohmann::json goodFit = object(m.goodFit);
    if (!goodFit.is_null()) f.goodFit = columnNumbers(goodFit, "Value");
    f.objects = stepAt(0)["objects"];
    f.summary = object("SummaryStatistics");
    return f;
  }
};

void expectWithin(const std::vector<double>& got, const std::vector<double>& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < want.size(); ++i) {
    if (std::isnan(want[i])) {
      EXPECT_TRUE(std::isnan(got[i])) << what << " row " << i;
      continue;
    }
    EXPECT_LE(std::fabs(got[i] - want[i]), 1e-12 * std::fabs(want[i])) << what << " row " << i;
  }
}

TEST_F(ThreadCounts, EveryMethodGivesTheSameFitWithOneTwoAndEightThreads) {
  writeFile("d.csv", leveragedData(20000, 5));
  for (const MethodCase& m : kMethods) {
    const Fit serial = fit(m, "nothreads");
    ASSERT_GE(serial.estimates.size(), 7u) << m.name;
    ASSERT_FALSE(serial.goodFit.empty()) << m.name;
    Fit single;
    for (int threads : {1, 2, 8}) {
      const std::string what = std::string(m.name) + ", " + std::to_string(threads) + " threads";
      const Fit threaded = fit(m, "threads cpucount=" + std::to_string(threads));
      if (m.sameForAnyCount && threads > 1) EXPECT_EQ(threaded.objects, single.objects) << what;
      if (threads == 1) single = threaded;
      expectWithin(threaded.estimates, serial.estimates, what + " estimates");
      expectWithin(threaded.stdErrs, serial.stdErrs, what + " standard errors");
      // The null fits of M and MM take the fit's slices too.
      expectWithin(threaded.goodFit, serial.goodFit, what + " goodness of fit");
      EXPECT_EQ(threaded.diag, serial.diag) << what;
      // Order statistics are exact: the variables' quartiles and MADs, each
      // taken whole by one thread, are those of the run without threads.
      ASSERT_FALSE(serial.summary.is_null()) << what;
      EXPECT_EQ(threaded.summary, serial.summary) << what;
    }
  }
}

// The Rho test's reduced-model refits of M and MM take the fit's slices in
// every pass (the weights and the system, the residuals from the rows as
// built, the final check, the objective and the covariance, H3's middle
// matrix too), and so does the final weighted least-squares fit: their
// tests and estimates agree with those without threads, and are the same
// numbers whatever the thread count where the fit's own work is split only
// over candidates and slices.
TEST_F(ThreadCounts, TestRefitsAndFinalWeightedFitGiveTheSameWithOneTwoAndEightThreads) {
  writeFile("d.csv", leveragedData(20000, 5));
  struct Case {
    const char* name;
    const char* procOptions;
    bool sameForAnyCount;
  };
  const Case cases[] = {
      {"M", "", true},
      {"M with H3 and a Tukey scale", " method=m(asympcov=h3 scale=tukey)", true},
      {"MM from S", " method=mm(initest=s) seed=1", true},
      {"MM from LTS", " method=mm seed=1", false},
  };
  struct Refit {
    std::vector<double> statistics, chiSq, estimates, stdErrs, final, finalStdErrs;
    nlohmann::json tests, reduced, weighted;
  };
  for (const Case& c : cases) {
    const auto fit = [&](const std::string& threads) {
      const std::string program = std::string("proc durafit data=d plots=none fwls") + c.procOptions + "; performance$ " +
                                  threads + "; model y = x1-x5; test x1 x2; run;";
      EXPECT_EQ(run(program), 0) << c.name << " " << threads << "\n" << log_;
      Refit r;
      r.tests = object("Tests");
      r.reduced = object("ParameterEstimatesR");
      r.weighted = object("ParameterEstimatesF");
      if (r.tests.is_null() || r.reduced.is_null() || r.weighted.is_null()) return r;
      r.statistics = columnNumbers(r.tests, "Statistics");
      r.chiSq = columnNumbers(r.tests, "ChiSq");
      r.estimates = columnNumbers(r.reduced, "Estimate");
      r.stdErrs = columnNumbers(r.reduced, "StdErr");
      r.final = columnNumbers(r.weighted, "Estimate");
      r.finalStdErrs = columnNumbers(r.weighted, "StdErr");
      return r;
    };
    const Refit serial = fit("nothreads");
    ASSERT_EQ(serial.statistics.size(), 2u) << c.name;
    ASSERT_EQ(serial.estimates.size(), 7u) << c.name;
    ASSERT_EQ(serial.final.size(), 7u) << c.name;
    Refit single;
    for (int threads : {1, 2, 8}) {
      const std::string what = std::string(c.name) + ", " + std::to_string(threads) + " threads";
      const Refit threaded = fit("threads cpucount=" + std::to_string(threads));
      if (c.sameForAnyCount && threads > 1) {
        EXPECT_EQ(threaded.tests, single.tests) << what;
        EXPECT_EQ(threaded.reduced, single.reduced) << what;
        EXPECT_EQ(threaded.weighted, single.weighted) << what;
      }
      if (threads == 1) single = threaded;
      expectWithin(threaded.statistics, serial.statistics, what + " test statistics");
      expectWithin(threaded.chiSq, serial.chiSq, what + " chi-squares");
      expectWithin(threaded.estimates, serial.estimates, what + " reduced estimates");
      expectWithin(threaded.stdErrs, serial.stdErrs, what + " reduced standard errors");
      expectWithin(threaded.final, serial.final, what + " final weighted estimates");
      expectWithin(threaded.finalStdErrs, serial.finalStdErrs, what + " final weighted standard errors");
    }
  }
}

// The stages of the LTS search that run over candidates (the first stage
// within subgroups, redraws after singular refits included, and the merged
// stage) give the tables of the run without threads bit for bit; only the
// final stage's cross products are split over the threads.
TEST_F(ThreadCounts, LtsCandidatesOnThreadsGiveTheSearchWithoutThreads) {
  writeFile("d.csv", dummyData(20000));
  const std::string head = "proc durafit data=d plots=none method=lts(subanalysis) seed=1; performance$ ";
  const std::string model = "; model y = x1 x2 x3 d; run;";
  ASSERT_EQ(run(head + "nothreads" + model), 0) << log_;
  const nlohmann::json sub = object("BestSubEstimates"), merged = object("BestEstimates");
  ASSERT_FALSE(sub.is_null());
  ASSERT_FALSE(merged.is_null());
  const std::vector<double> serial = columnNumbers(object("LTSEstimates"), "Estimate");
  ASSERT_EQ(serial.size(), 7u);
  for (int threads : {1, 2, 8}) {
    const std::string what = std::to_string(threads) + " threads";
    ASSERT_EQ(run(head + "threads cpucount=" + std::to_string(threads) + model), 0) << what << "\n" << log_;
    EXPECT_EQ(object("BestSubEstimates"), sub) << what;
    EXPECT_EQ(object("BestEstimates"), merged) << what;
    expectWithin(columnNumbers(object("LTSEstimates"), "Estimate"), serial, what + " estimates");
  }
}

// The MCD search's candidates go to threads whole (the first stage within
// subgroups, the merged stage and a final stage of ten candidates), and its
// passes over the rows to fixed slices that sum nothing (the divisions of
// the gathered rows and the filling of the distance arrays among them): the
// MCD tables, the flags and every distance, projected ones included (missing
// where no component is dropped), are those of the run without threads bit
// for bit.
TEST_F(ThreadCounts, McdOnThreadsGivesTheSearchWithoutThreads) {
  struct Case {
    const char* what;
    std::string data;
    const char* model;
  };
  const Case cases[] = {
      {"subgroups, one final candidate", leveragedData(20000, 5), "x1-x5"},
      {"ten final candidates", leveragedData(10000, 10), "x1-x10"},
      {"singular scatters", hyperplaneData(20000), "x1-x5"},
  };
  for (const Case& c : cases) {
    writeFile("d.csv", c.data);
    const auto fit = [&](const std::string& threads, nlohmann::json* mcd, std::string* distances) {
      const std::string program = "proc durafit data=d plots=none seed=1; performance$ " + threads +
                                  "; model y = " + c.model +
                                  " / leverage(mcdinfo); output out=o leverage=lv md=md rd=rd prjmd=pm prjrd=pr "
                                  "prjod=po; run;";
      ASSERT_EQ(run(program), 0) << c.what << " " << threads << "\n" << log_;
      *mcd = nlohmann::json::array();
      for (const auto& o : stepAt(0)["objects"]) {
        const std::string name = o["name"];
        if (name.rfind("MCD", 0) == 0 || name.rfind("Mcd", 0) == 0) mcd->push_back(o);
      }
      std::ifstream in(work_ / "o.csv", std::ios::binary);
      *distances = std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    nlohmann::json serial;
    std::string serialDistances;
    fit("nothreads", &serial, &serialDistances);
    ASSERT_GE(serial.size(), 3u) << c.what;
    ASSERT_FALSE(serialDistances.empty()) << c.what;
    for (int threads : {1, 2, 8}) {
      nlohmann::json mcd;
      std::string distances;
      fit("threads cpucount=" + std::to_string(threads), &mcd, &distances);
      EXPECT_EQ(mcd, serial) << c.what << ", " << threads << " threads";
      EXPECT_TRUE(distances == serialDistances) << c.what << ", " << threads << " threads";
    }
  }
}

// The same for the LTS start of MM, whose first stage within subgroups
// (with its redraws) and merged stage go to the same lanes: the start (the
// first row of the iteration history) and the fit from it agree with the run
// without threads to the final stage's cross products.
TEST_F(ThreadCounts, MmLtsStartCandidatesOnThreadsGiveTheStartWithoutThreads) {
  writeFile("d.csv", dummyData(20000));
  const std::string head = "proc durafit data=d plots=none method=mm seed=1 itprint$; performance$ ";
  const std::string model = "; model y = x1 x2 x3 d; run;";
  auto start = [&]() {
    const nlohmann::json row = object("IterHistory")["rows"][0];
    std::vector<double> b;
    for (size_t k = 2; k + 1 < row.size(); ++k) b.push_back(row[k].get<double>());
    return b;
  };
  ASSERT_EQ(run(head + "nothreads" + model), 0) << log_;
  const std::vector<double> serialStart = start();
  const std::vector<double> serial = columnNumbers(object("ParameterEstimates"), "Estimate");
  ASSERT_EQ(serialStart.size(), 5u);
  for (int threads : {1, 2, 8}) {
    const std::string what = std::to_string(threads) + " threads";
    ASSERT_EQ(run(head + "threads cpucount=" + std::to_string(threads) + model), 0) << what << "\n" << log_;
    expectWithin(start(), serialStart, what + " start");
    expectWithin(columnNumbers(object("ParameterEstimates"), "Estimate"), serial, what + " estimates");
  }
}


// An intercept-only MM fit large enough (2^18 rows on) for its LTS start to
// sort the responses on threads and for the fixed scale's steps to take
// their terms on threads: both exact, so the fit differs from the one
// without threads only by the passes' slice sums.
// Columns long enough for the order statistics to be taken within brackets
// of a sample: the summary's quartiles and MADs (each variable on one
// thread) and the M scale's median (its passes over fixed chunks on the
// team) are exact, so every thread count gives the run without threads.
TEST_F(ThreadCounts, OrderStatisticsOfLongColumnsAreThoseWithoutThreads) {
  writeFile("d.csv", leveragedData(150000, 2));
  const auto fit = [&](const std::string& threads) {
    EXPECT_EQ(run("proc durafit data=d plots=none; performance$ " + threads + "; model y = x1 x2; run;"), 0)
        << threads << "\n"
        << log_;
    return std::make_pair(object("SummaryStatistics"), columnNumbers(object("ParameterEstimates"), "Estimate"));
  };
  const auto serial = fit("nothreads");
  ASSERT_FALSE(serial.first.is_null());
  for (int threads : {1, 2, 8}) {
    const std::string what = std::to_string(threads) + " threads";
    const auto threaded = fit("threads cpucount=" + std::to_string(threads));
    EXPECT_EQ(threaded.first, serial.first) << what;
    expectWithin(threaded.second, serial.second, what + " estimates");
  }
}

TEST_F(ThreadCounts, MmOfAnInterceptOnlyModelFromItsLtsLocation) {
  writeFile("d.csv", leveragedData(300000, 1));
  const auto fit = [&](const std::string& threads) {
    EXPECT_EQ(run("proc durafit data=d plots=none method=mm seed=1; performance$ " + threads + "; model y = ; run;"),
              0)
        << threads << "\n"
        << log_;
    const nlohmann::json pe = object("ParameterEstimates");
    std::vector<double> v = columnNumbers(pe, "Estimate");
    const std::vector<double> se = columnNumbers(pe, "StdErr");
    v.insert(v.end(), se.begin(), se.end());
    return v;
  };
  const std::vector<double> serial = fit("nothreads");
  ASSERT_EQ(serial.size(), 4u);
  for (int threads : {1, 2, 8})
    expectWithin(fit("threads cpucount=" + std::to_string(threads)), serial, std::to_string(threads) + " threads");
}

}  // namespace
