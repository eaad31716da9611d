// A BY group for the MCD run: an intercept and one continuous effect per
// regressor, the kept rows in memory, column scales of 1 unless given.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/method_blocks.h"
#include "host/pool.h"
#include "unit/group_fixture.h"

// Runs zmcd on a small BY group built by hand. SetUp fills the block and the context, data() then
// lays out the rows and points the context at vectors the fixture owns, and mcd() makes the call
// inside a step. The distance accessors read what the run left in the block, so they need an mcd()
// call first.
int32_t zmcd(ProcCtx* ctx);

// The stack-loss regressors: airflow, watertemp, acidconc.
inline const std::vector<std::vector<double>> kStacklossX = {
    {80, 27, 89}, {80, 27, 88}, {75, 25, 90}, {62, 24, 87}, {62, 22, 87}, {62, 23, 87}, {62, 24, 93},
    {62, 24, 93}, {58, 23, 87}, {58, 18, 80}, {58, 18, 89}, {58, 17, 88}, {58, 18, 82}, {58, 19, 93},
    {50, 18, 89}, {50, 18, 86}, {50, 19, 72}, {50, 19, 79}, {50, 20, 80}, {56, 20, 82}, {70, 20, 91}};

// Indexes in keep are zero-based and set the output order: {2, 0} turns {80, 27, 89} into {89,
// 80}.
inline std::vector<std::vector<double>> columns(const std::vector<std::vector<double>>& x, std::vector<int> keep) {
  std::vector<std::vector<double>> out;
  for (const auto& r : x) {
    std::vector<double> row;
    for (int k : keep) row.push_back(r[k]);
    out.push_back(row);
  }
  return out;
}

class McdContext : public GroupTest {
 public:
  McdBlock b{};
  // The context holds raw pointers into these vectors, so resizing one after data() can leave it
  // with a dangling pointer.
  std::vector<double> scale, location, depRows;
  std::vector<int32_t> map;

  void SetUp() override {
    GroupTest::SetUp();
    b = McdBlock{};
    b.cutoffValue = b.cutoffAlpha = -1.0;
    b.mcdCutoff = 0.975;
    b.projTol = 1e-9;
    b.projCutoff = 10.82757;
    b.singular = 1e-12;
    ctx.mcdBlock = &b;
    ctx.singular = 1e-12;
    ctx.methodM = 1;
    ctx.leverageOn = 1;
    ctx.seed = 12345;
  }

  // Rows of regressor values; the response is the row number.
  void data(const std::vector<std::vector<double>>& x) {
    const int32_t n = static_cast<int32_t>(x.size());
    // The width comes from the first row, so later rows must be at least as long. An empty x gives
    // p = 0 and leaves the intercept alone, m = 1.
    const int32_t p = x.empty() ? 0 : static_cast<int32_t>(x[0].size());
    const int32_t m = p + 1;
    describe(m);
    keepRows(n, m + 1);
    for (int32_t i = 0; i < n; ++i) {
      put(i, 0, 1.0);
      for (int32_t j = 0; j < p; ++j) put(i, j + 1, x[i][j]);
      put(i, m, i + 1.0);
    }
    scale.assign(m, 1.0);
    location.assign(m, 0.0);
    // Room for a packed triangle of order m: three regressors make m = 4 and 10 elements.
    depRows.assign(static_cast<size_t>(m) * (m + 1) / 2, 0.0);
    map.resize(m);
    for (int32_t j = 0; j < m; ++j) map[j] = j;
    ctx.colScale = scale.data();
    ctx.colLocation = location.data();
    ctx.depRows = depRows.data();
    ctx.parmMap = map.data();
  }

  // zmcd inside a step; the step's end code goes to *code.
  int32_t mcd(int32_t* code = nullptr) {
    // Stays 99 if the step ends before zmcd returns, so a caller can tell that from a real return
    // code.
    int32_t rc = 99;
    const int32_t end = runStep([&] {
      if (!ctx.fitPool) ctx.fitPool = hostPoolCreate(0x2000, 0x2000, 4);
      rc = zmcd(&ctx);
    });
    if (code) *code = end;
    else EXPECT_EQ(end, 0);
    return rc;
  }

  std::vector<int> messages() { return stepMessages(724); }
  bool has(int number) {
    for (int n : messages())
      if (n == number) return true;
    return false;
  }
  // The distances lie in three consecutive runs of b.n values: with b.n = 21, robust(0) is element
  // 21 and weight(0) element 42.
  double classical(int i) const { return b.mcdDistances[i]; }
  double robust(int i) const { return b.mcdDistances[b.n + i]; }
  double weight(int i) const { return b.mcdDistances[2 * b.n + i]; }
};
