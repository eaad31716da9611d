// The records that EFFECT statements make: names, groups and pieces of split
// splines, polynomial terms, the statement spans, lag CLASS records and the
// builder's messages.
#include "unit/effects/effects_fixture.h"

namespace effects_test {
namespace {

// constructedBuilt still ends at 1, because the flag says that the builder finished without a
// refusal, not that it made records. With no records both pointers stay null, so code must look at
// ceCount before it follows ces or ceStatementRecs.
TEST_F(Records, NoEffectStatementBuildsNothing) {
  writeFile("t.csv", "y,x\n1,2\n");
  ASSERT_EQ(describe("MODEL y = x;"), 0);
  EXPECT_EQ(m_->ceCount, 0);
  EXPECT_EQ(m_->ces, nullptr);
  EXPECT_EQ(m_->ceStatementRecs, nullptr);
  EXPECT_EQ(m_->constructedBuilt, 1);
}

// Pieces of separated splines: names, group heads, continuations and spans.
TEST_F(Records, SplinePieces) {
  writeFile("t.csv", "y,x,z\n1,2,3\n");
  struct Case {
    const char* effect;
    std::vector<Rec> recs;
  };
  // The numbers after a name are, as the rows show, the index of the first record of its group,
  // whether the record continues that group, a 1 on the statement's first record, and the number
  // of records the statement was divided into, 0 for an undivided spline. SPLIT makes one piece
  // per basis column: degree 3 with the default 3 knots gives 3 + 1 + 3 = 7, and degree 1 without
  // knots gives 2, so s_z:1 heads a new group at index 2.
  const Case cases[] = {
      {"EFFECT s = SPLINE(x z / SEPARATE);", {{"s_x", 0, 0, 1, 2}, {"s_z", 1, 0, 0, 2}}},
      {"EFFECT s = SPLINE(x / SPLIT);",
       {{"s:1", 0, 0, 1, 7}, {"s:2", 0, 1, 0, 7}, {"s:3", 0, 1, 0, 7}, {"s:4", 0, 1, 0, 7}, {"s:5", 0, 1, 0, 7},
        {"s:6", 0, 1, 0, 7}, {"s:7", 0, 1, 0, 7}}},
      {"EFFECT s = SPLINE(x / KNOTMETHOD=MULTISCALE(STARTLEVEL=1 ENDSCALE=2));", {{"s_S1", 0, 0, 1, 2}, {"s_S2", 1, 0, 0, 2}}},
      {"EFFECT s = SPLINE(x z / SPLIT KNOTMETHOD=EQUAL(0) DEGREE=1);",
       {{"s_x:1", 0, 0, 1, 4}, {"s_x:2", 0, 1, 0, 4}, {"s_z:1", 2, 0, 0, 4}, {"s_z:2", 2, 1, 0, 4}}},
      {"EFFECT s = SPLINE(x x);", {{"s", 0, 0, 1, 0}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.effect);
    ASSERT_EQ(describe(std::string(k.effect) + " MODEL y = s;"), 0);
    EXPECT_EQ(recs(), k.recs);
    const ConstructedEffect& first = m_->ces[0];
    EXPECT_EQ(text(first.effectName, first.effectNameLen), "s");
    EXPECT_EQ(first.nRecords, static_cast<int32_t>(k.recs.size()));
    // The statement's entry starts at its first record and covers all of them, so the pieces must
    // lie next to each other in ces.
    EXPECT_EQ(m_->ceStatementRecs[0][0], 0);
    EXPECT_EQ(m_->ceStatementRecs[0][1], static_cast<int32_t>(k.recs.size()));
    // Pieces enter the model as separate effects: seven pieces of s give an effectCount of 8,
    // although MODEL names a single effect.
    EXPECT_EQ(m_->effectCount, 1 + static_cast<int32_t>(k.recs.size()));
  }
  // The repeated variable is left out of the statement's own list too.
  ASSERT_EQ(describe("EFFECT s = SPLINE(x x); MODEL y = s;"), 0);
  EXPECT_EQ(m_->ces[0].contCount, 1);
  EXPECT_EQ(m_->ces[0].nInputs, 1);
}

// A multiscale spline becomes one record per scale, and the two records must not share details. If
// they pointed to the same knot arrays, placing the knots of scale 2 would overwrite those of
// scale 1.
TEST_F(Records, MultiscalePiecesHaveTheirOwnScaleAndKnotArrays) {
  writeFile("t.csv", "y,x\n1,2\n");
  ASSERT_EQ(describe("EFFECT s = SPLINE(x / KNOTMETHOD=MULTISCALE(STARTLEVEL=1 ENDSCALE=2)); MODEL y = s;"), 0);
  ASSERT_EQ(m_->ceCount, 2);
  const SplineDetails* a = m_->ces[0].spline;
  const SplineDetails* b = m_->ces[1].spline;
  EXPECT_NE(a, b);
  EXPECT_EQ(*a->scaleOfPiece, 1);
  EXPECT_EQ(*b->scaleOfPiece, 2);
  EXPECT_NE(a->knotCounts, b->knotCounts);
  EXPECT_NE(a->knots, b->knots);
  // MULTISCALE turns separation on by itself; the statement has no SEPARATE option.
  EXPECT_EQ(a->separate, 1);
}

// Terms in degree order, lexicographic by variable position; MDEGREE drops
// the terms with a variable repeated too often; NOSEPARATE keeps one record.
TEST_F(Records, PolynomialTerms) {
  writeFile("t.csv", "y,x,z\n1,2,3\n");
  struct Case {
    const char* effect;
    std::vector<std::string> names;
  };
  // Two variables give 2 terms of degree 1, 3 of degree 2 and 4 of degree 3. MDEGREE=2 removes x^3
  // and z^3 from the last group, which leaves 2 + 3 + 2 = 7. EXPAND writes a power as a repeated
  // product, so x^2 becomes x*x. The prefix is the effect's name with INCLUDENAME and s_ with
  // STANDARDIZE; without a product symbol the prefixed names simply join, as in s_xs_z.
  const Case cases[] = {
      {"POLY(x z / DEGREE=2)", {"x", "z", "x^2", "x*z", "z^2"}},
      {"POLY(x z / DEGREE=2 MDEGREE=1)", {"x", "z", "x*z"}},
      {"POLY(x z / DEGREE=3 MDEGREE=2)", {"x", "z", "x^2", "x*z", "z^2", "x^2*z", "x*z^2"}},
      {"POLY(x z / DEGREE=2 LABELSTYLE=(EXPAND INCLUDENAME))", {"p_x", "p_z", "p_x*x", "p_x*z", "p_z*z"}},
      {"POLY(x z / DEGREE=2 STANDARDIZE LABELSTYLE=(PRODUCTSYMBOL=NONE EXPONENT='**'))",
       {"s_x", "s_z", "s_x**2", "s_xs_z", "s_z**2"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.effect);
    ASSERT_EQ(describe(std::string("EFFECT p = ") + k.effect + "; MODEL y = p;"), 0);
    std::vector<std::string> names;
    for (int32_t x = 0; x < m_->ceCount; ++x) {
      names.push_back(text(m_->ces[x].name, m_->ces[x].nameLength));
      EXPECT_EQ(m_->ces[x].primary, 0);
      EXPECT_EQ(m_->ces[x].isContinuation, x > 0);
      // The terms own one value each in a single contiguous block that starts at the first record,
      // so the whole polynomial can be filled in one go through ces[0].values.
      EXPECT_EQ(m_->ces[x].values, m_->ces[0].values + x);
    }
    EXPECT_EQ(names, k.names);
    EXPECT_EQ(text(m_->ces[0].effectName, m_->ces[0].effectNameLen), "p");
  }
  ASSERT_EQ(describe("EFFECT p = POLY(x z / DEGREE=2 NOSEPARATE); MODEL y = p;"), 0);
  ASSERT_EQ(m_->ceCount, 1);
  const ConstructedEffect& p = m_->ces[0];
  EXPECT_EQ(text(p.name, p.nameLength), "p");
  // The five terms are now columns of one record, and the texts that were record names before turn
  // into its level labels, in the same order.
  EXPECT_EQ(p.colCount, 5);
  EXPECT_EQ(p.valueCount, 5);
  std::vector<std::string> labels;
  for (int32_t j = 0; j < p.colCount; ++j) labels.push_back(text(p.levelLabels[j], p.levelLabelLength[j]));
  EXPECT_EQ(labels, (std::vector<std::string>{"x", "z", "x^2", "x*z", "z^2"}));
  EXPECT_EQ(p.labelsInDesignPool, 0);
}

// Three variables up to degree 3, each at most twice: the 16 multisets of
// tests/unit/effects/data/make_poly_terms.py, in its order.
TEST_F(Records, PolynomialTermsOfThreeVariables) {
  writeFile("t.csv", "y,x,yy,z\n1,2,3,4\n");
  ASSERT_EQ(describe("EFFECT p = POLY(x yy z / DEGREE=3 MDEGREE=2); MODEL y = p;"), 0);
  const std::vector<std::vector<int>> expected = {
#include "data/poly_terms.inc"
  };
  ASSERT_EQ(m_->ceCount, static_cast<int32_t>(expected.size()));
  const PolyDetails* d = m_->ces[0].poly;
  for (int32_t x = 0; x < m_->ceCount; ++x) {
    const ConstructedEffect& t = m_->ces[x];
    std::vector<int> positions;
    // Positions are taken relative to the first record's variable, which is x because the degree 1
    // terms come first. This keeps the expected table free of absolute variable indices, and it
    // relies on x, yy and z having consecutive ones.
    for (int32_t j = 0; j < t.contCount; ++j) positions.push_back(t.contIdx[j] - m_->ces[0].contIdx[0]);
    EXPECT_EQ(positions, expected[static_cast<size_t>(x)]) << x;
  }
  // Degree 1 has 3 terms, degree 2 has 6, and degree 3 has 10 less the three cubes that MDEGREE=2
  // forbids: 3 + 6 + 7 = 16.
  EXPECT_EQ(d->monomialCount, 16);
  // termStart holds the running totals of those counts, with the end as a last entry. A termParent
  // entry is the first term of the previous degree that the variable multiplies, and it goes on
  // from there to the end of that degree. For degree 3, x starts at term 4 (x*yy) and makes 5
  // terms, yy starts at 7 (yy*z) and makes 2, and z starts at 9, past the end, and makes none.
  EXPECT_EQ(std::vector<int32_t>(d->termStart, d->termStart + 4), (std::vector<int32_t>{0, 3, 9, 16}));
  // Row 1 (degree 1 to 2): every variable extends from itself; row 2: x^2
  // and yy^2 are not extended by their own variable.
  EXPECT_EQ(std::vector<int32_t>(d->termParent, d->termParent + 6), (std::vector<int32_t>{0, 1, 2, 4, 7, 9}));
}

TEST_F(Records, PolynomialStandardizeAndMoments) {
  writeFile("t.csv", "y,x,z\n1,2,3\n");
  ASSERT_EQ(describe("EFFECT p = POLY(x / DEGREE=3 STANDARDIZE(METHOD=MOMENTS)); MODEL y = z p;"), 0);
  const PolyDetails* d = m_->ces[0].poly;
  // The value 3 asks for both centring and scaling, so the sums and the sums of squares checked
  // below are both needed.
  EXPECT_EQ(d->standardize, 3);
  EXPECT_EQ(d->stdMethod, 1);
  EXPECT_EQ(text(d->prefix, d->prefixLength), "s_");
  ASSERT_NE(m_->moments1, nullptr);
  EXPECT_EQ(m_->moments2, nullptr);
  const int32_t x = m_->ces[0].contIdx[0];
  // z is in the model too but belongs to no polynomial, so moments are collected for x alone.
  ASSERT_EQ(m_->moments1->nMomentVars, 1);
  EXPECT_EQ(m_->moments1->momentVars[0], x);
  EXPECT_NE(m_->moments1->sum, nullptr);
  EXPECT_NE(m_->moments1->sumSq, nullptr);
}

// Only g is in the CLASS statement. PERIOD and WITHIN variables are added to the CLASS list by the
// builder, which makes the count 3, and they get paramCode 2 where the lagged variable keeps 0.
// The DESIGNROLE variable stays continuous.
TEST_F(Records, LagVariablesBecomeClassVariables) {
  writeFile("t.csv", "y,g,t,id,r\n1,a,1,1,1\n");
  ASSERT_EQ(describe("CLASS g; EFFECT l = LAG(g / PERIOD=t WITHIN=id DESIGNROLE=r NLAG=2); MODEL y = l;"), 0);
  const LagDetails* L = m_->ces[0].lag;
  ASSERT_NE(L, nullptr);
  EXPECT_EQ(L->firstTime, 2);
  EXPECT_EQ(m_->classCount, 3);
  EXPECT_EQ(m_->classVars[L->timeIdx].paramCode, 2);
  EXPECT_EQ(m_->classVars[L->groupIdx[0]].paramCode, 2);
  EXPECT_EQ(m_->classVars[L->lagVar].paramCode, 0);
  EXPECT_EQ(std::string(m_->contVars[L->switchIdx].info->name), "r");
  EXPECT_NE(L->alternative, nullptr);
  ASSERT_EQ(m_->lagTableCount, 1);
  // The model's list points to the effect's own details rather than to a copy, so what is stored
  // through one is seen through the other.
  EXPECT_EQ(m_->lagTables[0], L);
  // Without CLASS g the effect is refused. The step itself still ends with 0, so the refusal shows
  // in descResult_ and the message alone.
  EXPECT_EQ(describe("EFFECT l = LAG(g / PERIOD=t WITHIN=id); MODEL y = l;"), 0);
  EXPECT_EQ(descResult_, 1);
  EXPECT_EQ(msgs(), (std::vector<std::pair<int, std::string>>{{74, "g,l"}}));
}

TEST_F(Records, Delimiters) {
  writeFile("t.csv", "y,a,b\n1,u,v\n");
  struct Case {
    const char* options;
    char delimiter;
    std::vector<std::pair<int, std::string>> messages;
  };
  // A delimiter is a single character: of 'ab' the first is kept and message 64 tells so. These
  // messages leave the severity at 0, so the effect is built all the same.
  const Case cases[] = {
      {"", ' ', {}},
      {"DETAILS", ' ', {}},
      {"DETAILS(DELIMITER='+')", '+', {}},
      {"DETAILS(DELIMITER='')", ' ', {{65, "m"}}},
      {"DETAILS(DELIMITER='ab')", 'a', {{64, "m"}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.options);
    ASSERT_EQ(describe(std::string("CLASS a b; EFFECT m = MM(a b / ") + k.options + "); MODEL y = m;"), 0);
    EXPECT_EQ(m_->ces[0].delimiter, k.delimiter);
    EXPECT_EQ(msgs(), k.messages);
    EXPECT_EQ(m_->severity, 0);
  }
}

// Refused statements: the message, the severity, no built flag.
TEST_F(Records, RefusedStatements) {
  writeFile("t.csv", "y,a,b,x,w,c\n1,u,v,2,1,t\n");
  struct Case {
    const char* statements;
    std::vector<std::pair<int, std::string>> messages;
    int32_t severity;
  };
  // Several rows pin a limit. MM(a x c) reports x and c, so checking goes on after the first bad
  // variable. STARTLEVEL=8 alone fails against the default end scale of 7. LISTWITHBOUNDARY at
  // degree 3 needs at least 2 * 3 = 6 knots and gets 5. A natural cubic on 2 knots has just the
  // intercept and the linear column, and NOPOWERS takes both away, so no column is left.
  const Case cases[] = {
      {"CLASS a b; EFFECT m = MM(a b / WEIGHT=(w));", {{23, "m"}}, 1012},
      {"CLASS a; EFFECT m = MM(a x c);", {{24, "x,m"}, {24, "c,m"}}, 1012},
      {"CLASS a b; EFFECT m = MM(a b / WEIGHT=(w c));", {{25, "c,m"}}, 1012},
      {"CLASS a; EFFECT k = COLLECTION(a x c b);", {{25, "c,k"}, {25, "b,k"}}, 1012},
      {"EFFECT s = SPLINE(x c);", {{25, "c,s"}}, 1012},
      {"EFFECT p = POLY(c x);", {{25, "c,p"}}, 1012},
      {"CLASS a; EFFECT p = POLY(x a);", {{69, "p"}}, 1012},
      {"CLASS a; EFFECT l = LAG(a / WITHIN=b);", {{76, "l"}}, 1012},
      {"CLASS a; EFFECT l = LAG(a / PERIOD=b);", {{75, "l"}}, 1012},
      {"CLASS a; EFFECT l = LAG(a / PERIOD=b WITHIN=x DESIGNROLE=c);", {{25, "c,l"}}, 1012},
      {"EFFECT s = SPLINE(x / KNOTMETHOD=MULTISCALE(STARTLEVEL=3 ENDSCALE=2));", {{81, "3,2,s"}}, 1012},
      {"EFFECT s = SPLINE(x / KNOTMETHOD=MULTISCALE(STARTLEVEL=8));", {{81, "8,7,s"}}, 1012},
      {"EFFECT s = SPLINE(x / BASIS=TPF(NOPOWERS) KNOTMETHOD=EQUAL(0));", {{73, "s"}}, 1012},
      {"EFFECT s = SPLINE(x / NATURALCUBIC KNOTMETHOD=EQUAL(2) BASIS=TPF(NOPOWERS));", {{86, ""}, {73, "s"}}, 1012},
      {"EFFECT s = SPLINE(x / NATURALCUBIC KNOTMETHOD=LIST(1 2 2 3));", {{90, "s"}}, 1012},
      {"EFFECT s = SPLINE(x / KNOTMETHOD=LISTWITHBOUNDARY(0 1 2 3 4));", {{61, "3,6"}}, 1012},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.statements);
    ASSERT_EQ(describe(std::string(k.statements) + " MODEL y = x;"), 0);
    EXPECT_EQ(descResult_, 1);
    EXPECT_EQ(msgs(), k.messages);
    EXPECT_EQ(m_->severity, k.severity);
    // The flag stays 0 after a refusal, which sets this outcome apart from a step that had no
    // EFFECT statement and therefore no records.
    EXPECT_EQ(m_->constructedBuilt, 0);
  }
}

// Column counts of the first pass: a natural cubic with NOPOWERS loses its
// intercept and linear columns only, so three or four knots still give columns.
TEST_F(Records, NaturalCubicWithoutPowersKeepsItsKnotColumns) {
  writeFile("t.csv", "y,x\n1,2\n");
  // A natural cubic has as many columns as knots. Without the intercept and the linear column,
  // three knots leave one column and four leave two.
  for (const char* knots : {"EQUAL(3)", "EQUAL(4)", "LIST(1 2 3)"}) {
    SCOPED_TRACE(knots);
    ASSERT_EQ(describe(std::string("EFFECT s = SPLINE(x / NATURALCUBIC BASIS=TPF(NOPOWERS) KNOTMETHOD=") + knots +
                       "); MODEL y = s;"),
              0);
    EXPECT_EQ(descResult_, 0);
    EXPECT_EQ(msgs(), (std::vector<std::pair<int, std::string>>{}));
  }
}

// A polynomial whose terms cannot be counted in 32 bits is exhausted memory.
TEST_F(Records, TooManyPolynomialTermsIsExhaustedMemory) {
  std::string header = "y", row = "1";
  for (int i = 1; i <= 30; ++i) {
    header += ",x" + std::to_string(i);
    row += ",1";
  }
  writeFile("t.csv", header + "\n" + row + "\n");
  // Thirty variables up to degree 30 have C(60,30) - 1 terms, about 1.2e17. MDEGREE=1 reduces that
  // to the nonempty subsets, 2^30 - 1, and the same end code is expected. NOSEPARATE makes a
  // single record but needs just as many columns.
  for (const char* options : {"DEGREE=30", "DEGREE=30 NOSEPARATE", "DEGREE=30 MDEGREE=1"}) {
    SCOPED_TRACE(options);
    EXPECT_EQ(describe(std::string("EFFECT p = POLY(x1-x30 / ") + options + "); MODEL y = p;"), 1016);
  }
}

}  // namespace
}  // namespace effects_test

namespace effects_test {
namespace {

// Every allocation of the builder failing in turn: exhausted memory (1016),
// never a record filled through a block that was not supplied.
TEST_F(Records, EachFailedAllocationOfTheBuilderIsExhaustedMemory) {
  writeFile("t.csv", "y,a,b,x,z,w1,w2,t,id\n1,u,v,2,3,1,1,1,1\n");
  // The statements cover multimember, collection, spline, polynomial and lag records with their
  // optional arrays, so that the allocations of these branches take their turn at failing.
  const std::string statements =
      "CLASS a b; EFFECT m = MM(a b / WEIGHT=(w1 w2) DETAILS(DELIMITER='+')); EFFECT c = COLLECTION(a x); "
      "EFFECT s = SPLINE(x z / SPLIT KNOTMETHOD=MULTISCALE(ENDSCALE=1)); "
      "EFFECT p = POLY(x z / DEGREE=3 MDEGREE=2 STANDARDIZE(METHOD=WMOMENTS)); "
      "EFFECT q = POLY(x / DEGREE=2 NOSEPARATE STANDARDIZE(METHOD=MOMENTS)); "
      "EFFECT l = LAG(a / PERIOD=t WITHIN=(id b) DESIGNROLE=w1); MODEL y = m c s p q l;";
  int failed = 0;
  bool completed = false;
  // The host is started again for every k, with the k-th allocation set to fail. The loop ends
  // once k lies beyond the last allocation and the step succeeds; the bound of 20000 keeps it
  // finite if that does not happen.
  for (int64_t k = 1; k < 20000 && !completed; ++k) {
    vorn::HostOptions o;
    o.workDir = work_.string();
    o.failAllocAt = k;
    start(o);
    const int32_t code = describe(statements);
    // A failure outside the builder, for instance while the statements are parsed, is neither
    // counted nor checked here; the loop just moves on to the next k.
    if (inBuilder_) {
      EXPECT_EQ(code, 1016) << k;
      ++failed;
    } else if (code == 0 && descResult_ == 0) {
      completed = true;
    }
  }
  EXPECT_TRUE(completed);
  // Guards against a loop that completes without having hit the builder often enough to prove
  // anything.
  EXPECT_GT(failed, 100);
}

}  // namespace
}  // namespace effects_test
