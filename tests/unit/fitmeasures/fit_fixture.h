// A BY group for the fit statistics: kept rows in memory (effect entries of
// an intercept and one continuous column per regressor, the response, then
// WEIGHT when present), the M block and an output manager, so that the
// routines run through the real design rows and publish their tables.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "frame/msg_send.h"
#include "frame/tables/label_layout.h"
#include "host/msg_attr.h"
#include "host/pool.h"
#include "host/services.h"
#include "host/strings.h"
#include "unit/group_fixture.h"

struct FitRow {
  std::vector<double> x;
  double y;
  double weight = 1;
};

class FitGroupTest : public GroupTest {
 public:
  MBlock m{};
  TestBlock tb{};
  ParmLabelLayout layout{};
  std::vector<double> residuals, workResiduals, weights, outliers, location, scale;
  bool withWeight = false;

  void SetUp() override {
    GroupTest::SetUp();
    m = MBlock{};
    tb = TestBlock{};
    layout = ParmLabelLayout{};
    withWeight = false;
    m.weightFunction = kWfBisquare;
    m.c = 4.685;
    m.scaleMethod = kScaleMed;
    m.asympH1 = 1;
    ctx.mBlock = &m;
    ctx.testBlock = &tb;
    ctx.methodM = 1;
    ctx.labelLayout = &layout;
    ctx.singular = 1e-12;
    ctx.alpha = 0.05;
    ctx.maxIter = 1000;
    ctx.convResid = ctx.convCoef = ctx.convWeight = 1e-8;
    ctx.fitLowerBound = 1e-4;
    ctx.printOn = 1;
    ctx.goodFitOn = 1;
  }

  void data(const std::vector<FitRow>& rows) {
    const int32_t n = static_cast<int32_t>(rows.size());
    const int32_t p = static_cast<int32_t>(rows[0].x.size()) + 1;
    describe(p);
    ctx.effectNameWidth = 9;
    ctx.nWeightVars = withWeight;
    ctx.weightSlot = p + 1;
    keepRows(n, p + 1 + (withWeight ? 1 : 0));
    for (int32_t i = 0; i < n; ++i) {
      put(i, 0, 1.0);
      for (int32_t j = 1; j < p; ++j) put(i, j, rows[i].x[j - 1]);
      put(i, p, rows[i].y);
      if (withWeight) put(i, ctx.weightSlot, rows[i].weight);
    }
    // Midranges and half-ranges of the columns, as the observation pass
    // leaves them for fits on standardised columns.
    location.assign(p, 0.0);
    scale.assign(p, 1.0);
    for (int32_t j = 1; j < p; ++j) {
      double lo = rows[0].x[j - 1], hi = lo;
      for (int32_t i = 0; i < n; ++i) lo = std::min(lo, rows[i].x[j - 1]), hi = std::max(hi, rows[i].x[j - 1]);
      if (hi > lo) location[j] = (lo + hi) / 2, scale[j] = (hi - lo) / 2;
    }
    ctx.colLocation = location.data();
    ctx.colScale = scale.data();
    residuals.assign(n, 0.0);
    workResiduals.assign(n, 0.0);
    weights.assign(n, 0.0);
    ctx.obsResidual = residuals.data();
    ctx.obsWorkResidual = workResiduals.data();
    ctx.obsWorkWeight = weights.data();
  }

  // Runs body inside a step with a fresh per-fit pool and an output
  // manager; returns the step's end code.
  template <class Fn>
  int32_t inStep(Fn body) {
    return runStep([&] {
      ctx.fitPool = hostPoolCreate(0x2000, 0x2000, 4);
      void* root = nullptr;
      ASSERT_EQ(hostOutRootGet(&root, 0), 0);
      MsgAttr r[] = {attrText(akClassFamily, "elv"), attrText(akClassName, "manager"),
                     attrObject(akNewObject, nullptr), attrInt(akCatalog, 724)};
      ASSERT_EQ(zsendv(root, omCreate, r), 0);
      ctx.outManager = r[2].v.p;
      body();
    });
  }

  const nlohmann::json* object(const char* name) {
    for (const auto& o : step()["objects"])
      if (o["name"] == name) return &o;
    return nullptr;
  }
  std::vector<int> messages() { return stepMessages(724); }
};
