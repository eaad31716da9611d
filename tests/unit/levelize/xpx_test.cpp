// The crossproducts service on a weighted fixture with CLASS and continuous
// columns and two aliased columns (x3 = x1 + x2, and g's second level column
// = Intercept - g's first), each kind against a dense reference computed here:
// X'WX from the module's design rows and the data's weights and responses, and
// the swept quantities from a Gauss-Jordan solve on the non-aliased columns.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "data/xprod/xpx.h"
#include "unit/model_desc/model_fixture.h"

namespace {

using modeldesc_test::ModelTest;

// Sums of at most 8 products of values below 300: agreement to 1e-9 relative
// leaves room for the different summation orders of the two methods.
constexpr double kRel = 1e-9;

inline int64_t at(int32_t i, int32_t j) {
  return i >= j ? static_cast<int64_t>(i) * (i + 1) / 2 + j : static_cast<int64_t>(j) * (j + 1) / 2 + i;
}

const char* kCsv =
    "y,x1,x2,x3,g,w\n"
    "3.1,1,2,3,a,1\n"
    "2.9,2,1,3,b,2\n"
    "6.2,3,4,7,a,0.5\n"
    "5.8,4,3,7,b,1.5\n"
    "9.9,5,6,11,a,1\n"
    "9.1,6,5,11,a,3\n"
    "13.2,7,8,15,b,2\n"
    "15.1,8,9,17,b,1\n";
const double kW[] = {1, 2, 0.5, 1.5, 1, 3, 2, 1};
const double kY[] = {3.1, 2.9, 6.2, 5.8, 9.9, 9.1, 13.2, 15.1};

class XpxTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    writeFile("t.csv", kCsv);
    ASSERT_EQ(describe("class g; model y = x1 x2 x3 g;"), 0);
    ASSERT_EQ(descResult_, 0);
    context();
    wvar_ = VarRec{};
    wvar_.info = ds_->info(ds_->find("w"));
    c_.weights = &wvar_;
    c_.weightCount = 1;
    ASSERT_EQ(setup(), 0);
    ASSERT_EQ(levResult_, 0);
    X_.clear();
    for (const Row& r : rows()) X_.push_back(r.x);
    p_ = m_->colCount;
    ASSERT_EQ(p_, 6);  // Intercept x1 x2 x3 g_a g_b
    ASSERT_EQ(X_.size(), 8u);
  }

  // The dense reference of kind 0 with the weights of `w`.
  std::vector<double> rawReference(const double* w) const {
    const int32_t q = p_ + 1;
    std::vector<double> a(static_cast<size_t>(q) * (q + 1) / 2, 0.0);
    for (size_t r = 0; r < X_.size(); ++r) {
      std::vector<double> x = X_[r];
      x.push_back(kY[r]);
      for (int32_t i = 0; i < q; ++i)
        for (int32_t j = 0; j <= i; ++j) a[at(i, j)] += w[r] * x[i] * x[j];
    }
    return a;
  }

  // Inverse of the (S, S) block of kind 0 and the coefficients of y on S, by
  // Gauss-Jordan elimination on the dense block.
  void solveOnKept(const std::vector<double>& a, std::vector<std::vector<double>>& inv, std::vector<double>& beta,
                   double& rss) const {
    const int n = static_cast<int>(kept_.size());
    std::vector<std::vector<double>> g(n, std::vector<double>(2 * n + 1, 0.0));
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) g[i][j] = a[at(kept_[i], kept_[j])];
      g[i][n + i] = 1.0;
      g[i][2 * n] = a[at(p_, kept_[i])];
    }
    for (int k = 0; k < n; ++k) {
      int piv = k;
      for (int i = k + 1; i < n; ++i)
        if (std::fabs(g[i][k]) > std::fabs(g[piv][k])) piv = i;
      std::swap(g[k], g[piv]);
      const double d = g[k][k];
      for (double& v : g[k]) v /= d;
      for (int i = 0; i < n; ++i) {
        if (i == k) continue;
        const double f = g[i][k];
        for (int j = 0; j <= 2 * n; ++j) g[i][j] -= f * g[k][j];
      }
    }
    inv.assign(n, std::vector<double>(n));
    beta.assign(n, 0.0);
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) inv[i][j] = g[i][n + j];
      beta[i] = g[i][2 * n];
    }
    rss = a[at(p_, p_)];
    for (int i = 0; i < n; ++i) rss -= beta[i] * a[at(p_, kept_[i])];
  }

  void* kind(int32_t k, int32_t index = 0, void* arg = nullptr, const char* letters = nullptr) {
    void* out = nullptr;
    EXPECT_EQ(runStep([&] { out = zxpxcache(&c_, k, index, arg, letters); }), 0);
    return out;
  }
  int nodes(int32_t k) const {
    int n = 0;
    for (const XpxCache* x = c_.xpx.cache; x != nullptr; x = x->next) n += x->kind == k;
    return n;
  }
  static void near(double got, double want, const char* what) {
    EXPECT_NEAR(got, want, kRel * (1.0 + std::fabs(want))) << what;
  }

  VarRec wvar_{};
  std::vector<std::vector<double>> X_;
  int32_t p_ = 0;
  const std::vector<int32_t> kept_ = {0, 1, 2, 4};  // x3 (3) and g_b (5) are aliased
};

TEST_F(XpxTest, RawCrossproductsEqualTheWeightedDenseSum) {
  c_.xpx.weightThreshold = 0.5;  // the third observation's weight counts as 0
  auto* a = static_cast<double*>(kind(kXpxRaw));
  ASSERT_NE(a, nullptr);
  double w[8];
  for (int r = 0; r < 8; ++r) w[r] = kW[r] <= 0.5 ? 0.0 : kW[r];
  const std::vector<double> ref = rawReference(w);
  for (size_t k = 0; k < ref.size(); ++k) near(a[k], ref[k], "kind 0");
  EXPECT_EQ(c_.xpx.rowsUsed, 8);  // the weight-0 row still counts for the sparse routine
  EXPECT_EQ(kind(kXpxRaw), a);     // cached
}

TEST_F(XpxTest, SweptMatrixResponseRowsAndAliasingMatchTheSolve) {
  const std::vector<double> raw = rawReference(kW);
  std::vector<std::vector<double>> inv;
  std::vector<double> beta;
  double rss = 0;
  solveOnKept(raw, inv, beta, rss);

  auto* resp = static_cast<double*>(kind(kXpxSweptResp));  // kind 2 first: kind 1 is made for it
  ASSERT_NE(resp, nullptr);
  auto* s = static_cast<double*>(kind(kXpxSwept));
  EXPECT_EQ(nodes(kXpxSwept), 1);
  for (size_t i = 0; i < kept_.size(); ++i) {
    for (size_t j = 0; j <= i; ++j) near(s[at(kept_[i], kept_[j])], inv[i][j], "inverse block");
    near(resp[kept_[i]], beta[i], "coefficient");
    near(s[at(p_, kept_[i])], beta[i], "response row");
  }
  for (int32_t dead : {3, 5}) {
    EXPECT_EQ(resp[dead], 0.0);
    for (int32_t j = 0; j <= p_; ++j) EXPECT_EQ(s[at(dead, j)], 0.0) << dead << "," << j;
  }
  near(s[at(p_, p_)], rss, "residual SS");

  auto* r = static_cast<XpxAliasing*>(kind(kXpxAliasing));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(std::vector<int32_t>(r->flags, r->flags + p_), (std::vector<int32_t>{1, 1, 1, 0, 1, 0}));
  auto R = [&](int i, int j) { return r->matrix[i * p_ + j]; };
  EXPECT_EQ(R(0, 0), 1.0);
  near(R(3, 1), 1.0, "x3 on x1");
  near(R(3, 2), 1.0, "x3 on x2");
  EXPECT_EQ(R(3, 0), 0.0);
  near(R(5, 0), 1.0, "g_b on Intercept");
  near(R(5, 4), -1.0, "g_b on g_a");
  EXPECT_EQ(R(5, 3), 0.0);
}

TEST_F(XpxTest, ResponseBlocksAndHypothesis) {
  const std::vector<double> raw = rawReference(kW);
  std::vector<std::vector<double>> inv;
  std::vector<double> beta;
  double rss = 0;
  solveOnKept(raw, inv, beta, rss);
  const double uss = raw[at(p_, p_)];
  near(*static_cast<double*>(kind(kXpxResidResp)), rss, "kind 6");
  near(*static_cast<double*>(kind(kXpxRawResp)), uss, "kind 7");
  near(*static_cast<double*>(kind(kXpxExplResp)), uss - rss, "kind 8");

  std::vector<double> L(static_cast<size_t>(p_), 0.0);
  L[1] = 1.0;  // the x1 coefficient
  XpxHypothesis h{1, L.data()};
  auto* fit = static_cast<XpxSubfit*>(kind(kXpxHypothesis, 0, &h, "vdse"));
  ASSERT_NE(fit, nullptr);
  EXPECT_EQ(fit->d, 1);
  EXPECT_EQ(fit->count, 1);
  near(fit->V[0], inv[1][1], "L A11 L'");
  near(fit->E[0], beta[1], "L b");
  near(fit->S[0], beta[1] * beta[1] / inv[1][1], "hypothesis SS");
  EXPECT_EQ(nodes(kXpxHypothesis), 0);  // not cached
}

TEST_F(XpxTest, CholeskyRootReproducesTheCrossproducts) {
  const std::vector<double> raw = rawReference(kW);
  auto* L = static_cast<double*>(kind(kXpxChol));
  ASSERT_NE(L, nullptr);
  const int32_t q = p_ + 1;
  for (int32_t i = 0; i < q; ++i) {
    for (int32_t j = 0; j <= i; ++j) {
      double s = 0;
      for (int32_t k = 0; k <= j; ++k) s += L[at(i, k)] * L[at(j, k)];
      EXPECT_NEAR(s, raw[at(i, j)], 1e-8 * (1 + std::fabs(raw[at(i, j)]))) << i << "," << j;
    }
  }
  EXPECT_EQ(L[at(3, 3)], 0.0);  // dependent columns have a zero pivot
  EXPECT_EQ(L[at(5, 5)], 0.0);
  auto* P = static_cast<double*>(kind(kXpxCholInv));
  for (int32_t j = 0; j <= p_; ++j) EXPECT_EQ(P[at(p_, j)] == L[at(p_, j)], true) << "response row unchanged " << j;
}

TEST_F(XpxTest, InPlaceSweepTakesTheRawNodeAndFreeEmptiesTheCache) {
  c_.xpx.options = 0x01;
  auto* raw = static_cast<double*>(kind(kXpxRaw));
  const double first = raw[at(1, 1)];
  auto* s = static_cast<double*>(kind(kXpxSwept));
  EXPECT_EQ(s, raw);  // swept in place
  EXPECT_EQ(nodes(kXpxRaw), 0);
  auto* again = static_cast<double*>(kind(kXpxRaw));  // built again from the data
  EXPECT_NE(again, s);
  EXPECT_EQ(again[at(1, 1)], first);
  kind(kXpxFree);
  EXPECT_EQ(c_.xpx.cache, nullptr);
  EXPECT_EQ(kind(11), nullptr);
}

TEST_F(XpxTest, StoreReplacesTheMatrixOfAKind) {
  auto* a = static_cast<double*>(kind(kXpxRaw));
  double mine[28] = {};
  EXPECT_EQ(kind(kXpxStore, kXpxRaw, mine), mine);
  EXPECT_EQ(kind(kXpxRaw), mine);
  EXPECT_NE(a, mine);
}

// The partial inverse on its own: a nonsingular triangle becomes its inverse;
// a zero pivot zeroes its column below the diagonal and leaves its row.
TEST(XpxCorr, InvertsTheLeadingTriangleAndSkipsZeroPivots) {
  double L[] = {2, 1, 4, 3, 5, 8, 7, 7, 7, 7};  // 4 x 4 packed; the leading 3 x 3 is inverted
  double work[3];
  zxpxcorr(L, 3, work, 1e-12);
  const double inv[3][3] = {{0.5, 0, 0}, {-0.125, 0.25, 0}, {-0.109375, -0.15625, 0.125}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j <= i; ++j) EXPECT_NEAR(L[at(i, j)], inv[i][j], 1e-15) << i << "," << j;
  for (int j = 0; j < 4; ++j) EXPECT_EQ(L[at(3, j)], 7.0);
  double Z[] = {2, 1, 0, 3, 5, 8};
  zxpxcorr(Z, 3, work, 1e-12);
  EXPECT_EQ(Z[at(2, 1)], 0.0);  // column 1 below the zero pivot
  EXPECT_EQ(Z[at(1, 0)], 0.5);  // row 1 as the first pivot's step left it (1 / 2)
  EXPECT_EQ(Z[at(1, 1)], 0.0);
}

}  // namespace
