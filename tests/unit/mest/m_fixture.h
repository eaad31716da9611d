// A BY group for the M estimation stages: kept rows in memory or in the three
// utility stores, and a design row of an intercept and the numeric inputs.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "host/kernel.h"
#include "host/pool.h"
#include "host/stores.h"
#include "mest/m_fit.h"
#include "unit/group_fixture.h"

// One observation: the regressors (the design row is 1, x...), the response
// and the optional WEIGHT, frequency and OFFSET values.
struct MRow {
  std::vector<double> x;
  double y;
  double weight = 1, freq = 1, offset = 0;
};

class MFitTest : public GroupTest {
 public:
  MBlock m{};
  std::vector<double> numeric, location, scale;
  std::vector<int32_t> classIdx;
  bool withWeight = false, withFreq = false, withOffset = false;
  HostStore* stores[3] = {};
  std::vector<uint8_t> blockRows;
  std::vector<double> blockNum;

  void SetUp() override {
    GroupTest::SetUp();
    m = MBlock{};
    for (HostStore*& st : stores) st = nullptr;
    withWeight = withFreq = withOffset = false;
    blockSize = 0;
    iterations = 0;
    m.weightFunction = kWfBisquare;
    m.c = 4.685;
    m.scaleMethod = kScaleTukey;
    m.d = 2.5;
    m.asympH1 = 1;
    ctx.mBlock = &m;
    ctx.methodM = 1;
    ctx.singular = 1e-12;
    ctx.alpha = 0.05;
    ctx.maxIter = 1000;
    ctx.convResid = ctx.convCoef = ctx.convWeight = 1e-8;
    ctx.fitLowerBound = 1e-4;
    ctx.printOn = 1;
    std::memset(ctx.fitStatus, ' ', sizeof ctx.fitStatus);
  }

  // Lays out the kept rows (one effect slot, the response, then offset,
  // weight and frequency as present) and the column location and scale.
  void data(const std::vector<MRow>& rows) {
    const int32_t n = static_cast<int32_t>(rows.size());
    const int32_t p = static_cast<int32_t>(rows[0].x.size()) + 1;
    describe(p, false);
    md.contCount = p - 1;
    md.classCount = 0;

    int32_t slot = 2;
    ctx.offsetOn = withOffset;
    if (withOffset) ctx.offsetSlot = slot++;
    ctx.nWeightVars = withWeight;
    if (withWeight) ctx.weightSlot = slot++;
    ctx.nFreqVars = withFreq;
    if (withFreq) ctx.freqSlot = slot++;
    keepRows(n, slot);
    numeric.clear();
    for (int32_t i = 0; i < n; ++i) {
      put(i, 0, 1.0);
      put(i, 1, rows[i].y);
      if (withOffset) put(i, ctx.offsetSlot, rows[i].offset);
      if (withWeight) put(i, ctx.weightSlot, rows[i].weight);
      if (withFreq) put(i, ctx.freqSlot, rows[i].freq);
      for (double v : rows[i].x) numeric.push_back(v);
    }
    location.assign(p, 0.0);
    scale.assign(p, 1.0);
    for (int32_t j = 1; j < p; ++j) {
      double s = 0, ss = 0;
      for (const MRow& r : rows) s += r.x[j - 1];
      location[j] = s / n;
      for (const MRow& r : rows) ss += (r.x[j - 1] - location[j]) * (r.x[j - 1] - location[j]);
      scale[j] = n > 1 && ss > 0 ? std::sqrt(ss / (n - 1)) : 1.0;
    }
    ctx.colLocation = location.data();
    ctx.colScale = scale.data();
    ctx.keptNumeric = numeric.data();
    ctx.keptClass = nullptr;
  }

  // Moves the rows into the three utility stores, read back in blocks of
  // `perBlock` rows. Must run inside a step.
  void toStores(int32_t perBlock) {
    HostStoreAttr attr{};
    attr.mode = kStoreModeRecords;
    for (HostStore*& s : stores) ASSERT_EQ(hostStoreOpen(&attr, &s), 0);
    hostStoreWrite(stores[0], rowBytes.data(), static_cast<int64_t>(rowBytes.size()));
    hostStoreWrite(stores[1], numeric.data(), static_cast<int64_t>(numeric.size() * 8));
    ctx.rowStore = stores[0];
    ctx.numStore = stores[1];
    ctx.classStore = stores[2];
    ctx.rowsPerBlock = perBlock;
    ctx.rowsInMemory = 0;
    blockRows.assign(static_cast<size_t>(perBlock) * ctx.slotCount * 16, 0xAB);
    blockNum.assign(static_cast<size_t>(perBlock) * md.contCount, -1.0);
    ctx.keptRows = blockRows.data();
    ctx.keptNumeric = blockNum.data();
  }

  static void designRowOf(ProcCtx* c, const double* num, const int32_t*, double* row) {
    row[0] = 1.0;
    for (int32_t j = 1; j < c->designCtx->model->colCount; ++j) row[j] = num[j - 1];
  }

  // zmfitstages inside a step; the step's end code goes to *code.
  int32_t fit(int32_t* code = nullptr) {
    int32_t rc = 99;
    const int32_t end = runStep([&] {
      if (ctx.rowsInMemory == 0 && ctx.rowStore == nullptr) toStores(blockSize);
      ctx.fitPool = hostPoolCreate(0x2000, 0x2000, 4);
      MFit f{};
      f.designRow = designRowOf;
      rc = zmfitstages(&ctx, &f);
      iterations = f.iter;
    });
    if (code) *code = end;
    else EXPECT_EQ(end, 0);
    return rc;
  }
  int32_t blockSize = 0;
  int32_t iterations = 0;

  std::vector<int> messages() { return stepMessages(724); }
  std::string fitStatus() const { return std::string(ctx.fitStatus, 12); }
  double b(int32_t j) const { return ctx.parmEstimate[j]; }
};
