// Failures of the threaded model data setup: a host abort or exhausted
// memory inside a running worker reports 174/66 once and then the mapped
// message, and the work is redone serially; a failure while the pool or the
// collection is set up falls back to the serial pass without a message. In
// every case the setup ends with what the serial setup gives, and no thread
// is left behind.
#include <set>

#include "unit/levelize/threaded_fixture.h"

namespace {

using levelize_test::ThreadedSetupTest;

const char* kModel = "class g h k; model y = x g h k g*h k(g);";
constexpr int kRows = 300;

class ThreadedFailureTest : public ThreadedSetupTest {
 protected:
  std::vector<std::string> serial() {
    options({});
    threaded(false);
    return run(kRows, kModel);
  }
  std::vector<std::string> threadedWith(vorn::HostOptions o, std::vector<Evidence>* ev = nullptr) {
    o.cpucount = 2;
    o.memKilobytes = 1;
    options(o);
    threaded(true);
    return run(kRows, kModel, ev);
  }
  // Catalogue-174 messages of the step, in order.
  std::vector<int> messages() { return stepMessages(174); }
};

// Abort code c on a worker gives 174/(43 + c) for c = 0 ... 8.
TEST_F(ThreadedFailureTest, HostAbortInAWorkerIsReportedAndRedoneSerially) {
  const std::vector<std::string> want = serial();
  std::vector<Evidence> clean;
  threadedWith({}, &clean);
  ASSERT_EQ(clean.size(), 2u);
  struct Case {
    const char* pass;
    int32_t at;  // the recovery call that aborts
  } cases[] = {{"levelization", 1}, {"collection", clean[0].handOvers[0] + 1}};
  for (const Case& c : cases) {
    vorn::HostOptions o;
    o.injectWorkerAbort = 5;
    o.injectWorkerAbortAt = c.at;
    std::vector<Evidence> ev;
    EXPECT_EQ(threadedWith(o, &ev), want) << c.pass;
    EXPECT_EQ(messages(), (std::vector<int>{66, 48})) << c.pass;
    EXPECT_GE(m_->severity, 1012) << c.pass;
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].status, 48) << c.pass;
    // The failed levelization leaves the group serial; a failed collection
    // comes after a threaded levelization.
    EXPECT_EQ(ev[0].threadsWord, c.at == 1 ? 0 : 1) << c.pass;
    EXPECT_EQ(ev[1].status, 0) << c.pass;  // the next group runs threaded again
  }
}

// Every kernel-pool allocation of the threaded setup failing in turn: in the
// set-up (serial, no message) or in a worker (174/66, 174/56, serial redo).
TEST_F(ThreadedFailureTest, EachKernelPoolAllocationFailingInTurn) {
  const std::vector<std::string> want = serial();
  std::set<std::vector<int>> seen;
  // Every fifth k first; which allocations land on a worker depends on the
  // scheduling, so on a loaded machine, where that sample may miss them all,
  // the k between are swept too.
  for (int32_t from = 1; from <= 5 && !seen.count({66, 56}); ++from) {
    for (int32_t k = from; k <= 700; k += 5) {
      vorn::HostOptions o;
      o.failKernelPoolAllocAt = k;
      EXPECT_EQ(threadedWith(o), want) << "allocation " << k;
      const std::vector<int> msgs = messages();
      seen.insert(msgs);
      EXPECT_TRUE(msgs.empty() || msgs == (std::vector<int>{66, 56}) || msgs == (std::vector<int>{56}))
          << "allocation " << k << ": " << ::testing::PrintToString(msgs);
    }
  }
  EXPECT_TRUE(seen.count({}));
  EXPECT_TRUE(seen.count({66, 56})) << "some allocation failed inside a worker";
}

TEST_F(ThreadedFailureTest, SetUpFailuresFallBackToTheSerialPass) {
  const std::vector<std::string> want = serial();
  std::vector<vorn::HostOptions> hooks;
  for (const char* pool : {"Levelize pool", "Levelize nodes", "Levelize keys", "Format pool"}) {
    vorn::HostOptions o;
    o.failKernelPoolCreate = pool;
    hooks.push_back(o);
  }
  for (const char* ext : {"qveavl", "qveaa", "qvefmt"}) {
    vorn::HostOptions o;
    o.failExtensionLoad = ext;
    hooks.push_back(o);
  }
  for (int32_t k = 1; k <= 9; ++k) {  // 4 levelization threads, then 4 collection threads
    vorn::HostOptions o;
    o.failThreadCreateAt = k;
    hooks.push_back(o);
  }
  for (int32_t k = 1; k <= 33; k += 2) {
    vorn::HostOptions o;
    o.failEventCreateAt = k;
    hooks.push_back(o);
  }
  for (size_t i = 0; i < hooks.size(); ++i) {
    EXPECT_EQ(threadedWith(hooks[i]), want) << "hook " << i;
    EXPECT_EQ(messages(), std::vector<int>{}) << "hook " << i;
  }
}

}  // namespace
