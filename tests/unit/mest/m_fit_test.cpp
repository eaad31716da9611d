// The stages of M estimation on small BY groups: the start, the iterations
// with their criteria and status, the scale methods, the collapse paths and
// the store path.
#include <gtest/gtest.h>

#include <cmath>

#include "frame/msg_send.h"
#include "mest/weight_functions.h"
#include "numeric/scale_constants.h"
#include "host/msg_attr.h"
#include "host/services.h"
#include "unit/mest/m_fixture.h"

namespace {

// y = 1 + 0.5 x1 - 0.8 x2 + small noise, with three gross outliers.
std::vector<MRow> contaminated(int32_t n = 24) {
  std::vector<MRow> rows;
  for (int32_t i = 0; i < n; ++i) {
    const double x1 = i, x2 = (i * 7) % 5 - 2.0;
    double y = 1 + 0.5 * x1 - 0.8 * x2 + 0.3 * std::sin(1.7 * i);
    if (i == 3) y += 8;
    if (i == 11) y -= 6;
    if (i == 17) y += 10;
    rows.push_back({{x1, x2}, y});
  }
  return rows;
}

// psi(r/sigma) times x, summed with the case weights: zero at an M estimate.
// Returned relative to the sum of the absolute terms.
double estimatingEquation(const MFitTest& t, const std::vector<MRow>& rows, int32_t j) {
  const double sigma = t.m.scale;
  double s = 0, a = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    const double u = t.ctx.obsResidual[i] / sigma;
    const double x = j == 0 ? 1.0 : rows[i].x[j - 1];
    const double term = rows[i].weight * rows[i].freq * zmwgt(&t.ctx, u) * u * x;
    s += term;
    a += std::fabs(term);
  }
  return s / a;
}

TEST_F(MFitTest, ConvergedFitSolvesItsEstimatingEquations) {
  const auto rows = contaminated();
  data(rows);
  EXPECT_EQ(fit(), 1);
  EXPECT_EQ(messages(), std::vector<int>{77});
  EXPECT_EQ(fitStatus(), "Converged   ");
  EXPECT_GT(iterations, 2);
  // The change criterion stops at relative coefficient changes of 1e-8.
  for (int32_t j = 0; j < 3; ++j) EXPECT_NEAR(estimatingEquation(*this, rows, j), 0.0, 1e-6) << j;
  // The outliers are rejected: slopes near the clean line's.
  EXPECT_NEAR(b(1), 0.5, 0.02);
  EXPECT_NEAR(b(2), -0.8, 0.1);
  EXPECT_EQ(ctx.scale, m.scale);
  EXPECT_EQ(ctx.scaleDF, 1.0);
  EXPECT_EQ(m.covValid, 1);
}

}  // namespace

namespace {

// Weighted least squares by Gaussian elimination with partial pivoting on
// the normal equations (design row 1, x...), for a direct IRLS to compare
// against.
std::vector<double> wls(const std::vector<MRow>& rows, const std::vector<double>& w, bool withOffset = true) {
  const size_t p = rows[0].x.size() + 1;
  std::vector<std::vector<double>> a(p, std::vector<double>(p + 1, 0.0));
  for (size_t i = 0; i < rows.size(); ++i) {
    std::vector<double> x{1.0};
    x.insert(x.end(), rows[i].x.begin(), rows[i].x.end());
    for (size_t r = 0; r < p; ++r) {
      for (size_t c = 0; c < p; ++c) a[r][c] += w[i] * x[r] * x[c];
      a[r][p] += w[i] * x[r] * (rows[i].y - (withOffset ? rows[i].offset : 0.0));
    }
  }
  for (size_t k = 0; k < p; ++k) {
    size_t best = k;
    for (size_t r = k + 1; r < p; ++r)
      if (std::fabs(a[r][k]) > std::fabs(a[best][k])) best = r;
    std::swap(a[k], a[best]);
    for (size_t r = k + 1; r < p; ++r) {
      const double f = a[r][k] / a[k][k];
      for (size_t c = k; c <= p; ++c) a[r][c] -= f * a[k][c];
    }
  }
  std::vector<double> b(p);
  for (size_t k = p; k-- > 0;) {
    double s = a[k][p];
    for (size_t c = k + 1; c < p; ++c) s -= a[k][c] * b[c];
    b[k] = s / a[k][k];
  }
  return b;
}

double residual(const MRow& r, const std::vector<double>& b) {
  double fit = b[0] + r.offset;
  for (size_t j = 0; j < r.x.size(); ++j) fit += b[j + 1] * r.x[j];
  return r.y - fit;
}

// k steps of IRLS with a fixed scale, from the least-squares start, which
// leaves the offset out.
std::vector<double> directIrls(const MFitTest& t, const std::vector<MRow>& rows, int32_t k, double sigma) {
  std::vector<double> w(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) w[i] = rows[i].weight * rows[i].freq;
  std::vector<double> b = wls(rows, w, false);
  for (int32_t it = 0; it < k; ++it) {
    for (size_t i = 0; i < rows.size(); ++i)
      w[i] = zmwgt(&t.ctx, residual(rows[i], b) / sigma) * rows[i].weight * rows[i].freq;
    b = wls(rows, w);
  }
  return b;
}

// Each iteration's sweep starts from fresh statuses: the increments are the
// full weighted least-squares steps, iteration by iteration, with the case
// weights (WEIGHT times frequency) and the offset where they exist.
TEST_F(MFitTest, IncrementsAreTheWeightedLeastSquaresSteps) {
  struct Variant {
    bool weight, freq, offset;
  } variants[] = {{false, false, false}, {true, false, false}, {false, true, false}, {true, true, true}};
  for (const Variant& v : variants) {
    auto rows = contaminated();
    for (size_t i = 0; i < rows.size(); ++i) {
      if (v.weight) rows[i].weight = 0.5 + (i % 4) * 0.25;
      if (v.freq) rows[i].freq = 1 + i % 3;
      if (v.offset) rows[i].offset = 0.1 * (i % 5);
    }
    for (int32_t k = 1; k <= 4; ++k) {
      SetUp();
      withWeight = v.weight;
      withFreq = v.freq;
      withOffset = v.offset;
      data(rows);
      m.fixedScale = 1;
      m.scaleMethod = kScaleMed;
      m.scale = 1.5;
      ctx.maxIter = k;
      fit();
      SCOPED_TRACE(testing::Message() << "weight " << v.weight << " freq " << v.freq << " offset " << v.offset
                                      << " iterations " << k);
      const auto want = directIrls(*this, rows, k, 1.5);
      for (int32_t j = 0; j < 3; ++j) EXPECT_NEAR(b(j), want[j], 1e-9 * (1 + std::fabs(want[j]))) << j;
      EXPECT_EQ(ctx.scaleDF, 0.0);
      EXPECT_EQ(m.scale, 1.5);
    }
  }
}

TEST_F(MFitTest, IterationLimitGivesItsStatus) {
  data(contaminated());
  ctx.maxIter = 1;
  EXPECT_EQ(fit(), 1);
  EXPECT_EQ(messages(), std::vector<int>{75});
  EXPECT_EQ(step()["messages"][0]["args"][0].get<int>(), 1);
  EXPECT_EQ(fitStatus(), "Iter Limit  ");
  EXPECT_EQ(ctx.returnCode, 4);
}

// The scale equations hold at the solution: the mean chi over its
// denominator equals the constant (Tukey: n - rank and the quadrature's beta;
// Huber: n and the closed form times 1 - rank/n).
TEST_F(MFitTest, ScaleMethodsConvergeToTheirFixedPoints) {
  const auto rows = contaminated();
  for (int32_t method : {kScaleTukey, kScaleHuber}) {
    SetUp();
    data(rows);
    m.scaleMethod = method;
    m.d = 2.5;
    // The scale settles linearly, more slowly than the coefficients: a tight
    // coefficient criterion lets the fixed point show to 1e-6.
    ctx.convCoef = 1e-13;
    EXPECT_EQ(fit(), 1);
    const double sigma = m.scale, d = m.d;
    double chi = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
      const double u = ctx.obsResidual[i] / sigma;
      if (method == kScaleTukey) {
        const double t = u / d, s = 1 - t * t;
        chi += std::fabs(u) < d ? 0.5 * d * d * (1 - s * s * s) : 0.5 * d * d;
      } else {
        const double a = std::min(std::fabs(u), d);
        chi += 0.5 * a * a;
      }
    }
    const double n = static_cast<double>(rows.size());
    if (method == kScaleTukey) {
      EXPECT_NEAR(ctx.chiBeta, 0.966136179974755, 1e-9);
      EXPECT_NEAR(chi / (n - 3) / ctx.chiBeta, 1.0, 1e-6);
    } else {
      EXPECT_NEAR(m.scaleConst, 0.488779991726403 * (1 - 3 / n), 1e-12);
      EXPECT_NEAR(chi / n / m.scaleConst, 1.0, 1e-6);
    }
  }
}

// An exact fit: every start scale is 0 and the fit collapses before the
// first iteration, keeping the least-squares estimates.
TEST_F(MFitTest, ExactFitCollapses) {
  std::vector<MRow> rows;
  for (int i = 0; i < 8; ++i) rows.push_back({{double(i), double(i * i % 3)}, 2.0 + 3.0 * i - double(i * i % 3)});
  for (int32_t method : {kScaleTukey, kScaleHuber}) {
    SetUp();
    data(rows);
    m.scaleMethod = method;
    EXPECT_EQ(fit(), -1);
    EXPECT_EQ(messages(), std::vector<int>{78});
    EXPECT_EQ(m.scaleCollapsed, 1);
    EXPECT_EQ(ctx.returnCode, 4);
    EXPECT_EQ(iterations, 0);
    EXPECT_EQ(fitStatus(), "            ");
    const double want[] = {2, 3, -1};
    for (int32_t j = 0; j < 3; ++j) {
      EXPECT_NEAR(b(j), want[j], 1e-12);
      EXPECT_EQ(ctx.parmStdErr[j], 0.0);
      EXPECT_EQ(ctx.parmLowerCL[j], b(j));
      EXPECT_EQ(ctx.parmUpperCL[j], b(j));
    }
    EXPECT_EQ(m.covValid, 0);
  }
}

// SCALE=LTS on a group too small for the LTS fit (n <= 2p): its own
// warning, and the fit collapses instead of dividing the residuals by zero.
TEST_F(MFitTest, FailedLtsScaleCollapses) {
  LtsBlock lts{};
  data(contaminated(6));
  ctx.ltsBlock = &lts;
  m.scaleMethod = kScaleLts;
  m.fixedScale = 1;
  EXPECT_EQ(fit(), -1);
  EXPECT_EQ(messages(), std::vector<int>{493});
  EXPECT_EQ(m.scale, 0.0);
  EXPECT_EQ(ctx.scaleDF, 0.0);
}

// As many parameters as observations: the TUKEY and HUBER scales have no
// residual degrees of freedom and collapse; with a fixed scale the fit runs
// but there is no covariance.
TEST_F(MFitTest, NoResidualDegreesOfFreedom) {
  const std::vector<MRow> rows = {{{1, 0}, 3.0}, {{2, 1}, 4.5}, {{4, 5}, 2.0}};
  for (int32_t method : {kScaleTukey, kScaleHuber}) {
    SetUp();
    data(rows);
    m.scaleMethod = method;
    EXPECT_EQ(fit(), -1);
    EXPECT_EQ(messages(), std::vector<int>{78});
  }
  SetUp();
  data(rows);
  m.fixedScale = 1;
  m.scaleMethod = kScaleMed;
  m.scale = 1.0;
  EXPECT_EQ(fit(), 1);
  const auto msgs = messages();
  EXPECT_EQ(msgs.back(), 79);
  EXPECT_EQ(m.covValid, 0);
  EXPECT_TRUE(std::isnan(ctx.parmStdErr[0]));
  EXPECT_TRUE(std::isnan(ctx.parmLowerCL[3]));
}

TEST_F(MFitTest, ZeroCaseWeightsStopTheFit) {
  auto rows = contaminated();
  for (auto& r : rows) r.weight = 0.0;
  for (bool fixed : {false, true}) {
    SetUp();
    withWeight = true;
    data(rows);
    m.fixedScale = fixed;
    m.scale = fixed ? 2.0 : 0.0;
    EXPECT_EQ(fit(), -2);
    EXPECT_EQ(messages(), std::vector<int>{fixed ? 335 : 336});
    EXPECT_EQ(ctx.parmRank, 0);
  }
}

// With a fixed scale and an exact fit every later residual and increment is
// 0: the RESID and COEF changes are 0/0, which counts as no change.
TEST_F(MFitTest, NoChangeOfZeroSizeConverges) {
  std::vector<MRow> rows;
  for (int i = 0; i < 8; ++i) rows.push_back({{double(i), double(i % 3)}, 0.0});
  for (int crit = 0; crit < 2; ++crit) {
    SetUp();
    data(rows);
    m.fixedScale = 1;
    m.scaleMethod = kScaleMed;
    m.scale = 1.0;
    m.critResid = crit == 0;
    EXPECT_EQ(fit(), 1);
    EXPECT_EQ(iterations, 2);
    EXPECT_EQ(messages(), std::vector<int>{77});
  }
}

TEST_F(MFitTest, ChangeCriteriaAndTheirSums) {
  const auto rows = contaminated();
  struct Case {
    uint8_t resid, weight;
  } cases[] = {{1, 0}, {0, 1}, {1, 1}, {0, 0}};
  int32_t iters[4];
  for (int c = 0; c < 4; ++c) {
    SetUp();
    data(rows);
    m.critResid = cases[c].resid;
    m.critWeight = cases[c].weight;
    EXPECT_EQ(fit(), 1);
    iters[c] = iterations;
    EXPECT_EQ(m.prevResidSq > 0, cases[c].resid == 1);
    EXPECT_EQ(m.prevWeightSq > 0, cases[c].weight == 1);
    if (cases[c].resid) {
      EXPECT_LT(std::sqrt(m.residChangeSq / m.prevResidSq), 1e-8);
    } else if (cases[c].weight) {
      EXPECT_LT(std::sqrt(m.weightChangeSq / m.prevWeightSq), 1e-8);
    }
  }
  EXPECT_EQ(iters[2], iters[0]);  // RESID decides when both are set
}

// The store path reads the same rows block by block: the same fit for block
// sizes that do and do not divide n.
TEST_F(MFitTest, StorePathGivesTheInMemoryFit) {
  const auto rows = contaminated(23);
  data(rows);
  EXPECT_EQ(fit(), 1);
  const std::vector<double> want(ctx.parmEstimate, ctx.parmEstimate + 3);
  const double wantScale = m.scale;
  for (int32_t block : {1, 5, 23, 40}) {
    SetUp();
    data(rows);
    ctx.rowsInMemory = 0;
    blockSize = block;
    EXPECT_EQ(fit(), 1) << block;
    for (int32_t j = 0; j < 3; ++j) EXPECT_EQ(b(j), want[j]) << block;
    EXPECT_EQ(m.scale, wantScale);
  }
}

TEST_F(MFitTest, AliasedColumnAndNoint) {
  auto rows = contaminated();
  for (auto& r : rows) r.x.push_back(2 * r.x[0]);  // x3 = 2 x1
  data(rows);
  EXPECT_EQ(fit(), 1);
  EXPECT_EQ(ctx.parmRank, 3);
  EXPECT_EQ(ctx.parmMap[3], -1);
  EXPECT_EQ(ctx.sweepStatus[3], '0');  // the final sweeps leave it unswept
  EXPECT_EQ(b(3), 0.0);
  EXPECT_EQ(ctx.parmStdErr[3], 0.0);
  EXPECT_EQ(ctx.parmLowerCL[3], 0.0);
  EXPECT_EQ(ctx.parmUpperCL[3], 0.0);

  SetUp();
  rows = contaminated();
  for (auto& r : rows) r.y -= 1.0;  // through the origin
  data(rows);
  ctx.noInt = 1;
  EXPECT_EQ(fit(), 1);
  EXPECT_EQ(ctx.parmMap[0], -1);
  EXPECT_EQ(ctx.sweepStatus[0], '*');
  EXPECT_EQ(b(0), 0.0);
  EXPECT_EQ(ctx.parmRank, 2);
  EXPECT_NEAR(b(1), 0.5, 0.02);
}

}  // namespace

namespace {

struct RefFit {
  int32_t code;
  double a, b, c;
  int32_t cov;
  double est[3], se[3];
};
const RefFit kRefFits[] = {
#include "unit/mest/data/m_fits.inc"
};

// Against statsmodels RLM with the same norm, the scale fixed at 1.5 and the
// same covariance form (data/make_m_fits.py). Both iterate to changes far
// below 1e-8, so estimates agree to about 1e-9 and standard errors, which
// also carry the psi' sums at the two solutions, to about 1e-8.
TEST_F(MFitTest, EstimatesAndCovarianceFormsMatchAnIndependentFit) {
  const auto rows = contaminated();
  for (const RefFit& r : kRefFits) {
    SetUp();
    data(rows);
    m.fixedScale = 1;
    m.scaleMethod = kScaleMed;
    m.scale = 1.5;
    m.weightFunction = r.code;
    m.a = r.a;
    m.b = r.b;
    m.c = r.c;
    m.critCoef = 1;
    ctx.convCoef = 1e-12;
    m.asympH1 = r.cov == 1;
    m.asympH2 = r.cov == 2;
    m.asympH3 = r.cov == 3;
    EXPECT_EQ(fit(), 1);
    SCOPED_TRACE(testing::Message() << zmwfamily(r.code)->keyword << " H" << r.cov);
    for (int32_t j = 0; j < 3; ++j) {
      EXPECT_NEAR(b(j), r.est[j], 1e-8 * (1 + std::fabs(r.est[j])));
      EXPECT_NEAR(ctx.parmStdErr[j], r.se[j], 1e-7 * r.se[j]);
      EXPECT_NEAR(ctx.parmLowerCL[j], b(j) - 1.959963984540054 * ctx.parmStdErr[j], 1e-14);
      EXPECT_NEAR(ctx.parmUpperCL[j], b(j) + 1.959963984540054 * ctx.parmStdErr[j], 1e-14);
    }
    EXPECT_EQ(ctx.parmStdErr[3], 0.0);
    EXPECT_EQ(ctx.parmLowerCL[3], 0.0);
    EXPECT_EQ(m.covValid, 1);
    EXPECT_GT(m.lambda, 0.0);
    ASSERT_NE(m.covB, nullptr);
    EXPECT_NEAR(m.covB[2], ctx.parmStdErr[1] * ctx.parmStdErr[1], 1e-15);
  }
}

// MEDIAN: psi' is 0 away from zero residuals, so S1 = 0 and there is no
// covariance, while the estimates stand.
TEST_F(MFitTest, MedianWeightsHaveNoCovariance) {
  data(contaminated());
  m.weightFunction = kWfMedian;
  m.fixedScale = 1;
  m.scaleMethod = kScaleMed;
  m.scale = 1.0;
  ctx.maxIter = 50;
  fit();
  EXPECT_EQ(messages().back(), 79);
  EXPECT_EQ(m.covValid, 0);
  EXPECT_TRUE(std::isnan(ctx.parmStdErr[1]));
  EXPECT_GE(ctx.returnCode, 4);
}

}  // namespace

namespace {

void* outputManager() {
  void* root = nullptr;
  EXPECT_EQ(hostOutRootGet(&root, 0), 0);
  MsgAttr r[] = {attrText(akClassFamily, "elv"), attrText(akClassName, "manager"), attrObject(akNewObject, nullptr),
                 attrInt(akCatalog, 724)};
  EXPECT_EQ(zsendv(root, omCreate, r), 0);
  return r[2].v.p;
}

const nlohmann::json* findObject(const nlohmann::json& step, const char* name) {
  for (const auto& o : step["objects"])
    if (o["name"] == name) return &o;
  return nullptr;
}

// One row per iteration after the start row; the last holds the objective
// of the final residuals and scale and the estimates on the data scale.
TEST_F(MFitTest, IterationHistoryTable) {
  auto rows = contaminated();
  for (size_t i = 0; i < rows.size(); ++i) {
    rows[i].x.push_back(3 * rows[i].x[1]);  // an aliased column gets no column
    rows[i].weight = i % 5 == 0 ? 0.0 : 1.0 + 0.1 * (i % 3);
  }
  withWeight = true;
  data(rows);
  ctx.itprintOn = 1;
  runStep([&] { ctx.outManager = outputManager(); });
  EXPECT_EQ(fit(), 1);
  const nlohmann::json* t = findObject(step(), "IterHistory");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ((*t)["template"], "vorn.Durafit.IterHistory");
  std::vector<std::string> cols;
  for (const auto& c : (*t)["columns"]) cols.push_back(c["name"]);
  EXPECT_EQ(cols, (std::vector<std::string>{"Iter", "ObjFunction", "Intercept", "x1", "x2", "Scale"}));
  const auto& r = (*t)["rows"];
  ASSERT_EQ(r.size(), static_cast<size_t>(iterations) + 1);
  EXPECT_EQ(r[0][0].get<int>(), 0);
  const auto& last = r[iterations];
  EXPECT_EQ(last[0].get<int>(), iterations);
  double q = 0;
  for (size_t i = 0; i < rows.size(); ++i) q += rows[i].weight * zmrho(&ctx, ctx.obsResidual[i] / m.scale);
  EXPECT_NEAR(last[1].get<double>(), q, 1e-12 * q);
  for (int32_t j = 0; j < 3; ++j) EXPECT_NEAR(last[2 + j].get<double>(), b(j), 1e-12 * (1 + std::fabs(b(j))));
  EXPECT_EQ(last[5].get<double>(), m.scale);
}

// After a collapse the table is left unfinished, and the host publishes
// nothing of it.
TEST_F(MFitTest, IterationHistoryOfCollapsedFitIsNotPublished) {
  std::vector<MRow> rows;
  for (int i = 0; i < 8; ++i) rows.push_back({{double(i), double(i * i % 3)}, 2.0 + 3.0 * i});
  rows[2].y += 50;  // one outlier: the fit reaches the exact line and collapses
  data(rows);
  ctx.convCoef = 0.0;  // no change test ends the fit before the scale reaches 0
  ctx.itprintOn = 1;
  runStep([&] { ctx.outManager = outputManager(); });
  EXPECT_EQ(fit(), -1);
  EXPECT_GT(iterations, 0);
  EXPECT_EQ(findObject(step(), "IterHistory"), nullptr);
}

}  // namespace

namespace {

// Every block the fit takes is checked: failing any one of them ends the
// step with 1016 (work block, status characters, per-observation vectors,
// the Tukey constant's work area, PackedCovB and the covariance work).
TEST_F(MFitTest, EveryAllocationIsChecked) {
  const auto rows = contaminated();
  for (int64_t k = 1; k <= 6; ++k) {
    SetUp();
    vorn::HostOptions o;
    o.failAllocAt = k;
    start(o);
    data(rows);
    int32_t code = 0;
    fit(&code);
    EXPECT_EQ(code, 1016) << k;
  }
}

}  // namespace

namespace {

// Like directIrls, but a column whose weighted crossproduct is 0 (a level
// whose observations all have weight 0) is left out of that step and keeps
// its estimate, as a pivot below its tolerance does.
std::vector<double> directIrlsDropping(const MFitTest& t, const std::vector<MRow>& rows, int32_t k, double sigma,
                                       int32_t* droppedSteps) {
  const size_t p = rows[0].x.size() + 1;
  std::vector<double> w(rows.size(), 1.0);
  std::vector<double> b = wls(rows, w, false);
  *droppedSteps = 0;
  for (int32_t it = 0; it < k; ++it) {
    for (size_t i = 0; i < rows.size(); ++i) w[i] = zmwgt(&t.ctx, residual(rows[i], b) / sigma);
    double diag = 0;
    for (size_t i = 0; i < rows.size(); ++i) diag += w[i] * rows[i].x.back() * rows[i].x.back();
    if (diag > 0) {
      b = wls(rows, w);
      continue;
    }
    ++*droppedSteps;
    std::vector<MRow> reduced = rows;
    for (MRow& r : reduced) {
      r.y -= b[p - 1] * r.x.back();
      r.x.pop_back();
    }
    const std::vector<double> part = wls(reduced, w);
    for (size_t j = 0; j + 1 < p; ++j) b[j] = part[j];
  }
  return b;
}

// A two-observation level (the indicator x2) at the far end of x1: the least
// squares start gives its observations residuals +-6, beyond the bisquare's
// reach, so its pivot cannot be swept; once the gross outliers lose their
// pull the line drops at x1 = 30 and one of the two comes back. Each
// iteration must start its sweep afresh for the increments to stay the
// weighted least-squares steps through the drop and the return.
TEST_F(MFitTest, LevelWhoseWeightsDropAndReturn) {
  std::vector<MRow> rows;
  for (int i = 2; i < 22; ++i) rows.push_back({{double(i), 0.0}, double(i) + 0.2 * std::sin(1.3 * i)});
  rows[18].y += 8;
  rows[19].y += 8;
  rows.push_back({{30.0, 1.0}, 30.0 + 6.0});
  rows.push_back({{30.0, 1.0}, 30.0 - 6.0});
  int32_t dropped = 0;
  for (int32_t k = 1; k <= 6; ++k) {
    SetUp();
    data(rows);
    m.fixedScale = 1;
    m.scaleMethod = kScaleMed;
    m.scale = 1.0;
    ctx.maxIter = k;
    fit();
    const auto want = directIrlsDropping(*this, rows, k, 1.0, &dropped);
    for (int32_t j = 0; j < 3; ++j) EXPECT_NEAR(b(j), want[j], 1e-9 * (1 + std::fabs(want[j]))) << k << " " << j;
  }
  EXPECT_EQ(dropped, 1);  // out in the first iteration only
}

}  // namespace

namespace {

std::vector<MRow> levelAlwaysOut() {
  std::vector<MRow> rows;
  for (int i = 2; i < 22; ++i) rows.push_back({{double(i), 0.0}, double(i) + 0.2 * std::sin(1.3 * i)});
  rows.push_back({{30.0, 1.0}, 36.0});
  rows.push_back({{30.0, 1.0}, 24.0});
  return rows;
}

// The level's observations stay beyond the bisquare's reach, so its pivot
// is singular up to the last iteration and the final sweep cannot take it
// either: only its estimate is set to 0.
TEST_F(MFitTest, SingularPivotInTheLastIterationZeroesItsEstimate) {
  data(levelAlwaysOut());
  m.fixedScale = 1;
  m.scaleMethod = kScaleMed;
  m.scale = 1.0;
  EXPECT_EQ(fit(), 1);
  EXPECT_EQ(messages(), std::vector<int>{337});
  EXPECT_EQ(fitStatus(), "Questionable");
  EXPECT_EQ(ctx.returnCode, 4);
  EXPECT_EQ(b(2), 0.0);
  EXPECT_NEAR(b(1), 1.0, 0.01);
  EXPECT_EQ(ctx.sweepStatus[0], '1');
  EXPECT_EQ(ctx.sweepStatus[1], '1');
}

// With a fixed scale the stored residuals belong to the estimates before the
// last step, so the final criterion measures that step: a loose change
// criterion that stops the loop early leaves it above its threshold.
TEST_F(MFitTest, FinalCriterionNotMet) {
  data(contaminated());
  m.fixedScale = 1;
  m.scaleMethod = kScaleMed;
  m.scale = 1.5;
  ctx.convCoef = 0.5;
  EXPECT_EQ(fit(), 1);
  EXPECT_EQ(messages(), std::vector<int>{76});
  const auto& args = step()["messages"][0]["args"];
  EXPECT_EQ(args[0].get<double>(), m.finalCrit);
  EXPECT_EQ(args[1].get<double>(), 1e-4);
  EXPECT_GE(m.finalCrit, 1e-4);
  EXPECT_EQ(fitStatus(), "Questionable");
}

// A perfect weighted fit at the end: the final criterion counts as met and
// is not written.
TEST_F(MFitTest, PerfectFitLeavesTheFinalCriterion) {
  std::vector<MRow> rows;
  for (int i = 0; i < 8; ++i) rows.push_back({{double(i), double(i % 3)}, 0.0});
  data(rows);
  m.fixedScale = 1;
  m.scaleMethod = kScaleMed;
  m.scale = 1.0;
  m.finalCrit = -7.0;
  EXPECT_EQ(fit(), 1);
  EXPECT_EQ(m.finalCrit, -7.0);
  EXPECT_EQ(fitStatus(), "Converged   ");
}

}  // namespace

namespace {

// A Tukey scale constant that cannot be computed ends the fit with -2 after
// zeconst's message.
TEST_F(MFitTest, TukeyConstantFailure) {
  data(contaminated());
  m.scaleMethod = kScaleTukey;
  m.d = std::nan("");
  EXPECT_EQ(fit(), -2);
  EXPECT_EQ(messages(), std::vector<int>{195});
}

}  // namespace
