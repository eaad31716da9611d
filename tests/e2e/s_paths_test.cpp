// The paths of an S fit through vorn: the size checks, subset sizes,
// NOREFINE, exact and collapsing fits, every subset singular, singular
// first candidates, and BY groups of different rank.
#include <cmath>
#include <sstream>

#include "e2e_fixture.h"

namespace {

using Messages = std::vector<std::pair<int, int>>;

// Twenty points of y = 1 + 0.5 x1 + 3 x2 + noise, with x2 nonzero in one
// row only: most subsets of three rows leave x2 at zero and are singular.
std::string indicatorData() {
  std::ostringstream s;
  s << "x1,x2,y\n";
  for (int i = 0; i < 20; ++i) {
    const double x1 = (i * 7) % 11 + 0.5 * i, x2 = i == 5 ? 1 : 0;
    s << x1 << ',' << x2 << ',' << 1 + 0.5 * x1 + 3 * x2 + ((i * 13) % 5 - 2) * 0.3 << '\n';
  }
  return s.str();
}

// Sixteen points on y = 2x + 1 and four off it.
std::string lineData() {
  std::ostringstream s;
  s << "x,y\n";
  for (int i = 0; i < 20; ++i) {
    const bool off = i == 3 || i == 8 || i == 13 || i == 17;
    s << i + 1 << ',' << 2 * (i + 1) + 1 + (off ? 10 + i : 0) << '\n';
  }
  return s.str();
}

double tukeyChi(double u, double c) {
  const double a = std::fabs(u);
  if (a >= c) return 1.0;
  const double v2 = (a / c) * (a / c);
  return ((v2 - 3) * v2 + 3) * v2;
}

class SPathRun : public VornRun {
 protected:
  void SetUp() override {
    VornRun::SetUp();
    writeFile("ind.csv", indicatorData());
    writeFile("line.csv", lineData());
  }
  const nlohmann::json& lastStep() const { return stepAt(doc_["steps"].size() - 1); }
  std::vector<nlohmann::json> objects(const std::string& name) const {
    std::vector<nlohmann::json> out;
    for (const auto& o : lastStep()["objects"])
      if (o["name"] == name) out.push_back(o);
    return out;
  }
  nlohmann::json object(const std::string& name) const {
    const auto all = objects(name);
    return all.empty() ? nlohmann::json() : all[0];
  }
  Messages lastMessages() const { return messages(doc_["steps"].size() - 1); }
  int returnCode() const { return lastStep()["returnCode"].get<int>(); }
  int subsetSize(const nlohmann::json& profile) const { return profile["entries"][2]["value"].get<int>(); }
};

// More than twice as many observations as parameters are needed.
TEST_F(SPathRun, TooFewObservationsFailTheFit) {
  writeFile("four.csv", "x,y\n1,2\n2,3.1\n3,3.9\n4,5.2\n");
  writeFile("five.csv", "x,y\n1,2\n2,3.1\n3,3.9\n4,5.2\n5,5.8\n");
  EXPECT_EQ(run("proc durafit data=four seed=1 method=s; model y = x; run;"), 1);
  ASSERT_EQ(lastMessages(), (Messages{{724, 338}}));
  EXPECT_EQ(lastStep()["messages"][0]["args"], nlohmann::json::array({4, 2}));
  EXPECT_EQ(returnCode(), 1012);
  EXPECT_TRUE(object("SProfile").is_null());
  EXPECT_TRUE(object("ParameterEstimates").is_null());

  EXPECT_EQ(run("proc durafit data=five seed=1 method=s; model y = x; run;"), 0) << log_;
  EXPECT_FALSE(object("ParameterEstimates").is_null());
}

// SUBSETSIZE= below p is raised to p; above n every candidate is the
// least-squares fit of all observations, as at SUBSETSIZE=n.
TEST_F(SPathRun, SubsetSizeOutsideItsRange) {
  run("proc durafit data=line seed=3 method=s(subsetsize=1); model y = x; run;");
  const auto& m = lastStep()["messages"];
  ASSERT_GE(m.size(), 1u);
  EXPECT_EQ(m[0]["number"], 269);
  EXPECT_EQ(m[0]["args"], nlohmann::json::array({1, 2}));
  EXPECT_EQ(subsetSize(object("SProfile")), 2);
  EXPECT_GE(returnCode(), 4);

  writeFile("ind2.csv", indicatorData());
  run("proc durafit data=ind2 seed=3 method=s(subsetsize=20); model y = x1 x2; run;");
  const auto all = object("ParameterEstimates");
  EXPECT_EQ(lastMessages(), (Messages{{724, 215}}));
  run("proc durafit data=ind2 seed=3 method=s(subsetsize=25); model y = x1 x2; run;");
  EXPECT_EQ(lastMessages(), (Messages{{724, 267}, {724, 215}}));
  EXPECT_EQ(lastStep()["messages"][0]["args"], nlohmann::json::array({25, 20}));
  EXPECT_EQ(returnCode(), 4);
  EXPECT_EQ(subsetSize(object("SProfile")), 25);
  EXPECT_TRUE(object("ParameterEstimates") == all);
}

// NOREFINE: the search's fit, no covariance (warned when COVB asks for
// one), missing standard errors and limits.
TEST_F(SPathRun, NoRefineGivesNoCovariance) {
  run("proc durafit data=ind seed=7 method=s(norefine); model y = x1 x2 / covb; run;");
  EXPECT_EQ(lastMessages(), (Messages{{724, 255}}));
  EXPECT_EQ(returnCode(), 4);
  const auto rows = object("ParameterEstimates")["rows"];
  ASSERT_EQ(rows.size(), 4u);
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_TRUE(rows[k][2].is_number());
    for (int c = 3; c <= 5; ++c) EXPECT_EQ(rows[k][c], ".");
  }
  run("proc durafit data=ind seed=7 method=s(norefine); model y = x1 x2; run;");
  EXPECT_EQ(lastMessages(), Messages{});
  EXPECT_EQ(returnCode(), 0);
}

// An exact fit collapses the search without 724/78; an exact candidate
// found after a first inexact one collapses in its scale iteration and at
// its end, 724/78 twice. Either way the estimates stand with standard
// errors 0 and limits equal to them.
TEST_F(SPathRun, ExactFitsCollapse) {
  writeFile("exact.csv", "x,y\n-2,-2\n-1,-1\n0,0\n1,1\n2,2\n");
  struct Case {
    std::string program;
    Messages messages;
    double intercept, slope;
  };
  const Case cases[] = {
      {"proc durafit data=exact seed=1 method=s; model y = x; run;", {{724, 243}}, 0.0, 1.0},
      {"proc durafit data=line seed=6 method=s; model y = x; run;", {{724, 78}, {724, 78}, {724, 243}}, 1.0, 2.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    EXPECT_EQ(run(c.program), 0) << log_;
    EXPECT_EQ(lastMessages(), c.messages);
    EXPECT_EQ(returnCode(), 4);
    const auto rows = object("ParameterEstimates")["rows"];
    ASSERT_EQ(rows.size(), 3u);
    // The subset fit of two rows: a few roundings.
    EXPECT_NEAR(rows[0][2].get<double>(), c.intercept, 1e-12);
    EXPECT_NEAR(rows[1][2].get<double>(), c.slope, 1e-12);
    for (size_t k = 0; k < 2; ++k) {
      EXPECT_EQ(rows[k][3].get<double>(), 0.0);
      EXPECT_EQ(rows[k][4], rows[k][2]);
      EXPECT_EQ(rows[k][5], rows[k][2]);
    }
    EXPECT_LT(rows[2][2].get<double>(), 1.110223024625157e-16);
  }
}

// With two candidates that are both singular there is no fit: a centred
// note, the message, and the step ends with 9999.
TEST_F(SPathRun, EverySubsetSingularEndsTheStep) {
  EXPECT_EQ(run("proc durafit data=ind seed=2 method=s(nrep=2); model y = x1 x2; run;"), 1);
  EXPECT_EQ(lastMessages(), (Messages{{724, 174}}));
  EXPECT_EQ(lastStep()["abortCode"], 9999);
  bool centred = false;
  for (const auto& o : lastStep()["objects"])
    if (o["kind"] == "note") centred = o["justify"] == "c" && o["text"] == lastStep()["messages"][0]["text"];
  EXPECT_TRUE(centred);
}

// A seed whose candidates 0 and 1 are singular (NREP=2 gives 724/174
// with it): they are given up and candidate 2 is the first evaluated, the
// only one with NREP=3. Its start scale still grows and it is taken, so the
// search gives a true S fit: nonzero estimates and a scale that solves the
// scale equation at them (iterated to 1e-12 relative).
TEST_F(SPathRun, SingularFirstCandidatesStillGiveTheFit) {
  EXPECT_EQ(run("proc durafit data=ind seed=4 method=s(nrep=2); model y = x1 x2; run;"), 1);
  EXPECT_EQ(lastMessages(), (Messages{{724, 174}}));
  EXPECT_EQ(run("proc durafit data=ind seed=4 method=s(nrep=3 norefine); model y = x1 x2; run;"), 0) << log_;
  EXPECT_EQ(lastMessages(), Messages{});
  const auto rows = object("ParameterEstimates")["rows"];
  ASSERT_EQ(rows.size(), 4u);
  const double b0 = rows[0][2].get<double>(), b1 = rows[1][2].get<double>(), b2 = rows[2][2].get<double>();
  const double s = rows[3][2].get<double>();
  EXPECT_NE(b1, 0.0);
  EXPECT_GT(s, 0.0);
  std::istringstream in(indicatorData());
  std::string line;
  std::getline(in, line);
  double sum = 0;
  int n = 0;
  while (std::getline(in, line)) {
    double x1, x2, y;
    char comma;
    std::istringstream l(line);
    l >> x1 >> comma >> x2 >> comma >> y;
    sum += tukeyChi((y - b0 - b1 * x1 - b2 * x2) / s, 2.9366);
    ++n;
  }
  const double beta = 0.25004925776780557;  // data/s_profile_expected.inc, Tukey default
  EXPECT_NEAR(sum / (n - 3) / beta, 1.0, 1e-9);
}

// Each BY group derives its own subset size from its own rank: a first
// group whose second regressor is constant (aliased, p = 2) before a full
// group (p = 3) gets no warning.
TEST_F(SPathRun, ByGroupsOfDifferentRankEachGetTheirSubsetSize) {
  std::ostringstream s;
  s << "g,x1,x2,y\n";
  for (int i = 0; i < 12; ++i) s << 1 << ',' << i << ',' << 5 << ',' << 2 + 0.5 * i + (i % 3) * 0.2 << '\n';
  for (int i = 0; i < 12; ++i)
    s << 2 << ',' << i << ',' << (i * 5) % 7 << ',' << 1 + 0.3 * i + 0.7 * ((i * 5) % 7) + (i % 4) * 0.1 << '\n';
  writeFile("by.csv", s.str());
  EXPECT_EQ(run("proc durafit data=by seed=5 method=s; by g; model y = x1 x2; run;"), 0) << log_;
  for (const auto& m : lastStep()["messages"]) EXPECT_NE(m["number"], 269);
  const auto profiles = objects("SProfile");
  ASSERT_EQ(profiles.size(), 2u);
  EXPECT_EQ(profiles[0]["entries"][1]["value"], 2);
  EXPECT_EQ(subsetSize(profiles[0]), 2);
  EXPECT_EQ(profiles[1]["entries"][1]["value"], 3);
  EXPECT_EQ(subsetSize(profiles[1]), 3);
}

}  // namespace
