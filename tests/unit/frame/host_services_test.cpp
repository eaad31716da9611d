/*
 * Checks the host services through their visible effects: pool allocation, ending a step, status
 * checks, messages, floating-point conditions and the used flags. What a call did is read back
 * from its result, the step's message list, the context or the exit code that runStep returns.
 * Host options take effect through start(), so a test that needs them calls it before the services
 * it checks.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "frame/host_services.h"
#include "host/kernel.h"
#include "host/msg.h"
#include "host/pool.h"
#include "support/host_fixture.h"

namespace {
// Global because the handler takes no argument through which a test could pass its own counter;
// the tests that read it reset it first.
int gHandlerRuns = 0;
void countingHandler() { ++gHandlerRuns; }
}  // namespace

class HostServices : public HostTest {};

TEST_F(HostServices, ZeroFillFollowsFlagBit) {
  HostPool* pool = hostPoolCreate(0x2000, 0x2000, 4);
  ASSERT_NE(pool, nullptr);
  // All four flag words contain 0x2002 and must give zeroed memory. The block is filled with 0xCD
  // before it is freed, so a reused block that was not cleared again would fail in the next round.
  for (uint32_t flags : {0x3006u, 0x2006u, 0x3002u, 0x2002u}) {
    auto* p = static_cast<unsigned char*>(zpoolalloc(pool, 4096, static_cast<int32_t>(flags)));
    ASSERT_NE(p, nullptr);
    for (int k = 0; k < 4096; ++k) ASSERT_EQ(p[k], 0) << std::hex << flags;
    std::memset(p, 0xCD, 4096);
    zpoolfree(pool, p);
  }
  auto* z = static_cast<unsigned char*>(zallocz(pool, 64));
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(z[63], 0);
  EXPECT_EQ(hostPoolDestroy(pool), 0);
}

TEST_F(HostServices, FailTheKthAllocation) {
  vorn::HostOptions o;
  // The count covers both allocators but not the pool's creation: requests 1 and 2 succeed, 3
  // fails and 4 succeeds again.
  o.failAllocAt = 3;
  start(o);
  HostPool* pool = hostPoolCreate(0, 1024, 0x1006);
  EXPECT_NE(zpoolalloc(pool, 8, kPoolPlain), nullptr);
  EXPECT_NE(zallocz(pool, 8), nullptr);
  EXPECT_EQ(zpoolalloc(pool, 8, kPoolPlain), nullptr);  // the pool returns null; it does not end the step
  EXPECT_NE(zpoolalloc(pool, 8, kPoolPlain), nullptr);
  EXPECT_EQ(zpoolalloc(pool, -1, kPoolPlain), nullptr);
}

TEST_F(HostServices, StepEndRunsTheHandlerFirst) {
  gHandlerRuns = 0;
  int32_t code = runStep([] {
    hostStepSetTermHandler(&countingHandler);
    hostStepEnd(1016, 0);
  });
  EXPECT_EQ(code, 1016);
  EXPECT_EQ(gHandlerRuns, 1);
}

TEST_F(HostServices, RcCheckEndsTheStepUnlessTolerated) {
  gHandlerRuns = 0;
  // The tolerated status: (s & 0x3FF800) == 0x1F800 and (s & 0x7FF) == 53.
  const int32_t tolerated = static_cast<int32_t>(0x8001F835u);
  // 0x8001F835 masked with 0x3FF800 gives 0x1F800, and its low 11 bits, 0x035, are 53; bit 31 lies
  // outside both masks.
  int32_t code = runStep([&] {
    hostStepSetTermHandler(&countingHandler);
    zrccheck(tolerated);
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(gHandlerRuns, 0);
  ASSERT_EQ(step()["messages"].size(), 1u);  // reported, nothing more
  code = runStep([&] {
    hostStepSetTermHandler(&countingHandler);
    zrccheck(kMsgNotHandled);
  });
  EXPECT_EQ(code, 120);
  EXPECT_EQ(gHandlerRuns, 1);
  EXPECT_EQ(step()["messages"].back()["severity"], "error");
}

TEST_F(HostServices, MessagesCarryTheirArguments) {
  hostMsgIssue(0, 10, {msgInt(1016)});
  hostMsgNoMemory(123456);
  const auto& msgs = step()["messages"];
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(msgs[0]["catalog"], 0);
  EXPECT_EQ(msgs[0]["number"], 10);
  EXPECT_EQ(msgs[0]["args"][0], 1016);
  EXPECT_NE(msgs[1]["text"].get<std::string>().find("123456"), std::string::npos);
}

TEST_F(HostServices, FloatingPointConditionWarnsOncePerCondition) {
  hostFpCondition(kFpOverflow);
  hostFpCondition(kFpOverflow);
  hostFpCondition(kFpInvalid);
  const auto& msgs = step()["messages"];
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(msgs[0]["severity"], "warning");
  EXPECT_EQ(msgs[0]["number"], 5);
  EXPECT_EQ(msgs[1]["number"], 7);
}

TEST_F(HostServices, UsedFlagIsSetByAServiceCall) {
  // Cleared first, since an earlier service call may already have set it.
  host().ctx()->used[HostTimer] = 0;
  (void)zhostcall<double()>(HostTimer, 0);
  EXPECT_EQ(host().ctx()->used[HostTimer], 1);
}
