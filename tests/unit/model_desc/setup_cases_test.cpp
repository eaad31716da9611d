// The model data setup and the description builder over parsed statements:
// VALIDVARNAME rules, levels seen only with a missing response, BY groups
// with their own levels, variables without data, the release of the design
// context, the TEST statement's effect search and exhausted memory.
#include "model/names/effect_names.h"
#include "unit/model_desc/model_fixture.h"

namespace modeldesc_test {
namespace {

using Strings = std::vector<std::string>;

struct NamingCase {
  const char* rule;
  const char* csv;
  const char* statements;
  Strings names;
};

class Naming : public ModelTest, public ::testing::WithParamInterface<NamingCase> {};

TEST_P(Naming, ColumnNamesFollowValidvarname) {
  const NamingCase& k = GetParam();
  validvarname(k.rule);
  ASSERT_EQ(build(k.csv, k.statements), 0);
  ASSERT_EQ(levResult_, 0);
  EXPECT_EQ(names(), k.names);
}

const NamingCase kNaming[] = {
    // V7: the host makes a.b valid; the numeric rule leaves it alone.
    {"V7", "y,c\n1,a.b\n2,ab\n", "CLASS c; MODEL y=c;", {"Intercept", "ca_b", "cab"}},
    // V6 keeps 6 characters of the prefix of an unformatted variable.
    {"V6", "y,Treatment\n1,1\n2,2\n", "CLASS Treatment; MODEL y=Treatment;", {"Intercept", "Treatm1", "Treatm2"}},
    {"v6 ", "y,Treatment\n1,1\n2,2\n", "CLASS Treatment; MODEL y=Treatment;", {"Intercept", "Treatm1", "Treatm2"}},
    // V6 names are cut to 8 characters, and the count that makes the second
    // one distinct stays within them.
    {"V6", "y,longclassvariablename\n1,lev one\n2,lev two\n", "CLASS longclassvariablename; MODEL y=longclassvariablename;",
     {"Intercept", "longclle", "longcll2"}},
    {"V7", "y,Treatment\n1,1\n2,2\n", "CLASS Treatment; MODEL y=Treatment;",
     {"Intercept", "Treatment1", "Treatment2"}},
    // ANY: neither the numeric rule nor the host's rule rewrites anything.
    {"ANY", "y,g\n1,10\n2,2\n3,-1.5\n", "CLASS g; MODEL y=g;", {"Intercept", "g-1.5", "g2", "g10"}},
    {"any", "y,c\n1,a.b\n", "CLASS c; MODEL y=c;", {"Intercept", "ca.b"}},
};

INSTANTIATE_TEST_SUITE_P(Rules, Naming, ::testing::ValuesIn(kNaming));

TEST_F(ModelTest, LevelSeenOnlyWithMissingResponseGetsNoColumn) {
  ASSERT_EQ(build("y,A\n1,a1\n.,a2\n3,a3\n", "CLASS A; MODEL y=A;"), 0);
  ASSERT_EQ(levResult_, 0);
  EXPECT_EQ(m_->classVars[0].levelCount, 3);  // the level exists
  EXPECT_EQ(names(), (Strings{"Intercept", "Aa1", "Aa3"}));
  const auto r = rows();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[2].x, (std::vector<double>{1, 0, 1}));
  EXPECT_NE(r[1].flags & kObsRespMissing, 0u);
}

TEST_F(ModelTest, ByGroupsWithDifferentLevelsGetTheirOwnColumns) {
  ASSERT_EQ(build("g,y,A,x\n1,1,a1,1\n1,2,a2,2\n2,3,b1,3\n2,4,b2,4\n2,5,b3,5\n", "CLASS A; MODEL y=A x;", "g"), 0);
  ASSERT_EQ(levResult_, 0);
  EXPECT_EQ(names(), (Strings{"Intercept", "Aa1", "Aa2", "x"}));
  EXPECT_EQ(m_->contVars[0].centre, 1.5);
  runStep([&] { zdesignfree(&c_, kFreeAll); });
  EXPECT_EQ(m_->colNames, nullptr);
  EXPECT_EQ(m_->classVars[0].levelCount, 0);
  ASSERT_EQ(setup(), 0);
  ASSERT_EQ(levResult_, 0);
  EXPECT_EQ(names(), (Strings{"Intercept", "Ab1", "Ab2", "Ab3", "x"}));
  EXPECT_EQ(m_->contVars[0].centre, 4.0);  // the range of the second group: 3 to 5
  const auto r = rows();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[1].x, (std::vector<double>{1, 0, 1, 0, 4}));
}

TEST_F(ModelTest, ReleasingTwiceIsHarmless) {
  ASSERT_EQ(build("y,A,x\n1,a1,1\n2,a2,2\n", "CLASS A; MODEL y=A x;"), 0);
  runStep([&] {
    zdesignfree(&c_, kFreeAll);
    zdesignfree(&c_, kFreeAll);
    zdesignfree(nullptr, kFreeAll);
  });
  EXPECT_EQ(d_.pool, nullptr);
  EXPECT_EQ(c_.curLevels, nullptr);
  EXPECT_EQ(c_.src.rewind, nullptr);
  EXPECT_EQ(c_.xpx.usable, nullptr);
  EXPECT_EQ(m_->colCount, 0);
  EXPECT_EQ(m_->effects[1].tupleTable, nullptr);
  EXPECT_EQ(m_->effects[1].observedTable, nullptr);
}

// zmidrange leaves the centre alone when a variable has no data: only the
// range status tells.
TEST_F(ModelTest, VariableWithoutDataFailsTheSetup) {
  struct Case {
    const char* csv;
    const char* statements;
  } cases[] = {
      {"y,A,x\n1,1,.\n2,2,.\n", "MODEL y=x;"},
      {"y,A,x\n1,.,1\n2,.,2\n", "CLASS A; MODEL y=A;"},
  };
  writeFile("t.meta.json", R"({"variables": {"x": {"type": "numeric"}, "A": {"type": "numeric"}}})");
  for (const Case& k : cases) {
    validvarname("V7");  // a new step: the data set is read afresh
    ASSERT_EQ(build(k.csv, k.statements), 0) << k.statements;
    EXPECT_EQ(levResult_, 1) << k.statements;
  }
}

TEST_F(ModelTest, TestEffectFindsItsRecords) {
  writeFile("t.csv", "y,A,x\n1,a1,1\n");
  ASSERT_EQ(describe("CLASS A; MODEL y=x A x*A; TEST x*A; TEST A*x; TEST x;"), 0);
  std::vector<std::pair<int32_t, int32_t>> found;
  for (const StmtNode* n = zparsestate()->stmtList; n != nullptr; n = n->next) {
    if (!zstmtnameis(n, "TEST")) continue;
    const auto* const* specs = static_cast<EffectSpec* const*>(n->slots[1].items);
    int32_t first = 0, count = 0;
    EXPECT_EQ(zfindeffect(specs[0], m_, nullptr, &first, &count), 1);
    found.emplace_back(first, count);
  }
  EXPECT_EQ(found, (std::vector<std::pair<int32_t, int32_t>>{{3, 1}, {3, 1}, {1, 1}}));
}

TEST_F(ModelTest, DescriptionHoldsVariablesWidthsAndDefaults) {
  writeFile("t.csv", "y,A,B,x\n1,abc,5,1\n");
  writeFile("t.meta.json", R"({"variables": {"A": {"length": 7}}})");
  ASSERT_EQ(describe("CLASS A B; MODEL y=x A B;"), 0);
  ASSERT_EQ(descResult_, 0);
  EXPECT_EQ(m_->classCount, 2);
  EXPECT_EQ(m_->contCount, 1);
  EXPECT_EQ(m_->classVars[0].orderCode, 'U');
  EXPECT_EQ(m_->classVars[0].refCode, -2);
  EXPECT_EQ(m_->classVars[1].cprefix, -1);
  EXPECT_EQ(m_->classVars[0].fmtWidth, 7);   // unformatted character: its length
  EXPECT_EQ(m_->classVars[1].fmtWidth, 12);  // unformatted numeric
  EXPECT_EQ(m_->classVars[0].fmtOffset, 0);
  EXPECT_EQ(m_->classVars[1].fmtOffset, 7);
  EXPECT_EQ(m_->totalFmtWidth, 19);
  EXPECT_EQ(m_->maxFmtWidth, 12);
  EXPECT_EQ(m_->defaultOrder, 'M');
  EXPECT_EQ(m_->nameWidth, 20);
  EXPECT_EQ(m_->constructedBuilt, 1);
  EXPECT_EQ(m_->ceCount, 0);
  EXPECT_EQ(m_->ceStatementRecs, nullptr);
  EXPECT_EQ(m_->effectCount, 4);
  EXPECT_EQ(m_->effects[0].givenName, nullptr);
  EXPECT_STREQ(m_->effects[2].givenName, "A");
  EXPECT_EQ(m_->effects[2].labelIdx, m_->effects[2].classIdx);
}

TEST_F(ModelTest, LabelsOfLabelledVariables) {
  writeFile("t.meta.json", R"({"variables": {"x": {"label": "Age in years"}, "A": {"label": "Arm"}}})");
  ASSERT_EQ(build("y,A,x\n1,a1,1\n2,a2,2\n", "CLASS A; MODEL y=x A*x;"), 0);
  EXPECT_EQ(names(), (Strings{"Intercept", "x", "Aa1x", "Aa2x"}));
  EXPECT_EQ(labels(), (Strings{"Intercept", "Age in years", "Arm a1 * Age in years", "Arm a2 * Age in years"}));
}

TEST_F(ModelTest, TruncateWidthOptions) {
  writeFile("t.csv", "y,A,B\n1,abc,5\n");
  for (int32_t opt : {0, 5}) {
    validvarname("V7");
    classWidthOpt_ = opt;
    ASSERT_EQ(describe("CLASS A B; MODEL y=A B;"), 0);
    const int32_t w = opt == 0 ? 16 : opt;
    EXPECT_EQ(m_->classVars[0].fmtWidth, w);
    EXPECT_EQ(m_->classVars[1].fmtOffset, w);
    EXPECT_EQ(m_->totalFmtWidth, 2 * w);
  }
}

// A failed allocation of the builder is exhausted memory: find an allocation
// the builder makes after the parse and fail it.
TEST_F(ModelTest, ExhaustedMemoryInTheBuilderEndsTheStepWith1016) {
  writeFile("t.csv", "y,A,x\n1,a1,1\n");
  bool seen = false;
  for (int64_t k = 1; k < 5000 && !seen; ++k) {
    vorn::HostOptions o;
    o.workDir = work_.string();
    o.failAllocAt = k;
    start(o);
    const int32_t code = describe("CLASS A; MODEL y=x A x*A;");
    if (inBuilder_) {
      EXPECT_EQ(code, 1016);
      seen = true;
    }
  }
  EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace modeldesc_test
