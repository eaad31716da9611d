// Seed repair, the threading test switches, catalogue labels, integer
// truncation of slot values, TEST label widths and the once-only clean-up.
#include <cmath>
#include <limits>

#include "frame/lifecycle/setup_steps.h"
#include "frame/options/options.h"
#include "host/grammar.h"
#include "lifecycle_fixture.h"

namespace {

// Drives setup steps and whole setups inside a host step, then reads the results from the context,
// the issued messages and the macro variables. The macro variables are shared by the whole
// process, so tests that depend on them clear and refill them before each case. A variable that
// was not published reads as NaN, which equals nothing, so a comparison with it fails instead of
// passing as 0. The clean-up test also replaces a host kernel entry, to count how often the
// statement buffer is released.
double macroNumber(const std::string& name) {
  auto it = vorn::macroVariables().find(name);
  return it == vorn::macroVariables().end() ? std::nan("") : std::stod(it->second);
}

}  // namespace

// Clock 1250 s: x = 1.25, fraction 0.25, so the clock seed is
// floor(0.25e9) + 1 = 250000001 (all exact in binary).
TEST_F(LifecycleTest, SeedOutsideTheUsableRangeComesFromTheClock) {
  vorn::HostOptions o;
  o.forceClock = 1250.0;
  startIn(o);
  // Usable seeds run from 1 to 2147483646. Zero, negative values and 2147483647 itself are
  // replaced by the clock seed.
  const struct {
    int32_t given, expected;
  } cases[] = {
      {0, 250000001},          {-5, 250000001},         {2147483647, 250000001},
      {2147483646, 2147483646}, {1, 1},                 {std::numeric_limits<int32_t>::min(), 250000001},
  };
  for (const auto& c : cases) {
    int32_t seed = c.given;
    // The seed is repaired in place, and the published macro variable must show the repaired
    // value, not the given one.
    runStep([&] { zranseed(&seed, kSeedPublish); });
    EXPECT_EQ(seed, c.expected) << c.given;
    EXPECT_EQ(macroNumber("SYSRANDOM"), c.expected);
  }
  int32_t seed = -7;
  runStep([&] { zranseed(&seed, kSeedRepair); });
  EXPECT_EQ(seed, 250000001);
  seed = 0;
  runStep([&] { zranseed(&seed, kSeedPublishEnd); });
  EXPECT_EQ(seed, 0) << "mode 2 publishes without repairing";
  EXPECT_EQ(macroNumber("SYSRANEND"), 0.0);
}

TEST_F(LifecycleTest, SeedBeyondTheIntegerRangeTakesTheClockPath) {
  vorn::HostOptions o;
  o.forceClock = 1250.0;
  startIn(o);
  // 3000000000 does not fit an int32_t. Held at 2147483647, it lies one above the last usable
  // seed, so the clock seed is expected.
  ASSERT_EQ(setup("DURAFIT data=d seed=3000000000; model y = x;"), 0);
  EXPECT_EQ(ctx_.seed, 250000001);
  EXPECT_EQ(step()["macros"]["SYSRANDOM"].get<double>(), 250000001.0);
  EXPECT_EQ(step()["macros"]["SYSRANEND"].get<double>(), 250000001.0);
}

TEST_F(LifecycleTest, TruncationHoldsValuesAtTheIntegerRange) {
  EXPECT_EQ(ztruncint(3e9, 0), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(ztruncint(-3e9, 0), std::numeric_limits<int32_t>::min());
  // The second argument is the result for NaN; ordinary values ignore it.
  EXPECT_EQ(ztruncint(std::nan(""), 17), 17);
  // Truncation goes toward zero; rounding down would give -3.
  EXPECT_EQ(ztruncint(-2.9, 0), -2);
  EXPECT_EQ(ztruncint(2147483646.5, 0), 2147483646);
}

// General switch, section switch ("zlev"), result.
TEST_F(LifecycleTest, TestThreadSwitchesFollowTheirTable) {
  // Either switch being on gives 1, even if the other is 0. The result is 0 when at least one is
  // given and none is on, and -1 when both are unset or ".". Any nonzero number counts as on, so
  // "2.5" gives 1.
  const struct {
    const char* general;
    const char* section;
    int32_t expected;
  } cases[] = {
      {"0", "1", 1}, {"1", "0", 1}, {nullptr, nullptr, -1}, {nullptr, "0", 0},
      {".", nullptr, -1}, {nullptr, ".", -1}, {"0", nullptr, 0}, {"2.5", nullptr, 1},
  };
  for (const auto& c : cases) {
    auto& vars = vorn::macroVariables();
    vars.clear();
    if (c.general) vars["_TESTTHREAD"] = c.general;
    if (c.section) vars["_TESTTHREADZLEV"] = c.section;
    int32_t r = -2, general = -2;
    runStep([&] {
      r = ztestthread("zlev", 4);
      // With 0 in place of the four characters of "zlev", the result follows the general switch
      // alone: a section switch of "0" with no general one gives -1 here but 0 above.
      general = ztestthread("zlev", 0);
    });
    EXPECT_EQ(r, c.expected) << (c.general ? c.general : "-") << " " << (c.section ? c.section : "-");
    EXPECT_EQ(general, c.general && std::string(c.general) != "." ? (std::stod(c.general) != 0 ? 1 : 0) : -1);
  }
}

TEST_F(LifecycleTest, LabelMessageIsFortyBlankPaddedCharacters) {
  // The eight extra bytes keep their '#' fill unless the call writes past the label width.
  char label[kLabelMsgWidth + 8];
  std::memset(label, '#', sizeof label);
  int32_t length = -1;
  runStep([&] { zlabelmsg(256, label, &length); });  // longer than 40 characters
  EXPECT_EQ(length, kLabelMsgWidth);
  EXPECT_EQ(std::string(label, kLabelMsgWidth), std::string("Only one estimation method may be named in METHOD=.", 40));
  EXPECT_EQ(label[kLabelMsgWidth], '#') << "nothing is written past the 40 bytes";
  runStep([&] { zlabelmsg(8, label, &length); });
  // The length is that of the text before padding, 30 characters, and 10 blanks fill the rest. The
  // longer message above is cut and reports the full 40.
  EXPECT_EQ(length, 30);
  EXPECT_EQ(std::string(label, kLabelMsgWidth), "A MODEL statement is required." + std::string(10, ' '));
}

TEST_F(LifecycleTest, TenUnlabelledTestsGiveALabelWidthOfThree) {
  std::string text = "DURAFIT data=d; model y = x;";
  // The number 10 takes two digits, and the expected width is one more, 3.
  for (int i = 0; i < 10; ++i) text += " test x;";
  ASSERT_EQ(setup(text), 0);
  EXPECT_EQ(ctx_.nTestStmts, 10);
  EXPECT_EQ(ctx_.testLabelWidth, 3);
  EXPECT_EQ(std::string(ctx_.testLabel, 4), " 10 ");
  EXPECT_EQ(ctx_.testLabelLen, 3);
  ASSERT_EQ(setup("DURAFIT data=d; model y = x; test x;"), 0);
  EXPECT_EQ(ctx_.testLabelWidth, 0) << "a single TEST statement is not numbered";
  ASSERT_EQ(setup("DURAFIT data=d; model y = x; long_label: test x; test x;"), 0);
  // "long_label" has 10 characters, more than the number of the unlabelled test needs, so the
  // longest label sets the width.
  EXPECT_EQ(ctx_.testLabelWidth, 10);
}

// The parser refuses a TEST statement before any MODEL statement, so the
// walk is checked on nodes made here.
TEST_F(LifecycleTest, StatementsBeforeTheFirstModelAreReported) {
  StmtNode nodes[5]{};
  const char* names[] = {"DURAFIT ", "TEST    ", "OUTPUT  ", "MODEL   ", "MODEL   "};
  for (int i = 0; i < 5; ++i) {
    // Names are eight blank-padded characters without a terminator, hence memcpy of exactly 8.
    std::memcpy(nodes[i].name, names[i], 8);
    nodes[i].maxSlot = -1;
    nodes[i].next = i < 4 ? &nodes[i + 1] : nullptr;
  }
  std::memset(&ctx_, 0, sizeof ctx_);
  StmtCounts c{};
  runStep([&] { c = zcountstmts(&ctx_, nodes); });
  EXPECT_EQ(c.models, 2);
  // The TEST at nodes[1] is still counted although it stands before the first MODEL at nodes[3].
  EXPECT_EQ(c.tests, 1);
  EXPECT_EQ(c.lastModel, &nodes[4]);
  EXPECT_TRUE(issued(724, 6));
  EXPECT_TRUE(issued(724, 2));
  EXPECT_EQ(ctx_.returnCode, 4);
}

namespace {
int gReleases = 0;
void countRelease(StmtBuffer*) { ++gReleases; }
}  // namespace

TEST_F(LifecycleTest, CleanUpRunsOnceAfterAnAbort) {
  // The counting function has to be in place before the step runs, since the release is reached
  // through this kernel entry.
  host().setEntry(HostKernel, hostentry::kKernStmtBufRelease, reinterpret_cast<void*>(&countRelease));
  gReleases = 0;
  // Naming two methods raises message 256 and ends setup early, with the clean-up still to be
  // done.
  vorn::setStepStatements("DURAFIT data=d method=m method=lts; model y = x;");
  std::memset(&ctx_, 0, sizeof ctx_);
  const int32_t code = runStep([&] {
    zparseinit();
    ctx_.stmtBuffer = &buffer_;
    // zprocterm takes no argument, so the context is attached to the session before zprocsetup can
    // abort.
    gHostCtx->session->proc->procCtx = &ctx_;
    zprocsetup(&ctx_);
  });
  EXPECT_EQ(code, 1012);
  EXPECT_TRUE(issued(724, 256));
  EXPECT_EQ(gReleases, 1) << "zprocabort's clean-up, and none from the termination handler";
  EXPECT_EQ(ctx_.termDone, 1);
  EXPECT_EQ(ctx_.outManager, nullptr);
  EXPECT_EQ(ctx_.rowStore, nullptr);
  EXPECT_TRUE(step().contains("macros") && step()["macros"].contains("SYSRANEND"));
  // A further call with termDone already 1 must release nothing, so the count stays at 1.
  runStep([&] { zprocterm(); });
  EXPECT_EQ(gReleases, 1);
}

TEST_F(LifecycleTest, UtilitySwitchTurnsOnForValuesBeginningOn) {
  const struct {
    const char* value;
    char expected;
  } cases[] = {{"ON", 1}, {"ONWARD", 1}, {"on", 0}, {"O", 0}, {nullptr, 0}};
  // Only the first two characters count, and case matters: "ONWARD" turns the switch on, while
  // "on" and "O" do not.
  for (const auto& c : cases) {
    vorn::macroVariables().clear();
    if (c.value) vorn::macroVariables()["_DURAFUTIL"] = c.value;
    ASSERT_EQ(setup("DURAFIT data=d; model y = x;"), 0);
    EXPECT_EQ(ctx_.useStores, c.expected) << (c.value ? c.value : "(none)");
  }
}
