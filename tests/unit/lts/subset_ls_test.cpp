// Subset least squares on both block forms: exact fits, singular subsets,
// reference coefficients, and the serial and thread-team cross products.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "data/parallel/par_team.h"
#include "frame/method_blocks.h"
#include "lts/toolkit.h"
#include "support/host_fixture.h"

namespace {

#include "unit/lts/data/subset_ls_expected.inc"

// Rows are flat arrays of p + 1 values each, the regressors followed by the response, and the
// tests send them through one shared helper that builds a fresh block of either form and hands
// back the return code with the coefficients. The team pointer and the optional index choose which
// entry point runs. Serial fits are the yardstick for team fits: the comparison is bit for bit
// where the additions run in the same order or are exact, and within a tolerance otherwise. A team
// has to be initialised inside runStep before a fit uses it, and is freed afterwards.
constexpr double kPivotTol = 1.110223024625157e-13;

// A block's five arrays, sized for nsub rows of p columns.
struct Arrays {
  std::vector<int32_t> pivots;
  std::vector<double> coef, xprod, work;
  // xprod holds one packed triangle of order p + 1, the regressors plus the response: 15 values
  // for p = 4. The row work area takes nsub·p + nsub + p values, 109 for 21 rows and p = 4.
  // Widening nsub first keeps the product out of 32-bit arithmetic.
  Arrays(int32_t nsub, int32_t p)
      : pivots(p), coef(p), xprod((p + 1) * (p + 2) / 2), work(static_cast<size_t>(nsub) * p + nsub + p) {}
};

struct Fit {
  int32_t rc;
  std::vector<double> coef;
};

// The fit of the rows, or with an index (LTS block only) of the rows it
// names.
template <class Block, class Member>
Fit fitOn(const std::vector<double>& rows, int32_t p, ParTeam* team, Member workField,
          const std::vector<int32_t>* index = nullptr) {
  const auto nsub = static_cast<int32_t>(index ? index->size() : rows.size() / (p + 1));
  // The block below only borrows these arrays through raw pointers, so they must live until the
  // call returns; the coefficients are copied into the result.
  Arrays a(nsub, p);
  // Value initialisation zeroes the fields that are not set here.
  Block b{};
  b.pivotTol = kPivotTol;
  b.pivots = a.pivots.data();
  b.coef = a.coef.data();
  b.xprod = a.xprod.data();
  // The two block types name this work array differently, hence the pointer to member.
  b.*workField = a.work.data();
  int32_t rc = 0;
  // The indexed call takes an LtsBlock, so it must not be compiled for the other type; a plain if
  // would still have to compile.
  if constexpr (std::is_same_v<Block, LtsBlock>) {
    if (index) rc = zsubsetls(&b, rows.data(), index->data(), nsub, p, team);
  }
  // Without an index a null team selects the serial function. The indexed call above has no such
  // switch and receives the null team itself.
  if (!index)
    rc = team != nullptr ? zsubsetls(&b, rows.data(), nsub, p, team) : zsubsetlsserial(&b, rows.data(), nsub, p);
  return {rc, a.coef};
}
Fit ltsFit(const std::vector<double>& rows, int32_t p, ParTeam* team = nullptr,
           const std::vector<int32_t>* index = nullptr) {
  return fitOn<LtsBlock>(rows, p, team, &LtsBlock::rowWork, index);
}
Fit sFit(const std::vector<double>& rows, int32_t p, ParTeam* team = nullptr) {
  return fitOn<SBlock>(rows, p, team, &SBlock::workMatrix);
}

// Stack-loss rows: 1, air flow, water temperature, acid concentration, loss.
std::vector<double> stacklossRows() {
  std::ifstream in(std::string(DURAFIT_SOURCE_DIR) + "/tests/e2e/data/stackloss.csv");
  std::string line;
  // Drops the header line, which stod could not parse.
  std::getline(in, line);
  std::vector<double> rows;
  while (std::getline(in, line)) {
    std::stringstream s(line);
    std::string cell;
    // The file has no intercept column, so the leading 1 is added here and four cells become a row
    // of five.
    rows.push_back(1.0);
    while (std::getline(s, cell, ',')) rows.push_back(std::stod(cell));
  }
  return rows;
}

// Comparing bytes is stricter than ==: 0.0 and -0.0 differ. The size test comes first so that
// memcmp stays within both arrays.
bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

class SubsetLsTest : public HostTest {};

TEST_F(SubsetLsTest, MatchesReferenceLeastSquares) {
  const std::vector<double> rows = stacklossRows();
  // An unopened file would yield no rows, so the size is checked before any row is indexed.
  ASSERT_EQ(rows.size(), 21u * 5);
  for (const Fit& f : {ltsFit(rows, 4), sFit(rows, 4)}) {
    ASSERT_EQ(f.rc, 0);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(f.coef[i], kStacklossOls[i], 1e-11 * std::fabs(kStacklossOls[i]));
  }
  // p = 1: sum xy / sum xx, air flow through the origin.
  std::vector<double> one;
  for (size_t r = 0; r < 21; ++r) {
    one.push_back(rows[r * 5 + 1]);
    one.push_back(rows[r * 5 + 4]);
  }
  const Fit f = ltsFit(one, 1);
  ASSERT_EQ(f.rc, 0);
  EXPECT_NEAR(f.coef[0], kStacklossAirOrigin[0], 1e-15);
}

TEST_F(SubsetLsTest, ExactFitThroughPRows) {
  // Three points in general position; units far apart in size.
  const std::vector<double> rows = {1, 1e4, 0.001, 7, 1, 3e4, 0.004, -2, 1, -2e4, 0.0025, 11};
  const Fit f = ltsFit(rows, 3);
  ASSERT_EQ(f.rc, 0);
  // Three rows and three coefficients leave no residual, so each fitted value must reproduce its
  // response. With such different units this is easier to bound than the coefficients.
  for (int r = 0; r < 3; ++r) {
    const double* x = &rows[r * 4];
    const double fitted = x[0] * f.coef[0] + x[1] * f.coef[1] + x[2] * f.coef[2];
    EXPECT_NEAR(fitted, x[3], 1e-9) << "row " << r;
  }
}

TEST_F(SubsetLsTest, SingularSubsets) {
  struct Case {
    const char* what;
    std::vector<double> rows;
    int32_t p;
    bool exactlyOne;  // a zero column, found before any factorisation
  };
  // With no rows every column sum is zero, so that case counts as a zero column. Two rows cannot
  // carry three columns, and in the last case column two is 1e14 times column one, which only a
  // scale-free pivot test sees as singular.
  const Case cases[] = {
      {"zero column", {1, 0, 3, 1, 0, 4, 1, 0, 5}, 2, true},
      {"no rows", {}, 2, true},
      {"identical columns", {1, 2, 2, 5, 1, 3, 3, 6, 1, 4, 4, 8, 1, 7, 7, 1}, 3, false},
      {"fewer rows than columns", {1, 2, 3, 4, 1, 5, 7, 2}, 3, false},
      {"proportional columns in other units", {1e-8, 1e6, 1, 2e-8, 2e6, 3, 3e-8, 3e6, 2}, 2, false},
  };
  for (const Case& c : cases) {
    for (const Fit& f : {ltsFit(c.rows, c.p), sFit(c.rows, c.p)}) {
      if (c.exactlyOne) {
        EXPECT_EQ(f.rc, 1) << c.what;
      } else {
        EXPECT_GT(f.rc, 0) << c.what;
      }
    }
  }
}

// The last of the p random values in a row is the response, so with the leading 1 there are p
// regressors. Normal values are scaled by j to give the columns different spreads; the integer
// form keeps every product at 16 or less in size.
std::vector<double> randomRows(int32_t nsub, int32_t p, unsigned seed, bool smallIntegers) {
  std::mt19937 gen(seed);
  std::normal_distribution<double> d(0, 1);
  std::uniform_int_distribution<int> k(-4, 4);
  std::vector<double> rows;
  for (int32_t r = 0; r < nsub; ++r) {
    rows.push_back(1);
    for (int32_t j = 1; j <= p; ++j) rows.push_back(smallIntegers ? k(gen) : d(gen) * j);
  }
  return rows;
}

TEST_F(SubsetLsTest, ThreadTeamOnlyUnderItsRule) {
  const int32_t nsub = 200, p = 4;  // nsub·p·p = 3200
  const std::vector<double> rows = randomRows(nsub, p, 3, false);
  const Fit serial = ltsFit(rows, p);
  ASSERT_EQ(serial.rc, 0);
  struct Case {
    int32_t threads, force, minWork;
    bool used;
  };
  // The work limit is inclusive: 3200 uses the team at minWork 3200 but not at 3201. The force
  // flag overrides the limit, even for one thread.
  const Case cases[] = {
      {0, 0, 0, false}, {1, 0, 0, false}, {1, 1, 1 << 30, true}, {4, 0, 3201, false}, {4, 0, 3200, true},
  };
  for (const Case& c : cases) {
    // A new zeroed team for each case, so a nonzero splitSize afterwards can only come from this
    // case.
    ParTeam team{};
    ASSERT_EQ(runStep([&] { zsscpinit(&team, c.threads, c.force, c.minWork); }), 0);
    const Fit f = ltsFit(rows, p, &team);
    ASSERT_EQ(f.rc, 0);
    EXPECT_EQ(team.splitSize != 0, c.used) << "threads=" << c.threads;
    // One thread adds the rows in the serial order, so even a used team must match exactly.
    if (c.threads == 1 || !c.used) {
      EXPECT_TRUE(sameBits(f.coef, serial.coef)) << "threads=" << c.threads;
    } else {
      // Only the order of the additions differs.
      for (int i = 0; i < p; ++i) EXPECT_NEAR(f.coef[i], serial.coef[i], 1e-12 * (1 + std::fabs(serial.coef[i])));
    }
    zparfree(&team);
  }
}

TEST_F(SubsetLsTest, FourThreadsBitForBitOnExactSums) {
  // Sums of at most 333 products of size 16 are exact integers in a double, so the order of
  // addition cannot change a bit. 333 rows also do not divide evenly by four.
  const int32_t nsub = 333, p = 5;
  const std::vector<double> rows = randomRows(nsub, p, 8, true);
  ParTeam team{};
  ASSERT_EQ(runStep([&] { zsscpinit(&team, 4, 1, 0); }), 0);
  const Fit serial = sFit(rows, p);
  const Fit threaded = sFit(rows, p, &team);
  ASSERT_EQ(serial.rc, 0);
  ASSERT_EQ(threaded.rc, 0);
  EXPECT_TRUE(sameBits(threaded.coef, serial.coef));
  // And the team's accumulators are zeroed, not summed into, on reuse.
  const Fit again = sFit(rows, p, &team);
  EXPECT_TRUE(sameBits(again.coef, serial.coef));
  zparfree(&team);
}


// Rows read through an index give the fit of the same rows gathered first,
// bit for bit, serially and on the team.
TEST_F(SubsetLsTest, IndexedRowsAreTheGatheredRows) {
  const int32_t n = 300, p = 4;
  const std::vector<double> X = randomRows(n, p, 5, false);
  std::vector<int32_t> index;
  for (int32_t i = 1; i < n; i += 3) index.push_back(i);
  // The loop ends at 298, so this adds row 299 without a duplicate and breaks the regular step:
  // 101 rows in all.
  index.push_back(n - 1);
  std::vector<double> gathered;
  // Row i occupies p + 1 values: row 4 is X[20] to X[24].
  for (int32_t i : index) gathered.insert(gathered.end(), X.begin() + i * (p + 1), X.begin() + (i + 1) * (p + 1));
  for (int32_t threads : {0, 4}) {
    ParTeam team{};
    // With four threads the force flag is 1 and the limit 0, so the team is used whatever the
    // size.
    ASSERT_EQ(runStep([&] { zsscpinit(&team, threads, threads > 0, 0); }), 0);
    ParTeam* t = threads > 0 ? &team : nullptr;
    const Fit want = ltsFit(gathered, p, t);
    ASSERT_EQ(want.rc, 0);
    const Fit got = ltsFit(X, p, t, &index);
    EXPECT_EQ(got.rc, 0);
    EXPECT_TRUE(sameBits(got.coef, want.coef)) << threads << " threads";
    zparfree(&team);
  }
}

}  // namespace
