// A BY group for the LTS fit: kept rows in memory, one continuous effect per
// regressor after the intercept, every column estimable, and a real output
// manager; the LTS block and the context stay for inspection after the fit.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/fit/fit.h"
#include "frame/msg_send.h"
#include "frame/tables/label_layout.h"
#include "host/msg_attr.h"
#include "host/pool.h"
#include "host/services.h"
#include "numeric/basic.h"
#include "unit/group_fixture.h"

class LtsFitTest : public GroupTest {
 public:
  LtsBlock lts{};
  ParmLabelLayout layout{};
  std::vector<double> estimate, stdErr;
  std::vector<int32_t> map;

  void SetUp() override {
    GroupTest::SetUp();
    lts.cstep = 2;
    lts.nsubgroups = 5;
    lts.subgroupSize = 300;
    lts.nbest = 10;
    ctx.ltsBlock = &lts;
    ctx.methodLTS = 1;
    ctx.failRatio = 0.99;
    ctx.cutoff = -1;
    ctx.seed = 1;
    ctx.labelLayout = &layout;
    ctx.effectNameWidth = 14;
    ctx.printOn = 1;
  }
  void TearDown() override {
    if (lts.pool) runStep([&] { hostPoolDestroy(lts.pool); });
    GroupTest::TearDown();
  }

  // Rows of regressors (the design row is 1, x... unless noint) and responses.
  void data(const std::vector<std::vector<double>>& x, const std::vector<double>& y, bool noint = false) {
    const auto n = static_cast<int32_t>(y.size());
    const int32_t regressors = x.empty() ? 0 : static_cast<int32_t>(x[0].size());
    const int32_t cols = regressors + 1;
    ctx.noInt = noint;
    describe(cols);
    // A row: one entry per effect (its value, row 0), then the response.
    keepRows(n, cols + 1);
    for (int32_t i = 0; i < n; ++i) {
      for (int32_t e = 0; e < cols; ++e) put(i, e, e == 0 ? 1.0 : x[i][e - 1]);
      put(i, cols, y[i]);
    }
    map.assign(cols, 0);
    int32_t rank = 0;
    for (int32_t j = 0; j < cols; ++j) map[j] = noint && j == 0 ? -1 : rank++;
    ctx.parmMap = map.data();
    ctx.parmRank = rank;
    estimate.assign(cols, -99.0);
    ctx.parmEstimate = estimate.data();
    // The crossproducts pass leaves these; the labels copy them unread.
    stdErr.assign(cols, zmissing());
    ctx.parmStdErr = ctx.parmLowerCL = ctx.parmUpperCL = stdErr.data();
  }

  // zltsfit inside a step, with a fresh fit pool and output manager; the
  // step's end code goes to *code.
  int32_t fit(int32_t* code = nullptr) {
    int32_t rc = 99;
    const int32_t end = runStep([&] {
      ctx.fitPool = hostPoolCreate(0x2000, 0x2000, 4);
      void* root = nullptr;
      hostOutRootGet(&root, 0);
      MsgAttr r[] = {attrText(akClassFamily, "elv"), attrText(akClassName, "manager"),
                     attrObject(akNewObject, nullptr), attrInt(akCatalog, 724)};
      zsendv(root, omCreate, r);
      ctx.outManager = r[2].v.p;
      rc = zltsfit(&ctx);
    });
    if (code) *code = end;
    else EXPECT_EQ(end, 0);
    return rc;
  }

  std::vector<int> messages() { return stepMessages(724); }
  std::vector<double> weights() const { return std::vector<double>(lts.weights, lts.weights + ctx.nObsUsed); }
  std::string fitStatus() const { return std::string(ctx.fitStatus, 12); }
};
