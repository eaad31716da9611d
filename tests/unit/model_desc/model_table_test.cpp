// Effects, design-column names and labels and design rows of small models,
// statements parsed for real, over small CSV data sets. The expected values
// are worked out by hand from the coding rules: one column per level
// combination that the data hold, combinations in ascending level order
// (nesting variables first), names made of the CLASS parts' prefixes and
// levels then the continuous names, labels joined by " * ".
#include "unit/model_desc/model_fixture.h"

namespace modeldesc_test {
namespace {

using Strings = std::vector<std::string>;
using Doubles = std::vector<double>;

struct Case {
  const char* what;
  const char* csv;
  const char* statements;
  Strings effects;
  Strings names;
  Strings labels;  // empty: not checked
  int observation;  // the row checked (0-based), -1: none
  Doubles row;
};

class ModelTable : public ModelTest, public ::testing::WithParamInterface<Case> {};

TEST_P(ModelTable, EffectsColumnsAndRow) {
  const Case& k = GetParam();
  ASSERT_EQ(build(k.csv, k.statements), 0) << k.what;
  ASSERT_EQ(descResult_, 0);
  ASSERT_EQ(levResult_, 0);
  EXPECT_EQ(effects(), k.effects);
  EXPECT_EQ(names(), k.names);
  if (!k.labels.empty()) EXPECT_EQ(labels(), k.labels);
  if (k.observation >= 0) {
    const std::vector<Row> r = rows();
    ASSERT_GT(r.size(), static_cast<size_t>(k.observation));
    EXPECT_EQ(r[k.observation].flags & kObsUnusable, 0u);
    EXPECT_EQ(r[k.observation].x, k.row);  // products of small integers: exact
  }
}

const Case kCases[] = {
    {"intercept only", "y\n1\n2\n", "MODEL y=;", {"Intercept"}, {"Intercept"}, {"Intercept"}, 0, {1}},
    {"continuous and their products", "y,x,z\n1,2,3\n2,5,7\n", "MODEL y=x z x*z x*x;",
     {"Intercept", "x", "z", "x*z", "x*x"}, {"Intercept", "x", "z", "xz", "xx"},
     {"Intercept", "", "", "x * z", "x * x"}, 0, {1, 2, 3, 6, 4}},
    {"CLASS crossed with continuous", "y,A,x\n1,a1,1\n2,a2,3\n3,a1,5\n", "CLASS A; MODEL y=x A x*A;",
     {"Intercept", "x", "A", "x*A"}, {"Intercept", "x", "Aa1", "Aa2", "Aa1x", "Aa2x"},
     {"Intercept", "", "A a1", "A a2", "A a1 * x", "A a2 * x"}, 1, {1, 3, 0, 1, 0, 3}},
    {"nested effect, combinations in the data only", "y,A,B\n1,a1,b1\n2,a1,b2\n3,a2,b1\n",
     "CLASS A B; MODEL y=A B(A);", {"Intercept", "A", "B(A)"}, {"Intercept", "Aa1", "Aa2", "Bb1Aa1", "Bb2Aa1", "Bb1Aa2"},
     {"Intercept", "A a1", "A a2", "B b1 * A a1", "B b2 * A a1", "B b1 * A a2"}, 1, {1, 1, 0, 0, 1, 0}},
    {"crossing in CLASS order", "y,A,B\n1,a1,b1\n2,a1,b2\n3,a2,b1\n4,a2,b2\n", "CLASS B A; MODEL y=A*B;",
     {"Intercept", "B*A"}, {"Intercept", "Bb1Aa1", "Bb1Aa2", "Bb2Aa1", "Bb2Aa2"}, {}, 1, {1, 0, 0, 1, 0}},
    {"numeric levels rewritten", "y,g\n1,10\n2,2\n3,-1.5\n", "CLASS g; MODEL y=g;", {"Intercept", "g"},
     {"Intercept", "gN1D5", "g2", "g10"}, {"Intercept", "g -1.5", "g 2", "g 10"}, 2, {1, 1, 0, 0}},
    {"equal names made distinct", "y,a,ab\n1,b1,1\n2,b2,2\n", "CLASS a ab; MODEL y=a ab;", {"Intercept", "a", "ab"},
     {"Intercept", "ab1", "ab2", "ab12", "ab22"}, {"Intercept", "a b1", "a b2", "ab 1", "ab 2"}, 0, {1, 1, 0, 1, 0}},
};

INSTANTIATE_TEST_SUITE_P(Models, ModelTable, ::testing::ValuesIn(kCases));

}  // namespace
}  // namespace modeldesc_test
