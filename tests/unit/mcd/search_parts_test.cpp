// Pieces of the MCD search with their own contract: the stage plan, the
// best list and the sign rule of the principal directions.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "mcd/search.h"
#include "numeric/basic.h"

namespace {

// Exercises three helpers directly, without a whole fit. The plan tests feed zmcdplan sizes on
// both sides of its thresholds, the list tests pass candidates to zmcdinsert and read the order
// back through dets(), and the last test scales a single row. The list tests rely on SetUp marking
// the slots empty, since dets() skips a slot by its missing centre.
TEST(McdPlan, SubgroupsByNumberOfObservations) {
  struct Case {
    int32_t n;
    int32_t groups;
    std::vector<int32_t> sizes, subsets;
    int32_t finalCandidates;
  };
  // Up to n = 1499 the groups split all observations, as in 374 + 3 * 375; from 1500 on they stay
  // at five of 300, however large n is. The subsets add up to 500 in each grouped case.
  const Case cases[] = {
      {599, 0, {}, {}, 10},
      {600, 2, {300, 300}, {250, 250}, 10},
      {601, 2, {300, 301}, {250, 250}, 10},
      {1499, 4, {374, 375, 375, 375}, {125, 125, 125, 125}, 10},
      {1500, 5, {300, 300, 300, 300, 300}, {100, 100, 100, 100, 100}, 10},
      {10000, 5, {300, 300, 300, 300, 300}, {100, 100, 100, 100, 100}, 10},
      {10001, 5, {300, 300, 300, 300, 300}, {100, 100, 100, 100, 100}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    const int32_t p = 3, h = (3 * c.n + p + 1) / 4;
    const McdStagePlan plan = zmcdplan(c.n, p, h);
    EXPECT_EQ(plan.groups, c.groups);
    EXPECT_EQ(std::vector<int32_t>(plan.size, plan.size + plan.groups), c.sizes);
    EXPECT_EQ(std::vector<int32_t>(plan.subsets, plan.subsets + plan.groups), c.subsets);
    EXPECT_EQ(plan.finalCandidates, c.finalCandidates);
    if (c.groups == 0) continue;
    // For n = 10000, h is 7501 and the share 0.7501, so 225.03 and 1125.15 truncate to 225 and
    // 1125. Where the groups cover all of n, merged * share equals h up to rounding, so the cast
    // can hinge on the last bit and the order of operations matters.
    const double share = static_cast<double>(h) / c.n;
    int32_t merged = 0;
    for (int32_t s : c.sizes) merged += s;
    EXPECT_EQ(plan.groupH, static_cast<int32_t>(c.sizes[0] * share));
    EXPECT_EQ(plan.mergedH, static_cast<int32_t>(merged * share));
  }
}

TEST(McdPlan, FinalStepsByNTimesP) {
  struct Case {
    int32_t n, p, steps;
  };
  // The products run 100000, 100001, 500000, 500001, 1000000, 1000001. The step count is not
  // monotonic: it is down to 1 at 500000 and back at 6 just above.
  const Case cases[] = {{50000, 2, 10}, {100001, 1, 5}, {250000, 2, 1}, {500001, 1, 6}, {500000, 2, 1},
                        {1000001, 1, 1}};
  for (const Case& c : cases) EXPECT_EQ(zmcdplan(c.n, c.p, c.n).finalSteps, c.steps) << c.n << " x " << c.p;
}

// The candidate points into this object's own t and S, so it is valid only while the Entry lives,
// and a copied Entry would still point at the source's vectors.
struct Entry {
  std::vector<double> t, S;
  McdCandidate c;
  Entry(double det, double dropped, double v) : t{v, v}, S{v, 0, v} { c = {t.data(), S.data(), det, dropped}; }
};

class McdList : public ::testing::Test {
 protected:
  std::vector<double> store;
  McdBestList list{};
  void SetUp() override {
    // Five doubles per slot: two for the centre and three for the packed 2 by 2 scatter, so slot 2
    // starts at element 10.
    store.assign(kMcdListSlots * 5, 0.0);
    for (int i = 0; i < kMcdListSlots; ++i) {
      list.slot[i] = {store.data() + 5 * i, store.data() + 5 * i + 2, 1.7976931348623157e308, 0.0};
      list.slot[i].t[0] = list.slot[i].t[1] = zmissing();
    }
  }
  std::vector<double> dets() const {
    std::vector<double> v;
    for (const McdCandidate& c : list.slot)
      if (!zismiss(c.t[0])) v.push_back(c.det);
    return v;
  }
};

TEST_F(McdList, SingularFirstThenSmallestDeterminantWithoutDuplicates) {
  // The entry with determinant 9 comes first despite being the largest, because its dropped value
  // is nonzero.
  for (const Entry& e : {Entry(5, 0, 1), Entry(3, 0, 2), Entry(9, 1, 3), Entry(4, 0, 4)}) zmcdinsert(&list, 2, e.c);
  EXPECT_EQ(dets(), (std::vector<double>{9, 3, 4, 5}));
  EXPECT_EQ(list.slot[0].dropped, 1.0);
  // Same (det, dropped) as slot 1 but another centre: kept, before it.
  zmcdinsert(&list, 2, Entry(3, 0, 7).c);
  EXPECT_EQ(dets(), (std::vector<double>{9, 3, 3, 4, 5}));
  EXPECT_EQ(list.slot[1].t[0], 7.0);
  // Identical to the second of the two slots with det 3 (not the first):
  // a duplicate, dropped.
  zmcdinsert(&list, 2, Entry(3, 0, 2).c);
  EXPECT_EQ(dets(), (std::vector<double>{9, 3, 3, 4, 5}));
}

TEST_F(McdList, AFullListDropsWhatRanksBelowItsLastSlot) {
  for (int i = 1; i <= kMcdListSlots; ++i) zmcdinsert(&list, 2, Entry(i, 0, i).c);
  zmcdinsert(&list, 2, Entry(11, 0, 11).c);
  EXPECT_EQ(dets().back(), 10.0);
  // Inserting at the front shifts the rest down one slot and pushes out 10, which leaves 9 last.
  zmcdinsert(&list, 2, Entry(0.5, 0, 12).c);
  EXPECT_EQ(dets().front(), 0.5);
  EXPECT_EQ(dets().back(), 9.0);
  EXPECT_EQ(dets().size(), static_cast<size_t>(kMcdListSlots));
}

TEST(McdDirections, LargestElementBecomesPlusOne) {
  struct Case {
    std::vector<double> row, want;
  };
  // The third row is divided by its element -2, sign included, which gives {-0.25, 1, -0.5}.
  const Case cases[] = {
      {{1, -1}, {-1, 1}},      // a tie in magnitude: the later element's sign
      {{-1, 1}, {-1, 1}},
      {{0.5, -2, 1}, {-0.25, 1, -0.5}},
      {{0, 0}, {0, 0}},        // a zero row stays
  };
  for (const Case& c : cases) {
    std::vector<double> m = c.row;
    const int32_t p = static_cast<int32_t>(m.size());
    // The routine works on a p by p matrix, so the case fills the first row, leaves the others
    // zero and compares just the first.
    std::vector<double> square(static_cast<size_t>(p) * p, 0.0);
    std::copy(m.begin(), m.end(), square.begin());
    zmcdunitrows(square.data(), p);
    EXPECT_EQ(std::vector<double>(square.begin(), square.begin() + p), c.want);
  }
}

}  // namespace
