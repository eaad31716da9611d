// The method blocks and switches that the option decoding leaves for a table
// of PROC statements; expected values are the documented defaults and the
// options given, c1 from tests/unit/lifecycle/data/make_mmtuning.py.
#include <cmath>
#include <functional>

#include "frame/options/options.h"
#include "lifecycle_fixture.h"

namespace {

// zmmtuning's quantiles converge to about 1e-10 relative; 1e-6 is the
// precision the constants are published with.
constexpr double kTuningTol = 1e-6;

// One row of the table: option text for the PROC statement and the checks on the context it
// leaves. The check is a void function because the ASSERT macros return from the function they
// stand in; a failed ASSERT there ends only that row's check, and the loop goes on to the next
// row.
struct BlockCase {
  const char* options;
  std::function<void(const ProcCtx&)> check;
};

// The options land on the PROC statement, before its semicolon, so "method=mm" gives "DURAFIT
// data=d method=mm; model y = x;". Data set d is the three-row d.csv that startIn writes.
std::string statements(const char* options) { return std::string("DURAFIT data=d ") + options + "; model y = x;"; }

const BlockCase kCases[] = {
    {"",
     [](const ProcCtx& c) {
       // Must come first and be an ASSERT, since the lines below dereference mBlock.
       ASSERT_TRUE(c.methodM && c.mBlock);
       EXPECT_FALSE(c.methodS || c.methodMM || c.methodLTS);
       EXPECT_EQ(c.mBlock->weightFunction, kWfBisquare);
       EXPECT_EQ(c.mBlock->c, 4.685);
       EXPECT_EQ(c.mBlock->a, -1.0);
       EXPECT_EQ(c.mBlock->scaleMethod, kScaleMed);
       EXPECT_EQ(c.mBlock->fixedScale, 0);
       EXPECT_EQ(c.mBlock->asympH1, 1);
       // The name is blank-padded to 14 characters and compared by length, so the trailing blanks
       // count: 12 characters and two blanks here, 13 and one for MM.
       EXPECT_EQ(std::string(c.mBlock->methodName, 14), "M Estimation  ");
       EXPECT_EQ(c.maxIter, 1000);
       EXPECT_EQ(c.convWeight, 1e-8);
       EXPECT_EQ(c.convCoef, 1e-8);
       EXPECT_EQ(c.convResid, 1e-8);
       EXPECT_EQ(c.plotFit, 1);
       EXPECT_EQ(c.plotLimits, 1);
       EXPECT_EQ(c.rdInset, 1);
       EXPECT_EQ(c.useStores, 0);
     }},
    {"method=m(wf=hampel(a=1 b=-1 c=-1))",
     [](const ProcCtx& c) {
       EXPECT_EQ(c.mBlock->weightFunction, kWfHampel);
       // An explicit -1 stands for the default: b and c come out as 4 and 8, while the given a=1
       // is kept.
       EXPECT_EQ(c.mBlock->a, 1.0);
       EXPECT_EQ(c.mBlock->b, 4.0);
       EXPECT_EQ(c.mBlock->c, 8.0);
     }},
    {"method=m(scale=2.5 asympcov=h2 convergence=resid maxiter=50)",
     [](const ProcCtx& c) {
       // A numeric scale is written to both the block and the context and sets fixedScale;
       // scaleMethod keeps its default.
       EXPECT_EQ(c.mBlock->scale, 2.5);
       EXPECT_EQ(c.scale, 2.5);
       EXPECT_EQ(c.mBlock->fixedScale, 1);
       EXPECT_EQ(c.mBlock->scaleMethod, kScaleMed);
       EXPECT_EQ(c.mBlock->asympH1, 0);
       EXPECT_EQ(c.mBlock->asympH2, 1);
       EXPECT_EQ(c.mBlock->critResid, 1);
       // The M method's maxiter is held in the context, whereas the S method keeps its limit in
       // its own block.
       EXPECT_EQ(c.maxIter, 50);
     }},
    {"method=m(scale=tukey(d=3) wf=huber)",
     [](const ProcCtx& c) {
       EXPECT_EQ(c.mBlock->scaleMethod, kScaleTukey);
       EXPECT_EQ(c.mBlock->d, 3.0);
       EXPECT_EQ(c.mBlock->c, 1.345);
     }},
    {"method=m(scale=lar)",
     [](const ProcCtx& c) {
       EXPECT_EQ(c.mBlock->scaleMethod, kScaleLar);
       // LAR sets fixedScale too, although no number was given.
       EXPECT_EQ(c.mBlock->fixedScale, 1);
       EXPECT_EQ(c.mBlock->d, 0.0);
     }},
    {"method=mm",
     [](const ProcCtx& c) {
       // Without initest the MM method starts from LTS, so there is an LTS block and no S block;
       // initest=s below turns this round.
       ASSERT_TRUE(c.methodMM && c.mmBlock && c.ltsBlock);
       EXPECT_EQ(c.sBlock, nullptr);
       EXPECT_EQ(c.mBlock, nullptr);
       EXPECT_EQ(c.mmBlock->chiFunction[2], kChiTukey);
       EXPECT_EQ(c.mmBlock->c0, 2.9366);
       EXPECT_EQ(c.mmBlock->eff, 0.85);
       // The default is exactly 3.44, not the 3.4398465 that zmmtuning computes for the same
       // efficiency of 0.85.
       EXPECT_EQ(c.mmBlock->c1, 3.44);
       EXPECT_EQ(c.mmBlock->asympH4, 1);
       EXPECT_EQ(c.mmBlock->biasLevel, 0.99);
       EXPECT_EQ(c.mmBlock->ltsCstep, 2);
       EXPECT_EQ(c.mmBlock->ltsNsubgroups, 5);
       EXPECT_EQ(c.mmBlock->ltsSubgroupSize, 300);
       EXPECT_EQ(c.mmBlock->ltsNbest, 10);
       EXPECT_EQ(std::string(c.mmBlock->methodName, 14), "MM Estimation ");
     }},
    {"method=mm(chif=yohai eff=0.95)",
     [](const ProcCtx& c) {
       EXPECT_EQ(c.mmBlock->chiFunction[0], kChiYohai);
       EXPECT_EQ(c.mmBlock->c0, 0.7405);
       EXPECT_EQ(c.mmBlock->eff, 0.95);
       EXPECT_NEAR(c.mmBlock->c1, 1.0599685622433311, kTuningTol);
     }},
    {"method=mm(eff=0)",
     [](const ProcCtx& c) {
       EXPECT_EQ(c.mmBlock->eff, 0.0);
       // The rejected efficiency stays in eff, but c1 is the computed constant for 0.85, which
       // differs from the preset 3.44 by about 1.5e-4, far more than kTuningTol.
       EXPECT_NEAR(c.mmBlock->c1, 3.4398465405268897, kTuningTol);
       EXPECT_EQ(c.returnCode, 4);
     }},
    {"method=mm(initest=s k0=1.5 inith=5)",
     [](const ProcCtx& c) {
       ASSERT_TRUE(c.sBlock);
       EXPECT_EQ(c.ltsBlock, nullptr);
       EXPECT_EQ(c.sBlock->k0, 1.5);
       // k0 of the S start also becomes c0 of the MM step, so the two must agree.
       EXPECT_EQ(c.mmBlock->c0, 1.5);
       EXPECT_EQ(c.sBlock->k0Tuning, 1);
       EXPECT_EQ(c.ltsH, 0);
     }},
    {"method=lts(nbest=20 exact h=7 cstep=3 iadjust=none)",
     [](const ProcCtx& c) {
       ASSERT_TRUE(c.methodLTS && c.ltsBlock);
       // nbest=20 is not taken: the block holds 10 and returnCode becomes 4.
       EXPECT_EQ(c.ltsBlock->nbest, 10);
       EXPECT_EQ(c.returnCode, 4);
       EXPECT_EQ(c.ltsBlock->exact, 1);
       EXPECT_EQ(c.ltsBlock->scaleCollapsed, 1);
       EXPECT_EQ(c.ltsH, 7);
       EXPECT_EQ(c.ltsBlock->cstep, 3);
       EXPECT_EQ(c.ltsBlock->nsubgroups, 5);
       EXPECT_EQ(c.ltsBlock->subgroupSize, 300);
       EXPECT_EQ(c.ltsBlock->iadjustNone, 1);
       EXPECT_EQ(c.ltsBlock->iadjustAll, 0);
     }},
    {"method=s(eff=0.8)",
     [](const ProcCtx& c) {
       ASSERT_TRUE(c.methodS && c.sBlock);
       EXPECT_EQ(c.sBlock->eff, 0.8);
       EXPECT_EQ(c.sBlock->k0Tuning, 0);
       EXPECT_EQ(c.sBlock->asympH4, 1);
       // Giving eff leaves k0 at its Tukey default at this stage; only an explicit k0 sets
       // k0Tuning.
       EXPECT_EQ(c.sBlock->k0, 2.9366);
       // An nrep of -1 goes with nrepRule 1, meaning no count was given; nrep=30 in the next case
       // clears the rule.
       EXPECT_EQ(c.sBlock->nrep, -1);
       EXPECT_EQ(c.sBlock->nrepRule, 1);
       EXPECT_EQ(c.sBlock->maxIter, 1000);
       EXPECT_EQ(c.sBlock->tolerance, 0.001);
       EXPECT_EQ(c.sBlock->refine, 1);
     }},
    {"method=s(nrep=30 chif=yohai norefine)",
     [](const ProcCtx& c) {
       EXPECT_EQ(c.sBlock->nrep, 30);
       EXPECT_EQ(c.sBlock->nrepRule, 0);
       EXPECT_EQ(c.sBlock->k0, 0.7405);
       EXPECT_EQ(c.sBlock->refine, 0);
     }},
    {"plots(only)=rdplot",
     [](const ProcCtx& c) {
       EXPECT_EQ(c.plotRD, 1);
       // ONLY drops the fit plot that is otherwise on by default, as the next case shows.
       EXPECT_EQ(c.plotFit, 0);
       EXPECT_EQ(c.plotNeedsRD, 1);
     }},
    {"plots=rdplot",
     [](const ProcCtx& c) {
       EXPECT_EQ(c.plotRD, 1);
       EXPECT_EQ(c.plotFit, 1);
     }},
    {"plots=(ddplot(label=outlier noinset) fitplot(nolimits))",
     [](const ProcCtx& c) {
       EXPECT_EQ(c.plotDD, 1);
       EXPECT_EQ(c.ddLabel[1], 1);
       EXPECT_EQ(c.ddInset, 0);
       // NOINSET inside ddplot's parentheses acts on that plot alone.
       EXPECT_EQ(c.rdInset, 1);
       EXPECT_EQ(c.plotLimits, 0);
     }},
    {"plots=all",
     [](const ProcCtx& c) {
       EXPECT_TRUE(c.plotDD && c.plotRD && c.plotHist && c.plotQQ && c.plotFit);
     }},
    {"seed=2147483646", [](const ProcCtx& c) { EXPECT_EQ(c.seed, 2147483646); }},
    {"useutility$", [](const ProcCtx& c) { EXPECT_EQ(c.useStores, 1); }},
};

}  // namespace

TEST_F(LifecycleTest, MethodBlocksHoldDefaultsAndOptions) {
  for (const BlockCase& bc : kCases) {
    SCOPED_TRACE(bc.options);
    // A new host for each row, so that no option or return code carries over from the row before.
    startIn(vorn::HostOptions{});
    ASSERT_EQ(setup(statements(bc.options)), 0);
    bc.check(ctx_);
  }
}

TEST_F(LifecycleTest, TuningConstantOfEachChiFunction) {
  ASSERT_EQ(setup(statements("method=mm")), 0);
  const struct {
    int32_t chi;
    double eff, expected;
  } cases[] = {
      {kChiTukey, 0.85, 3.4398465405268897}, {kChiYohai, 0.85, 0.86794022461984278},
      {kChiTukey, 0.5, 2.090300990647635},   {kChiYohai, 0.5, 0.57478870914589812},
      {3, 0.85, 0.0},
  };
  for (const auto& tc : cases) {
    // zmmtuning takes the chi function from this slot, so one set-up serves all the cases; code 3,
    // neither Tukey nor Yohai, gives 0.
    ctx_.mmBlock->chiFunction[2] = tc.chi;
    double got = 0;
    runStep([&] { got = zmmtuning(&ctx_, tc.eff); });
    EXPECT_NEAR(got, tc.expected, kTuningTol) << tc.chi << " " << tc.eff;
  }
  // Checked before the call with 1.0, so the message found at the end can come only from that
  // call.
  EXPECT_FALSE(issued(724, 211));
  ctx_.mmBlock->chiFunction[2] = kChiTukey;
  double out = 0;
  runStep([&] { out = zmmtuning(&ctx_, 1.0); });
  // An efficiency of 1.0 is answered with message 724/211 and the Tukey constant for 0.85.
  EXPECT_NEAR(out, 3.4398465405268897, kTuningTol);
  EXPECT_TRUE(issued(724, 211));
}
