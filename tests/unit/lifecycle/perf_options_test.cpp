// The performance statement over the system options: thread switch, CPU
// count, details and timing switches, minimum work of the thread teams.
#include "lifecycle_fixture.h"

namespace {

// Runs a whole setup for each performance statement and compares the switches, work minimum and
// team sizes left in the context with a table row. The host options are installed with startIn
// before setup, because they supply the values that the statement then refines. The other tests
// look for the published settings table and make one system option unreadable.
struct PerfCase {
  const char* statement;
  uint8_t threadsOn;
  int32_t cpuCount;
  uint8_t details, timing, force;
  int32_t winMinWork;
};

}  // namespace

// The host runs with NOTHREADS and CPUCOUNT=3.
TEST_F(LifecycleTest, PerformanceStatementRefinesTheSystemOptions) {
  // With "threads nothreads" the later word holds, yet "cpucount=min cpucount=max" expects 1 and
  // not 1024.
  const PerfCase cases[] = {
      {"", 0, 3, 0, 0, 0, 5000},
      {"performance$ threads;", 1, 3, 0, 0, 0, 5000},
      {"performance$ threads nothreads;", 0, 3, 0, 0, 0, 5000},
      {"performance$ threads=no;", 0, 3, 0, 0, 0, 5000},
      {"performance$ cpucount=min cpucount=max;", 0, 1, 0, 0, 0, 5000},
      {"performance$ cpucount=max;", 0, 1024, 0, 0, 0, 5000},
      {"performance$ cpucount=2 details notiming;", 0, 2, 1, 0, 0, 5000},
      {"performance$ alldetails$;", 0, 3, 1, 1, 0, 5000},
      {"performance$ threads cpucount=2 force$ equatcutoff$=40;", 1, 2, 0, 0, 1, 40},
  };
  for (const PerfCase& pc : cases) {
    SCOPED_TRACE(pc.statement);
    vorn::HostOptions o;
    o.cpucount = 3;
    startIn(o);
    ASSERT_EQ(setup(std::string("DURAFIT data=d; model y = x; ") + pc.statement), 0);
    const PerfOptions& po = ctx_.perfOptions;
    EXPECT_EQ(po.threadsOn, pc.threadsOn);
    EXPECT_EQ(po.cpuCount, pc.cpuCount);
    EXPECT_EQ(po.details, pc.details);
    EXPECT_EQ(po.timing, pc.timing);
    EXPECT_EQ(po.force, pc.force);
    EXPECT_EQ(ctx_.winMinWork, pc.winMinWork);
    EXPECT_EQ(ctx_.xprodMinWork, 5000);
    // The CPU count reaches the teams only with threading on: cpucount=2 alone leaves both at 0,
    // and with threads each gets 2. Here equatcutoff$=40 lowers winMinWork alone.
    EXPECT_EQ(ctx_.winTeam.threadCount, pc.threadsOn ? pc.cpuCount : 0);
    EXPECT_EQ(ctx_.xprodTeam.threadCount, pc.threadsOn ? pc.cpuCount : 0);
  }
}

TEST_F(LifecycleTest, DetailsPublishThePerfSettingsTable) {
  ASSERT_EQ(setup("DURAFIT data=d; model y = x; performance$ details;"), 0);
  bool found = false;
  for (const auto& obj : step()["objects"])
    if (obj["name"] == "PerfSettings") found = true;
  EXPECT_TRUE(found);
}

TEST_F(LifecycleTest, UnreadableSystemOptionEndsTheStep) {
  for (const char* option : {"THREADS", "CPUCOUNT"}) {
    vorn::HostOptions o;
    o.failOption = option;
    startIn(o);
    EXPECT_EQ(setup("DURAFIT data=d; model y = x;"), 1012) << option;
    EXPECT_EQ(ctx_.termDone, 1);
  }
}
