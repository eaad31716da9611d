// The table rules of the LTS start at their edges: the consistency factor
// by h/n, the concentration steps of the final stage by n·p and the
// subgroup sizes by n.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "smm/mm_lts.h"

namespace {

TEST(LtsStartRules, ConsistencyFactor) {
  struct Case {
    int32_t h, n;
    double factor;
  } cases[] = {
      {8, 10, 1.6473},    // k = trunc(12.5) = 12, above 10
      {60, 100, 2.1587},  // k = trunc(4.5) = 4
      {51, 100, 2.6477},  // k = trunc(0.9) = 0
      {76, 100, 1.6473},  // k = 10.9 -> 10
      {64, 100, 1.966},   // (0.64 - 0.5) * 40 + 0.5 = 6.1 -> 6
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.h << "/" << c.n);
    EXPECT_EQ(zltsfactor(c.h, c.n), c.factor);
  }
}

TEST(LtsStartRules, FinalSteps) {
  const std::pair<int64_t, int32_t> cases[] = {{1, 10},      {100000, 10}, {100001, 5}, {299999, 4},
                                               {500000, 1},  {500001, 6},  {999999, 2}, {1000000, 1},
                                               {1000001, 1}, {int64_t{1} << 40, 1}};
  for (const auto& [np, steps] : cases) EXPECT_EQ(zltsfinalsteps(np), steps) << np;
}

TEST(LtsStartRules, SubgroupSizes) {
  struct Case {
    int32_t n;
    std::vector<int32_t> sizes;
  } cases[] = {
      {600, {300, 300, 0, 0, 0}},   {601, {300, 301, 0, 0, 0}},   {900, {300, 300, 300, 0, 0}},
      {901, {300, 301, 300, 0, 0}}, {1200, {300, 300, 300, 300, 0}}, {1499, {374, 375, 375, 375, 0}},
      {1500, {300, 300, 300, 300, 300}}, {3000, {300, 300, 300, 300, 300}},
  };
  for (const Case& c : cases) {
    std::vector<int32_t> sizes(5, -1);
    int32_t groups = zltssubgroups(c.n, 300, 5, sizes.data());
    EXPECT_EQ(sizes, c.sizes) << c.n;
    int32_t used = 0;
    for (int32_t s : c.sizes) used += s > 0;
    EXPECT_EQ(groups, used) << c.n;
  }
}

}  // namespace

namespace {

// The candidate lists: increasing objectives, a tie with other coefficients
// goes before the earlier entry, an exact duplicate is dropped, the
// eleventh best falls out.
TEST(LtsStartRules, CandidateList) {
  const double miss = std::nan("");
  std::vector<double> coef(20, miss), obj(10, HUGE_VAL);
  LtsCandidates list{obj.data(), coef.data()};
  auto offer = [&](double b0, double b1, double q) {
    const double b[] = {b0, b1};
    zltsoffer(&list, q, b, 2, true);
  };
  offer(1, 1, 5.0);
  offer(2, 2, 3.0);
  offer(3, 3, 5.0);  // tie, other coefficients: before (1, 1)
  offer(2, 2, 3.0);  // duplicate
  EXPECT_EQ(obj[0], 3.0);
  EXPECT_EQ(coef[0], 2.0);
  EXPECT_EQ(obj[1], 5.0);
  EXPECT_EQ(coef[2], 3.0);
  EXPECT_EQ(obj[2], 5.0);
  EXPECT_EQ(coef[4], 1.0);
  EXPECT_TRUE(std::isnan(coef[6]));
  for (int k = 0; k < 10; ++k) offer(10 + k, 0, 1.0 + k);
  // The best ten of 1 .. 10 and 3, 5, 5: 1, 2, 3 (new), 3 (2, 2), 4, 5
  // (new), 5 (3, 3), 5 (1, 1), 6, 7; 8, 9 and 10 fall out.
  const double want[] = {1, 2, 3, 3, 4, 5, 5, 5, 6, 7};
  for (int k = 0; k < 10; ++k) EXPECT_EQ(obj[k], want[k]) << k;
  EXPECT_EQ(coef[4], 12.0);
  EXPECT_EQ(coef[6], 2.0);
  EXPECT_EQ(coef[14], 1.0);
}

// Two slots of one objective, one of them holding the offer: a duplicate for
// the LTS start (some slot holds it), not for the LTS fit (not every slot
// does), whose list takes it ahead of both.
TEST(LtsStartRules, DuplicateOfOneOfTwoEqualSlots) {
  for (const bool anyEqual : {true, false}) {
    SCOPED_TRACE(anyEqual ? "LTS start" : "LTS fit");
    std::vector<double> coef(20, std::nan("")), obj(10, HUGE_VAL);
    LtsCandidates list{obj.data(), coef.data()};
    const double a[] = {1, 1}, b[] = {2, 2};
    zltsoffer(&list, 5.0, a, 2, anyEqual);
    zltsoffer(&list, 5.0, b, 2, anyEqual);
    zltsoffer(&list, 5.0, a, 2, anyEqual);
    const double want[] = {anyEqual ? 2.0 : 1.0, anyEqual ? 1.0 : 2.0, anyEqual ? std::nan("") : 1.0};
    for (int k = 0; k < 3; ++k) {
      if (std::isnan(want[k])) {
        EXPECT_TRUE(std::isnan(coef[2 * k])) << k;
      } else {
        EXPECT_EQ(coef[2 * k], want[k]) << k;
        EXPECT_EQ(obj[k], 5.0) << k;
      }
    }
  }
}

}  // namespace
