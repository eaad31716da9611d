// The S block over the M fixture's kept rows (an intercept and numeric
// regressors), with the work block laid out as the crossproducts pass does.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "frame/method_blocks.h"
#include "frame/proc_ctx.h"
#include "smm/s_est.h"
#include "unit/mest/m_fixture.h"

constexpr double kBeta = 0.25004925776780557;  // Tukey, c = 2.9366

class SFitTest : public MFitTest {
 protected:
  SBlock s{};
  std::vector<double> work;
  std::vector<char> status;

  void SetUp() override {
    MFitTest::SetUp();
    s = SBlock{};
    s.chiFunction[0] = s.chiFunction[1] = s.chiFunction[2] = kChiTukey;
    s.k0 = 2.9366;
    s.refinedScale = -7.0;
    ctx.methodM = 0;
    ctx.methodS = 1;
    ctx.mBlock = nullptr;
    ctx.sBlock = &s;
    ctx.chiBeta = kBeta;
  }
  // The work block as the crossproducts pass lays it out, every column
  // estimable, the start estimates b and the start scale.
  void layout(const std::vector<double>& b, double scale) {
    const int32_t p = md.colCount, q = p + 1;
    work.assign(static_cast<size_t>(q * (q + 1) / 2 + 7 * q), 0.0);
    double* v = work.data() + q * (q + 1) / 2;
    ctx.sscp = work.data();
    ctx.sweepTol = v;
    ctx.parmEstimate = v + q;
    ctx.parmMap = reinterpret_cast<int32_t*>(v + 2 * q);
    ctx.parmStdErr = v + 3 * q;
    ctx.parmLowerCL = v + 4 * q;
    ctx.parmUpperCL = v + 5 * q;
    ctx.sweepPivotWork = v + 6 * q;
    status.assign(static_cast<size_t>(q), '1');
    status[p] = '0';
    ctx.sweepStatus = status.data();
    for (int32_t j = 0; j < p; ++j) {
      ctx.parmMap[j] = j;
      ctx.parmEstimate[j] = b[j];
    }
    ctx.parmRank = p;
    ctx.nDesignCols = p;
    ctx.scale = scale;
  }
  void refine() {
    EXPECT_EQ(runStep([&] {
                if (ctx.rowsInMemory == 0 && ctx.rowStore == nullptr) toStores(blockSize);
                ctx.fitPool = hostPoolCreate(0x2000, 0x2000, 4);
                zsrefinerows(&ctx, designRowOf);
              }),
              0);
  }
  double chiSum(double scale) const {
    double sum = 0;
    for (int32_t i = 0; i < ctx.nObsUsed; ++i) sum += zschi(&ctx, ctx.obsWorkResidual[i] / scale);
    return sum;
  }
};

