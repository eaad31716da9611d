/*
 * Checks the numeric helpers for random numbers, packed indexing and missing values against
 * hand-computed or exact integer results. The generator keeps its state in the caller's seed, so
 * successive calls on one variable walk the sequence. The missing-value tests build their inputs
 * from raw bit patterns, because which NaN is passed decides the expected answer.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "numeric/basic.h"

namespace {
double bits(uint64_t b) { return std::bit_cast<double>(b); }
const double kInf = std::numeric_limits<double>::infinity();
}  // namespace

TEST(Uniform, SequenceFromSeedOne) {
  // States computed by hand: s(k+1) = s(k) * 397204094 mod (2^31 - 1).
  uint32_t seed = 1;
  const uint32_t states[] = {397204094u, 2083249653u, 858616159u};
  const double values[] = {0.1849625698, 0.9700887157, 0.3998243061};
  for (int k = 0; k < 3; ++k) {
    double v = zuniform(&seed);
    EXPECT_EQ(seed, states[k]);
    // The value is the new state over 2^31 - 1, for example 397204094 / 2147483647 = 0.18496. The
    // tolerance is half a unit in the tenth decimal.
    EXPECT_NEAR(v, values[k], 5e-11);  // published to 10 places
  }
}

TEST(Uniform, MatchesModularArithmeticForLargeSeeds) {
  // The one-subtraction reduction must equal the plain remainder for every state.
  for (uint32_t s0 : {2147483646u, 2147483645u, 1234567890u, 0x7FFFFFFEu, 0xFFFFFFFFu, 0x80000000u}) {
    uint32_t seed = s0;
    zuniform(&seed);
    // The product needs 64 bits. Seeds above the modulus count too: 0xFFFFFFFF is 2 * (2^31 - 1) +
    // 1, so it acts like seed 1 and gives 397204094.
    EXPECT_EQ(seed, static_cast<uint32_t>((uint64_t{s0} * 397204094ull) % 2147483647ull)) << s0;
  }
}

// Zero is a fixed point of a purely multiplicative generator.
TEST(Uniform, SeedZeroStaysZero) {
  uint32_t seed = 0;
  EXPECT_EQ(zuniform(&seed), 0.0);
  EXPECT_EQ(seed, 0u);
}

TEST(PackIdx, Positions) {
  struct Case { int32_t i, j, want; };
  // The larger index is the row: (2, 1) and (1, 2) both give 2 * 3 / 2 + 1 = 4. Row 46340 is the
  // last whose product i * (i + 1) fits in a signed 32-bit integer.
  for (Case c : {Case{0, 0, 0}, Case{2, 1, 4}, Case{1, 2, 4}, Case{3, 3, 9}, Case{1, 0, 1}, Case{46340, 46340, 1073767310}}) {
    EXPECT_EQ(zpackidx(c.i, c.j), c.want) << c.i << "," << c.j;
  }
}

TEST(MissingTests, Ismiss) {
  struct Case { double x; int want; };
  for (Case c : {Case{kInf, 1}, Case{-kInf, 1}, Case{bits(0xFFFFD10000000000ull), 1}, Case{bits(0x7FF8000000000000ull), 1},
                 Case{1.0, 0}, Case{0.0, 0}, Case{std::numeric_limits<double>::max(), 0}}) {
    EXPECT_EQ(zismiss(c.x), c.want) << std::bit_cast<uint64_t>(c.x);
  }
}

TEST(MissingTests, AnyNanAndHostMissing) {
  const std::vector<double> infs = {kInf, -kInf, 1.0};
  const std::vector<double> hostMiss = {1.0, bits(0xFFFFD10000000000ull)};
  const std::vector<double> plainNan = {2.0, bits(0x7FF8000000000000ull)};
  // Infinities are not NaNs here, although zismiss counts them as missing.
  EXPECT_EQ(zanynan(infs.data(), 3), 0);
  EXPECT_EQ(zanynan(plainNan.data(), 2), 1);
  EXPECT_EQ(zanynan(hostMiss.data(), 2), 1);
  EXPECT_EQ(zanynan(plainNan.data(), 0), 0);
  // A zero or negative count gives 0 even though the array holds a NaN.
  EXPECT_EQ(zanynan(plainNan.data(), -3), 0);
  EXPECT_EQ(zanyhostmiss(hostMiss.data(), 2), 1);
  EXPECT_EQ(zanyhostmiss(plainNan.data(), 2), 0);
  EXPECT_EQ(zanyhostmiss(hostMiss.data(), 0), 0);
  // Special missing values differ only in the byte below the top 16 bits.
  const double special = bits(0xFFFFC10000000000ull);
  EXPECT_EQ(zanyhostmiss(&special, 1), 1);
}
