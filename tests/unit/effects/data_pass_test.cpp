// The constructed-effect data pass and the level labels, through the model
// data setup of a real design context: multimember level unions, collection
// columns, polynomial centres and scales, and the labels the columns are
// named from.
#include <cmath>

#include "unit/effects/effects_fixture.h"

namespace effects_test {
namespace {

std::vector<std::string> levelLabels(const ConstructedEffect& ce) {
  std::vector<std::string> out;
  for (int32_t j = 0; j < ce.colCount; ++j)
    out.emplace_back(ce.levelLabels[j] != nullptr ? std::string(ce.levelLabels[j], static_cast<size_t>(ce.levelLabelLength[j])) : "");
  return out;
}

// Levels of different widths are one level when their blank-padded texts
// agree; the order is the byte order of the padded texts.
TEST_F(Records, MultimemberLevelsAreTheUnionOfTheMembersLevels) {
  ASSERT_EQ(build("y,a,b\n1,A,BB\n2,C,A\n3,A,A\n", "CLASS a b; EFFECT m = MM(a b); MODEL y = m;"), 0);
  ASSERT_EQ(levResult_, 0);
  const ConstructedEffect& m = m_->ces[0];
  EXPECT_EQ(m.colCount, 3);
  EXPECT_EQ(m.valueCount, 3);
  EXPECT_EQ(levelLabels(m), (std::vector<std::string>{"A", "BB", "C"}));
  EXPECT_EQ(m.longestLevelLabel, 2);
  EXPECT_EQ(m.labelsInDesignPool, 1);
  EXPECT_EQ(std::vector<int32_t>(m.memberLevelMaps[0], m.memberLevelMaps[0] + 2), (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(std::vector<int32_t>(m.memberLevelMaps[1], m.memberLevelMaps[1] + 2), (std::vector<int32_t>{0, 1}));
  const auto r = rows();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].x, (std::vector<double>{1, 1, 1, 0}));
  EXPECT_EQ(r[1].x, (std::vector<double>{1, 1, 0, 1}));
  EXPECT_EQ(r[2].x, (std::vector<double>{1, 2, 0, 0}));
  EXPECT_EQ(names(), (std::vector<std::string>{"Intercept", "mA", "mBB", "mC"}));
}

TEST_F(Records, CollectionColumnsAndLabels) {
  ASSERT_EQ(build("y,x,z,A\n1,2,3,a1\n2,4,5,a2\n", "CLASS A; EFFECT c = COLLECTION(x z A); MODEL y = c;"), 0);
  ASSERT_EQ(levResult_, 0);
  const ConstructedEffect& c = m_->ces[0];
  EXPECT_EQ(c.colCount, 4);
  EXPECT_EQ(levelLabels(c), (std::vector<std::string>{"x", "z", "A:a1", "A:a2"}));
  EXPECT_EQ(names(), (std::vector<std::string>{"Intercept", "cx", "cz", "cA_a1", "cA_a2"}));
  const auto r = rows();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].x, (std::vector<double>{1, 2, 3, 1, 0}));
  EXPECT_EQ(r[1].x, (std::vector<double>{1, 4, 5, 0, 1}));
  // A second labelling keeps the labels.
  char** before = c.levelLabels;
  runStep([&] { zcelevlabels(&c_, &m_->ces[0]); });
  EXPECT_EQ(m_->ces[0].levelLabels, before);
}

TEST_F(Records, CollectionNamesUnderValidvarnameAny) {
  validvarname("ANY");
  ASSERT_EQ(build("y,x,A\n1,2,a1\n2,4,a2\n", "CLASS A; EFFECT c = COLLECTION(x A); MODEL y = c;"), 0);
  EXPECT_EQ(names(), (std::vector<std::string>{"Intercept", "cx", "cA:a1", "cA:a2"}));
}

// RANGE: the centre and half-range of the data, a zero half-range giving
// scale 1; MOMENTS: frequency-weighted mean and standard deviation.
TEST_F(Records, PolynomialCentresAndScales) {
  const std::string csv = "y,x,k\n1,2,5\n2,4,5\n3,9,5\n";
  ASSERT_EQ(build(csv, "EFFECT p = POLY(x k / STANDARDIZE NOSEPARATE); MODEL y = p;"), 0);
  ASSERT_EQ(levResult_, 0);
  const PolyDetails* d = m_->ces[0].poly;
  EXPECT_EQ(d->centers[0], 5.5);
  EXPECT_EQ(d->scales[0], 3.5);
  EXPECT_EQ(d->centers[1], 5);
  EXPECT_EQ(d->scales[1], 1);
  ASSERT_EQ(build(csv, "EFFECT p = POLY(x k / STANDARDIZE(METHOD=MOMENTS)); MODEL y = p;"), 0);
  ASSERT_EQ(levResult_, 0);
  d = m_->ces[0].poly;
  EXPECT_DOUBLE_EQ(d->centers[0], 5);
  EXPECT_DOUBLE_EQ(d->scales[0], std::sqrt(13.0));
  EXPECT_EQ(d->centers[1], 5);
  EXPECT_EQ(d->scales[1], 1) << "a scale of 0 becomes 1";
  EXPECT_EQ(m_->moments1->nObs, 3);
  EXPECT_EQ(m_->moments1->sumFreqs, 3);
}

}  // namespace
}  // namespace effects_test
