// The evaluation forms of the loss families: each pair of forms of one
// function over a fine grid is bit for bit equal outside the piece where
// their orders of operations differ, and within a few ulps inside it; and
// what the S and MM fits share comes from one entry.
#include "mest/loss_family.h"

#include <gtest/gtest.h>

#include <cmath>

#include "frame/method_blocks.h"

namespace {

struct FormPair {
  const char* what;
  int32_t chiType;
  LossFn LossFamily::*a;
  LossFn LossFamily::*b;
  double c;
  double from, to;  // |u| / c where the forms differ: [from, to)
  bool perC2;       // the function's size is c^2 (rho), else 1 (weight)
  double ulps;      // the largest difference, in ulps of the function's size
};

// Yohai's weight in Horner form (MM) against ascending powers (the S
// refinement); Yohai's rho with c^2 first (MM) against chi with c^2 last
// (S); Tukey's rho factored (M) against expanded (MM). The bounds are the
// measured ones rounded up: the drift is a few ulps of the function's size
// (1 for a weight, c^2 for rho; measured 31, 4 and 0.625 on this grid),
// and only in the polynomial piece.
const FormPair kPairs[] = {
    {"Yohai weight", kChiYohai, &LossFamily::weight, &LossFamily::weightPowers, 0.8679, 2.0, 3.0, false, 48},
    {"Yohai weight", kChiYohai, &LossFamily::weight, &LossFamily::weightPowers, 0.7405, 2.0, 3.0, false, 48},
    {"Yohai rho/chi", kChiYohai, &LossFamily::rho, &LossFamily::chi, 0.8679, 2.0, 3.0, true, 8},
    {"Yohai rho/chi", kChiYohai, &LossFamily::rho, &LossFamily::chi, 0.7405, 2.0, 3.0, true, 8},
    {"Tukey rho", kChiTukey, &LossFamily::rho, &LossFamily::rhoExpanded, 3.44, 0.0, 1.0, true, 2},
    {"Tukey rho", kChiTukey, &LossFamily::rho, &LossFamily::rhoExpanded, 4.685, 0.0, 1.0, true, 2},
};

double ulp(double x) { return std::nextafter(std::fabs(x), INFINITY) - std::fabs(x); }

TEST(LossFamily, FormsDifferOnlyWhereTheirOrderDiffers) {
  constexpr int32_t kPoints = 200001;
  for (const FormPair& k : kPairs) {
    SCOPED_TRACE(testing::Message() << k.what << " c=" << k.c);
    const LossFamily* f = zchifamily(k.chiType);
    ASSERT_NE(f, nullptr);
    const LossFn a = f->*k.a, b = f->*k.b;
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const LossConsts consts = zchiconsts(k.c);
    const double size = ulp(k.perC2 ? k.c * k.c : 1.0);
    int32_t differing = 0;
    double worst = 0.0;
    for (int32_t i = 0; i < kPoints; ++i) {
      const double u = k.c * (-4.0 + 8.0 * i / (kPoints - 1));
      const double va = a(u, consts), vb = b(u, consts);
      const double v = std::fabs(u) / k.c;
      if (v < k.from || v >= k.to) {
        ASSERT_EQ(va, vb) << "u=" << u;
        continue;
      }
      if (va == vb) continue;
      ++differing;
      worst = std::fmax(worst, std::fabs(va - vb) / size);
    }
    EXPECT_GT(differing, 0) << "the forms are the same: one entry is enough";
    EXPECT_LE(worst, k.ulps);
    RecordProperty(std::string(k.what) + " differing points", differing);
  }
}

// The S and MM fits read Tukey's weight and psi' and both families' chi
// from the same entries; only the forms above are kept twice, and a family
// holds no form it does not need.
TEST(LossFamily, OneEntryWhereTheFormsAreTheSame) {
  const LossFamily* tukey = zchifamily(kChiTukey);
  const LossFamily* yohai = zchifamily(kChiYohai);
  EXPECT_EQ(tukey, zmwfamily(kWfBisquare));
  EXPECT_EQ(tukey->weightPowers, nullptr);
  EXPECT_EQ(yohai->rhoExpanded, nullptr);
  EXPECT_EQ(yohai->mScaleChi, nullptr);
  for (int32_t code = 1; code <= kMWeightFamilies; ++code) {
    const LossFamily* f = zmwfamily(code);
    SCOPED_TRACE(f->keyword);
    EXPECT_EQ(f->weightPowers, nullptr);
    EXPECT_EQ(f->chi != nullptr, code == kWfBisquare);
    EXPECT_EQ(f->mScaleChi != nullptr, code == kWfBisquare || code == kWfHuber);
  }
  EXPECT_EQ(zchifamily(0), nullptr);
  EXPECT_EQ(zchifamily(3), nullptr);
}

// The chi of M's SCALE=TUKEY and SCALE=HUBER: D^2/2 (1 - (1 - t^2)^3) and
// min(|u|, D)^2 / 2, both D^2/2 from D on.
TEST(LossFamily, MScaleChiOfTukeyAndHuber) {
  const LossFn tukey = zmwfamily(kWfBisquare)->mScaleChi, huber = zmwfamily(kWfHuber)->mScaleChi;
  const LossConsts d = zchiconsts(2.5);
  struct Case {
    double u, tukey, huber;
  } cases[] = {
      {0.0, 0.0, 0.0},
      {1.25, 3.125 * (1.0 - 0.421875), 0.78125},
      {-1.25, 3.125 * (1.0 - 0.421875), 0.78125},
      {2.5, 3.125, 3.125},
      {-7.0, 3.125, 3.125},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.u);
    EXPECT_DOUBLE_EQ(tukey(k.u, d), k.tukey);
    EXPECT_EQ(huber(k.u, d), k.huber);
  }
}

}  // namespace
