// Failure paths of the thread pool and the teams, through the host's test
// hooks: the log line naming the failing routine and the step's end code.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "data/parallel/par_team.h"
#include "data/threads/puddle.h"
#include "host/kernel.h"
#include "host/thread_pool.h"
#include "support/host_fixture.h"

namespace {

// The step's end (the fixture's) joins whatever pool a failure left behind.
using FailureTest = HostTest;

// As in the procedure, the termination handler releases the team: it runs
// before the caller's frames go, and joins any worker still on an item.
ParTeam* gTeam = nullptr;
void releaseTeam() { zparfree(gTeam); }

void releaseOnStepEnd(ParTeam* team) {
  gTeam = team;
  hostStepSetTermHandler(&releaseTeam);
}

void runWindowSums(ParTeam* team) {
  releaseOnStepEnd(team);
  zwinsuminit(team, 3, 0, 5000);
  std::vector<double> x(12, 1.0), out(10);
  zwinsumrun(team, out.data(), x.data(), 10, 3);
}

struct FailCase {
  const char* name;
  std::function<void(vorn::HostOptions&)> hook;
  const char* logLine;
};

TEST_F(FailureTest, PoolServiceFailuresLogAndEndWith1012) {
  const FailCase cases[] = {
      {"extension load", [](vorn::HostOptions& o) { o.failExtensionLoad = "qvepdl"; },
       "qvExtensionLoad failed in zpudi"},
      {"pool create", [](vorn::HostOptions& o) { o.failPoolCreate = true; }, "tpdlCreate failed in zpudi"},
      {"enqueue", [](vorn::HostOptions& o) { o.failEnqueueAt = 2; }, "puddleEnque failed"},
      {"event create", [](vorn::HostOptions& o) { o.failEventCreateAt = 1; }, "zpudlwt failed"},
      {"event arm", [](vorn::HostOptions& o) { o.failEventArm = true; }, "zpudlwt failed"},
  };
  for (const FailCase& c : cases) {
    vorn::HostOptions opts;
    c.hook(opts);
    start(opts);
    ParTeam team{};
    testing::internal::CaptureStderr();
    const int32_t code = runStep([&] { runWindowSums(&team); });
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 1012) << c.name;
    EXPECT_NE(log.find(std::string(c.logLine) + "\n"), std::string::npos) << c.name << ": " << log;
  }
}

TEST_F(FailureTest, WithoutTheFatalFlagZpudiReportsWhichStepFailed) {
  vorn::HostOptions opts;
  opts.failExtensionLoad = "qvepdl";
  start(opts);
  ParTeam a{};
  EXPECT_EQ(zpudi(&a, 2, 0, &zwinsumwork), 1);
  EXPECT_EQ(a.poolExt, nullptr);

  opts = {};
  opts.failPoolCreate = true;
  start(opts);
  ParTeam b{};
  EXPECT_EQ(zpudi(&b, 2, 0, &zwinsumwork), 2);
  EXPECT_NE(b.poolExt, nullptr);
  EXPECT_EQ(b.pool, nullptr);
  zpudt(&b);  // releases the extension alone
}

int64_t noMemoryBytes(const nlohmann::json& step) {
  for (const auto& m : step["messages"])
    if (m["catalog"] == 0 && m["number"] == 2) return m["args"][0].get<int64_t>();
  return -1;
}

TEST_F(FailureTest, SlotArrayWithoutMemoryEndsWith1016) {
  vorn::HostOptions opts;
  opts.failAllocAt = 1;  // the slot array is the first allocation
  start(opts);
  ParTeam team{};
  EXPECT_EQ(runStep([&] { zsscpinit(&team, 4, 0, 5000); }), 1016);
  EXPECT_EQ(noMemoryBytes(step()), static_cast<int64_t>(4 * sizeof(SscpSlot)));
  EXPECT_EQ(team.pool, nullptr);  // no pool was started
}

TEST_F(FailureTest, RegrownAccumulatorWithoutMemoryEndsWith1016) {
  vorn::HostOptions opts;
  opts.failAllocAt = 3;  // slot array, X'y of slot 1, then X'X of slot 1
  start(opts);
  ParTeam team{};
  const int32_t p = 3;
  std::vector<double> X(10 * p, 1.0), y(10, 1.0), xy(p), xx(p * (p + 1) / 2);
  const int32_t code = runStep([&] {
    releaseOnStepEnd(&team);
    zsscpinit(&team, 2, 0, 5000);
    zsscprun(&team, 10, p, xy.data(), X.data(), y.data(), xx.data());
  });
  EXPECT_EQ(code, 1016);
  EXPECT_EQ(noMemoryBytes(step()), static_cast<int64_t>(sizeof(double) * 6));
  EXPECT_EQ(team.slots, nullptr);  // released by the termination handler
}

}  // namespace
