// The run lifecycle through vorn: statement checks, method options, data
// sets, stores, plots, performance statements, system options and the seed.
#include <algorithm>

#include "e2e_fixture.h"

namespace {

// Ten rows with b already in order, five of 1 and then five of 2, so that BY b can read them
// unsorted; g has the two levels 1 and 2 for the CLASS cases.
const char kData[] = "y,x,g,b\n1.3,2,1,1\n2.1,3,2,1\n4.8,5,1,1\n3.2,4,2,1\n6.9,6,1,1\n3.1,5,1,2\n4.6,4,2,2\n6.2,7,1,2\n2.2,2,2,2\n5.1,6,1,2\n";

// One step with its extra command-line arguments and the outcome it must have. The message pairs
// are catalog and number, compared in order, so a case with two messages must list them as they
// are issued.
struct StepCase {
  const char* name;
  const char* program;  // one step
  const char* args;
  std::vector<std::pair<int, int>> expected;  // messages, in order
  int returnCode, abortCode;
};

// The rows fall into two kinds. Where the step aborts, the return code equals the abort code, as
// with 1012 for a missing MODEL; where it goes on, the abort code is 0 and the return code is 4 or
// 0. A new row has to keep to this, because the expected exit status is worked out from both
// codes.
const StepCase kCases[] = {
    {"no MODEL statement", "proc durafit data=d; class g; run;", "", {{724, 8}}, 1012, 1012},
    {"two MODEL statements", "proc durafit data=d; model y = x; model y = x g; run;", "", {{724, 9}}, 4, 0},
    {"OUTPUT before MODEL", "proc durafit data=d; output out=o; model y = x; run;", "", {{724, 2}}, 4, 0},
    {"two methods", "proc durafit data=d method=m method=s; model y = x; run;", "", {{724, 256}}, 1012, 1012},
    {"SCALE= not positive", "proc durafit data=d method=m(scale=0); model y = x; run;", "", {{724, 27}}, 1012, 1012},
    {"NBEST above 10", "proc durafit data=d method=lts(nbest=20) plots=none; model y = x; run;", "", {{724, 249}}, 4, 0},
    {"K0 too small, TUKEY", "proc durafit data=d method=mm(k0=0.0005); model y = x; run;", "", {{724, 198}}, 4, 0},
    {"K0 too small, YOHAI", "proc durafit data=d method=mm(chif=yohai k0=0); model y = x; run;", "", {{724, 200}}, 4,
     0},
    {"EFF outside the fit's range", "proc durafit data=d method=mm(eff=1); model y = x; run;", "", {{724, 211}}, 4, 0},
    {"bias test level too small", "proc durafit data=d method=mm(biastest(alpha=0)); model y = x; run;", "",
     {{724, 229}}, 4, 0},
    {"S start drops INEST=", "proc durafit data=d inest=d method=mm(initest=s); model y = x; run;", "",
     {{724, 236}}, 4, 0},
    {"LTS start drops INEST=", "proc durafit data=d inest=d method=mm(initest=lts); model y = x; run;", "",
     {{724, 237}}, 4, 0},
    {"CLASS response", "proc durafit data=d; class g; model g = x; run;", "", {{724, 14}}, 2000, 2000},
    {"CLASS offset", "proc durafit data=d; class g; model y = x / offset=g; run;", "", {{724, 301}}, 4, 0},
    {"INEST= without the BY variable", "proc durafit data=d inest=nob; by b; model y = x; run;", "", {{724, 18}},
     1012, 1012},
    {"XDATA$= without the BY variable", "proc durafit data=d xdata$=nob; by b; model y = x; run;", "", {{724, 21}},
     1012, 1012},
    {"INEST= with the BY variable", "proc durafit data=d inest=est; by b; model y = x; run;", "", {}, 0, 0},
    {"store cannot be opened", "proc durafit data=d; model y = x; run;", "--fail-store-open", {{724, 22}}, 1008,
     1008},
    {"plots without graphics", "proc durafit data=d plots=rdplot; model y = x; run;", "--nographics",
     {{210, 1104}}, 0, 0},
    {"NONE with other plots", "proc durafit data=d plots=(none rdplot); model y = x; run;", "", {{210, 1100}}, 0, 0},
    {"two PERFORMANCE$ statements",
     "proc durafit data=d; model y = x; performance$ threads; performance$ nothreads; run;", "", {{210, 1300}}, 0,
     0},
    {"unreadable THREADS option", "proc durafit data=d; model y = x; run;", "--fail-option THREADS", {{0, 291}}, 1012, 1012},
    {"unreadable CPUCOUNT option", "proc durafit data=d; model y = x; run;", "--fail-option CPUCOUNT", {{0, 291}}, 1012, 1012},
};

// The step's messages without the notes a case does not name (the fit's
// progress notes, say), so each case checks the statement handling only.
std::vector<std::pair<int, int>> namedMessages(const nlohmann::json& step,
                                               const std::vector<std::pair<int, int>>& expected) {
  // Duplicates are kept, so a message issued twice does not match a case that names it once.
  std::vector<std::pair<int, int>> out;
  for (const auto& m : step["messages"]) {
    std::pair<int, int> id{m["catalog"].get<int>(), m["number"].get<int>()};
    const bool named = std::find(expected.begin(), expected.end(), id) != expected.end();
    // A message the case names is kept at any severity, and an unnamed one is dropped only if it
    // is a note. An unexpected warning or error therefore still reaches the comparison and fails
    // the case.
    if (named || m["severity"] != "note") out.push_back(id);
  }
  return out;
}

}  // namespace

// Runs each row of kCases as a program of its own, with the three input files written afresh
// before it. In nob.csv the BY variable b is absent, which the INEST= and XDATA$= cases need in
// order to fail.
TEST_F(VornRun, EachStepEndsWithItsMessagesAndCodes) {
  for (const StepCase& c : kCases) {
    SCOPED_TRACE(c.name);
    writeFile("d.csv", kData);
    writeFile("nob.csv", "y,x\n1,2\n");
    // One PARMS row for each value of b in d.csv, so both BY groups find starting values; the
    // response column y is missing in them.
    writeFile("est.csv", "_TYPE_,b,y,Intercept,x\nPARMS,1,.,0.5,1\nPARMS,2,.,0.5,1\n");
    const int status = run(c.program, c.args);
    ASSERT_EQ(doc_["steps"].size(), 1u);
    EXPECT_EQ(namedMessages(stepAt(0), c.expected), c.expected);
    EXPECT_EQ(stepAt(0)["returnCode"].get<int>(), c.returnCode);
    EXPECT_EQ(stepAt(0)["abortCode"].get<int>(), c.abortCode);
    // vorn exits with 1 only for an abort or a return code of 1000 or more: 1012 gives 1, while 4
    // with abort code 0 still gives 0.
    EXPECT_EQ(status, c.returnCode >= 1000 || c.abortCode != 0 ? 1 : 0);
  }
}

// The table above checks only the number 0/291, which both options share; the text in the log
// tells which of them could not be read.
TEST_F(VornRun, UnreadableOptionsAreNamedInTheLog) {
  writeFile("d.csv", kData);
  run("proc durafit data=d; model y = x; run;", "--fail-option CPUCOUNT");
  EXPECT_NE(log_.find("problem with global cpucount option"), std::string::npos) << log_;
  run("proc durafit data=d; model y = x; run;", "--fail-option THREADS");
  EXPECT_NE(log_.find("problem with global threads option"), std::string::npos) << log_;
}

TEST_F(VornRun, NoDataSetAtAllEndsTheStep) {
  const int status = run("proc durafit; run;");
  ASSERT_EQ(doc_["steps"].size(), 1u);
  // Compared without namedMessages, so an additional note would fail here too.
  EXPECT_EQ(messages(0), (std::vector<std::pair<int, int>>{{724, 15}}));
  EXPECT_EQ(stepAt(0)["abortCode"].get<int>(), 1008);
  EXPECT_EQ(status, 1);
}

// Both steps must be in one program, since the second takes its data set from the first; a step
// with nothing read before it ends with 724/15, as in the test above.
TEST_F(VornRun, DefaultDataSetIsTheOneReadLast) {
  writeFile("d.csv", kData);
  run("proc durafit data=d; model y = x; run; proc durafit; model y = x; run;");
  ASSERT_EQ(doc_["steps"].size(), 2u);
  // With no expected messages the filter drops just the notes, so an empty result means no
  // warnings or errors.
  EXPECT_TRUE(namedMessages(stepAt(1), {}).empty());
  EXPECT_EQ(stepAt(1)["abortCode"].get<int>(), 0);
}

// Clock 1250 s: the fraction of 1.25 is 0.25, so the seed is 250000001.
TEST_F(VornRun, ClockSeedIsShownAsSysrandomAndSysranend) {
  writeFile("d.csv", kData);
  run("proc durafit data=d seed=0; model y = x; run;\nproc durafit data=d seed=17; model y = x; run;",
      "--force-clock 1250");
  ASSERT_EQ(doc_["steps"].size(), 2u);
  EXPECT_EQ(stepAt(0)["macros"]["SYSRANDOM"].get<double>(), 250000001.0);
  EXPECT_EQ(stepAt(0)["macros"]["SYSRANEND"].get<double>(), 250000001.0);
  // A positive SEED= is shown as given, even though the clock is forced for this step as well.
  EXPECT_EQ(stepAt(1)["macros"]["SYSRANDOM"].get<double>(), 17.0);
  EXPECT_EQ(stepAt(1)["macros"]["SYSRANEND"].get<double>(), 17.0);
}

// The system options say no threads and a count of 4, the statement says threads and 2. The value
// 2 can thus come only from the statement, not from the options.
TEST_F(VornRun, PerfSettingsShowTheStatementsThreadCount) {
  writeFile("d.csv", kData);
  run("options nothreads cpucount=4;\nproc durafit data=d; model y = x; performance$ threads cpucount=2 details; run;");
  ASSERT_EQ(doc_["steps"].size(), 1u);
  const nlohmann::json* perf = nullptr;
  for (const auto& o : stepAt(0)["objects"])
    if (o["name"] == "PerfSettings") perf = &o;
  ASSERT_NE(perf, nullptr);
  // Without this flag a table lacking the "Threads in Use" entry would compare nothing and pass.
  bool found = false;
  for (const auto& e : (*perf)["entries"])
    if (e["label"] == "Threads in Use") {
      found = true;
      EXPECT_EQ(e["value"].get<int>(), 2);
    }
  EXPECT_TRUE(found) << perf->dump();
}
