// The model data setup on worker threads through `vorn run`: with THREADS,
// any CPU count and the "_testthreadzlev" switch, every table of a run with
// several CLASS variables, crossed and nested effects and BY groups is what
// the serial run gives; a worker failure is reported, redone serially and
// raises the return code to 4; a failed set-up falls back silently; a step
// ended anywhere in between leaves nothing running.
#include "e2e_fixture.h"

namespace {

class ThreadedLevels : public VornRun {
 protected:
  void SetUp() override {
    VornRun::SetUp();
    std::ostringstream s;
    static const char* kG[] = {"alpha", "be", "gamma", "d", "epsilon", "zz"};
    static const char* kH[] = {"1.23", "1.24", "2.5", "-0.7", "10", "3.33"};
    s << "b,y,x,g,h,k\n";
    for (int i = 0; i < 900; ++i)
      s << (i < 300 ? 1 : 2) << "," << (i % 17) * 0.5 + 1 + (i % 5) * 0.3 << "," << (i % 13) * 0.25 << ","
        << kG[(i * 7 + i / 11) % 6] << "," << kH[(i / 3 + i) % 6] << "," << (i * 7) % 11 + 1 << "\n";
    writeFile("t.csv", s.str());
    writeFile("t.meta.json", R"({"variables": {"h": {"format": "4.1"}}})");
  }
  // testSwitch: the section's own switch; general: the general one.
  static std::string program(bool threads, int cpus, bool testSwitch, bool general = false) {
    std::string p = std::string("options ") + (threads ? "threads" : "nothreads") + " cpucount=" +
                    std::to_string(cpus) + ";\n";
    if (testSwitch) p += "%let _testthreadzlev=1;\n";
    if (general) p += "%let _testthread=1;\n";
    return p + "proc durafit data=t; class g h k; model y = x g h g*h k(g); by b; run;\n";
  }
  std::vector<std::pair<int, int>> levelizeMessages() const {
    std::vector<std::pair<int, int>> out;
    for (const auto& m : messages(0))
      if (m.first == 174) out.push_back(m);
    return out;
  }
};

TEST_F(ThreadedLevels, EveryCpuCountGivesTheSerialTables) {
  ASSERT_EQ(run(program(false, 1, false)), 0) << log_;
  const nlohmann::json serial = stepAt(0)["objects"];
  ASSERT_GT(serial.size(), 10u);
  for (int cpus : {1, 2, 4, 8}) {
    ASSERT_EQ(run(program(true, cpus, true), "--mem-kb 1"), 0) << log_;
    EXPECT_EQ(stepAt(0)["objects"], serial) << cpus << " CPUs";
    EXPECT_EQ(stepAt(0)["returnCode"], 0) << cpus;
    EXPECT_TRUE(levelizeMessages().empty()) << cpus;
  }
  // The worker's abort is an ERROR line of the log: the run exits 1.
  ASSERT_EQ(run(program(true, 4, false, true), "--mem-kb 1 --inject-worker-abort 3"), 1) << log_;
  EXPECT_EQ(stepAt(0)["objects"], serial) << "the general switch";
  EXPECT_EQ(levelizeMessages().size(), 2u) << "the general switch runs the threads too";
}

// The injected abort reaches only a worker thread, so it shows that the
// threads ran: without the switch the same hook is never met.
TEST_F(ThreadedLevels, WorkerAbortIsReportedOnceAndRedoneSerially) {
  ASSERT_EQ(run(program(false, 1, false)), 0);
  const nlohmann::json serial = stepAt(0)["objects"];
  // Its two ERROR lines make the run exit 1.
  ASSERT_EQ(run(program(true, 4, true), "--mem-kb 1 --inject-worker-abort 3"), 1) << log_;
  EXPECT_EQ(levelizeMessages(), (std::vector<std::pair<int, int>>{{174, 66}, {174, 46}}));
  EXPECT_EQ(stepAt(0)["objects"], serial);
  EXPECT_EQ(stepAt(0)["returnCode"], 4);
  ASSERT_EQ(run(program(true, 4, false), "--inject-worker-abort 3"), 0);
  EXPECT_TRUE(levelizeMessages().empty());
  EXPECT_EQ(stepAt(0)["returnCode"], 0);
}

TEST_F(ThreadedLevels, FailedSetUpGivesTheSerialPassSilently) {
  ASSERT_EQ(run(program(false, 1, false)), 0);
  const nlohmann::json serial = stepAt(0)["objects"];
  for (const char* hook : {"--fail-kpool-create 'Levelize pool'", "--fail-kpool-create 'Format pool'",
                           "--fail-thread-create-at 3", "--fail-extension-load qvefmt"}) {
    ASSERT_EQ(run(program(true, 2, true), hook), 0) << hook << log_;
    EXPECT_EQ(stepAt(0)["objects"], serial) << hook;
    EXPECT_TRUE(levelizeMessages().empty()) << hook;
    EXPECT_EQ(stepAt(0)["returnCode"], 0) << hook;
  }
}

// Exhausted memory at many points of a threaded run ends the step at once;
// the run's clean-up stops the pool's threads, and vorn exits normally.
TEST_F(ThreadedLevels, StepEndedAnywhereLeavesNoThreadBehind) {
  for (int k = 40; k <= 2000; k += 97) {
    const int status = run(program(true, 2, true), "--mem-kb 1 --fail-alloc " + std::to_string(k));
    EXPECT_TRUE(status == 0 || status == 1) << "allocation " << k << ": " << status;
    ASSERT_EQ(doc_["steps"].size(), 1u) << "allocation " << k;
  }
}

}  // namespace
