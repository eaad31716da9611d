// The table rules of the LTS start at their edges: the consistency factor
// by h/n, the concentration steps of the final stage by n·p and the
// subgroup sizes by n.
#include <gtest/gtest.h>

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
