// The chi family records: chi at and around the breakpoints of both
// families, its symmetry, and the weight and psi' pieces that the
// refinement and the covariance read.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "frame/method_blocks.h"
#include "frame/proc_ctx.h"
#include "smm/s_chi.h"

namespace {

struct ChiCase {
  int32_t type;
  double c;
  double v;           // u = v c
  double chi;         // expected chi, Yohai in units of c^2
  double weight, dpsi;
};

// Hand values: Tukey at v = 1/2 is 3/4 - 3/16 + 1/64; Yohai's middle piece
// at v = 2 is 2 (its quadratic piece there), at v = 2.5 the expanded
// polynomial, and 3.25 from v = 3 on. Weight and psi' are continuous at
// the Yohai breakpoints (1 at 2c, 0 at 3c).
const ChiCase kCases[] = {
    {kChiTukey, 2.9366, 0.0, 0.0, 1.0, 1.0},
    {kChiTukey, 2.9366, 0.5, 0.578125, 0.5625, -0.1875},
    {kChiTukey, 2.9366, 1.0, 1.0, 0.0, 0.0},
    {kChiTukey, 2.9366, 2.0, 1.0, 0.0, 0.0},
    {kChiTukey, 2.9366, 3.0, 1.0, 0.0, 0.0},
    {kChiYohai, 0.7405, 0.0, 0.0, 1.0, 1.0},
    {kChiYohai, 0.7405, 1.0, 0.5, 1.0, 1.0},
    {kChiYohai, 0.7405, 2.0, 2.0, 1.0, 1.0},
    {kChiYohai, 0.7405, 2.5, 2.9484453125, -1.944 + 1.728 * 6.25 - 0.312 * 39.0625 + 0.016 * 244.140625,
     -1.944 + 5.184 * 6.25 - 1.56 * 39.0625 + 0.112 * 244.140625},
    {kChiYohai, 0.7405, 3.0, 3.25, 0.0, 0.0},
    {kChiYohai, 0.7405, 4.0, 3.25, 0.0, 0.0},
};

TEST(SChi, FamiliesAtTheirBreakpoints) {
  for (const ChiCase& k : kCases) {
    SCOPED_TRACE(testing::Message() << "type " << k.type << " v " << k.v);
    const LossFamily* f = zchifamily(k.type);
    ASSERT_NE(f, nullptr);
    const double scale = k.type == kChiYohai ? k.c * k.c : 1.0;
    for (double sign : {1.0, -1.0}) {
      const double u = sign * k.v * k.c;
      EXPECT_NEAR(f->chi(u, zchiconsts(k.c)), k.chi * scale, 1e-14 * scale);
      EXPECT_NEAR(f->weight(u, zchiconsts(k.c)), k.weight, 1e-12);
      EXPECT_NEAR(f->dpsi(u, zchiconsts(k.c)), k.dpsi, 1e-12);
    }
  }
  // The tops are exact constants, and zero is exactly zero.
  EXPECT_EQ(zchifamily(kChiTukey)->chi(2.9366, zchiconsts(2.9366)), 1.0);
  EXPECT_EQ(zchifamily(kChiYohai)->chi(3 * 0.7405, zchiconsts(0.7405)), 3.25 * 0.7405 * 0.7405);
  EXPECT_EQ(zchifamily(kChiYohai)->chi(0.0, zchiconsts(0.7405)), 0.0);
  EXPECT_EQ(zchifamily(3), nullptr);
}

// zschi reads the chi type and the tuning constant of the S block; the
// sums over a residual vector add the same values.
TEST(SChi, ContextFormAndSums) {
  SBlock b{};
  ProcCtx ctx{};
  ctx.sBlock = &b;
  b.chiFunction[0] = kChiYohai;
  b.k0 = 1.5;
  EXPECT_EQ(zschi(&ctx, 2.0), 2.0);
  EXPECT_EQ(zschi(&ctx, -5.0), 3.25 * 1.5 * 1.5);
  b.chiFunction[0] = 7;
  EXPECT_EQ(zschi(&ctx, 2.0), 0.0);

  const LossFamily& f = *zchifamily(kChiTukey);
  const double r[] = {0.5, -1.0, 4.0};
  const double s = 2.0, c = 2.9366;
  double sum = 0, scaled = 0;
  for (double v : r) {
    sum += f.chi(v / s, zchiconsts(c));
    scaled += s * s * f.chi(v / s, zchiconsts(c));
  }
  EXPECT_EQ(f.chiSums.chiSum(r, 3, s, c), sum);
  EXPECT_EQ(f.chiSums.scaleSum(r, 3, s, c), scaled);
  double terms[3];
  f.chiSums.scaleTerms(r, 3, s, c, terms);
  EXPECT_EQ(terms[0] + terms[1] + terms[2], scaled);
}

// The chi sums of many estimates at once, taken through blocks of rows four
// side by side, against fitSum's one estimate at a time: bit for bit where
// the sum is within the bound, and above it wherever the kernel stopped
// early. Counts of estimates around the four lanes and the group of 16,
// rows not a whole number of blocks.
TEST(SChi, FitChisAgreeWithFitSumBitForBit) {
  const int32_t n = 1000, p = 3;
  std::vector<double> rows(static_cast<size_t>(n) * (p + 1));
  uint64_t state = 7;
  const auto uniform = [&] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) / 9007199254740992.0 - 0.5;
  };
  for (int32_t i = 0; i < n; ++i) {
    double* row = rows.data() + static_cast<size_t>(i) * (p + 1);
    row[0] = 1.0;
    row[1] = uniform();
    row[2] = uniform();
    row[3] = 1.0 + row[1] - 2.0 * row[2] + 0.3 * uniform() + (i % 10 == 0 ? 25.0 : 0.0);
  }
  std::vector<double> r(n);
  for (int32_t type : {kChiTukey, kChiYohai}) {
    const LossFamily& f = *zchifamily(type);
    const double c = type == kChiTukey ? 2.9366 : 0.7405, s = 0.4;
    for (int32_t m : {1, 3, 4, 5, 16, 17, 37}) {
      SCOPED_TRACE(testing::Message() << "type " << type << " m " << m);
      std::vector<double> b(static_cast<size_t>(m) * p);
      for (int32_t g = 0; g < m; ++g) {
        b[g * p] = 1.0 + 0.05 * g * uniform();
        b[g * p + 1] = 1.0 + 0.2 * g * uniform();
        b[g * p + 2] = -2.0 + 0.2 * g * uniform();
      }
      std::vector<double> whole(m);
      for (int32_t g = 0; g < m; ++g) whole[g] = f.chiSums.fitSum(rows.data(), &b[g * p], n, p, s, c, r.data());
      std::vector<double> all(m), bounded(m);
      f.chiSums.fitChis(rows.data(), b.data(), m, n, p, s, c, INFINITY, all.data());
      const double bound = whole[m / 2];
      f.chiSums.fitChis(rows.data(), b.data(), m, n, p, s, c, bound, bounded.data());
      int32_t stopped = 0;
      for (int32_t g = 0; g < m; ++g) {
        EXPECT_EQ(all[g], whole[g]) << g;
        if (whole[g] <= bound) {
          EXPECT_EQ(bounded[g], whole[g]) << g;
        } else {
          EXPECT_GT(bounded[g], bound) << g;
          EXPECT_LE(bounded[g], whole[g]) << g;
          stopped += bounded[g] < whole[g];
        }
      }
      if (m >= 16) {
        EXPECT_GT(stopped, 0);
      }
    }
  }
}

}  // namespace
