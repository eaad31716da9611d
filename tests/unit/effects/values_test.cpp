// Design rows of hand-made constructed-effect records: each record is the
// only part of the model's one effect, so the row is its values.
#include <cmath>
#include <cstring>
#include <vector>

#include "numeric/basic.h"
#include "unit/effects/effects_fixture.h"

namespace effects_test {
namespace {

#include "data/bspline_expected.inc"

// The observation: continuous values, CLASS levels (with their level counts).
struct Obs {
  // The records' contIdx entries index x and their classIdx entries index levels. Levels count
  // from 0, and -1 stands for an absent one. levelCounts runs parallel to levels.
  std::vector<double> x;
  std::vector<int32_t> levels;
  std::vector<int32_t> levelCounts;
};

class Values : public Records {
 protected:
  // Builds the smallest model that zdesignrow can work on: one effect whose only part is the given
  // record. The model lives on the stack and points into local copies, so it is valid for this one
  // call, while ce and its values buffer belong to the caller and are written to.
  std::vector<double> row(ConstructedEffect& ce, const Obs& o) {
    std::vector<VarRec> classes(o.levelCounts.size());
    for (size_t k = 0; k < classes.size(); ++k) classes[k].levelCount = o.levelCounts[k];
    std::vector<double> x = o.x;
    std::vector<int32_t> levels = o.levels;
    int32_t zero = 0;
    EffectRec e{};
    e.ceCount = 1;
    e.ceIdx = &zero;
    e.colCount = ce.colCount;
    ModelDesc m{};
    m.ceCount = 1;
    m.ces = &ce;
    m.effectCount = 1;
    m.effects = &e;
    m.colCount = ce.colCount;
    m.classCount = static_cast<int32_t>(classes.size());
    m.classVars = classes.data();
    DesignCtx c{};
    c.model = &m;
    c.curValues = x.data();
    c.curLevels = levels.data();
    // The filler -99 makes a column that was not written stand out in the comparison.
    std::vector<double> out(static_cast<size_t>(ce.colCount), -99);
    runStep([&] { zdesignrow(&c, nullptr, nullptr, out.data()); });
    return out;
  }
  static void expectRow(const std::vector<double>& got, const std::vector<double>& want, double tol = 0) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t j = 0; j < want.size(); ++j) {
      // A missing value is recognised by zismiss, since a distance to it has no meaning. With the
      // default tolerance of 0 the other values must agree exactly.
      if (zismiss(want[j])) {
        EXPECT_TRUE(zismiss(got[j])) << j;
      } else {
        EXPECT_NEAR(got[j], want[j], tol) << j;
      }
    }
  }
};

// Sets what the record kinds have in common. The caller keeps ownership of values, which must hold
// at least as many doubles as there are columns.
ConstructedEffect record(int32_t type, int32_t columns, double* values) {
  ConstructedEffect ce{};
  ce.type = type;
  ce.colCount = ce.valueCount = columns;
  ce.values = values;
  return ce;
}

TEST_F(Values, Multimember) {
  double v[2];
  int32_t members[] = {0, 1}, weights[] = {0, 1};
  // A map turns a member's level into a column. The second one swaps the levels, so levels 0 and 1
  // of the two members meet in column 0, while levels 0 and 0 go to columns 0 and 1.
  int32_t mapA[] = {0, 1}, mapB[] = {1, 0};
  int32_t* maps[] = {mapA, mapB};
  struct Case {
    const char* what;
    bool stdize, weighted;
    Obs o;
    std::vector<double> want;
  };
  // STDIZE divides by the sum of the weights, with 1 for a member that has none: two members on
  // one column give 2 unscaled and 2 / 2 = 1 scaled. A sum that is tiny but not zero clears the
  // row, an exact zero leaves it unscaled, and a missing weight clears it as well.
  const Case cases[] = {
      {"both members on one column", false, false, {{}, {0, 1}, {2, 2}}, {2, 0}},
      {"the same, STDIZE", true, false, {{}, {0, 1}, {2, 2}}, {1, 0}},
      {"one member absent", false, false, {{}, {-1, 1}, {2, 2}}, {1, 0}},
      {"weights on two columns, STDIZE", true, true, {{0.3, 0.7}, {0, 0}, {2, 2}}, {0.3, 0.7}},
      {"weights summing to 1e-13, STDIZE", true, true, {{0.3e-13, 0.7e-13}, {0, 0}, {2, 2}}, {0, 0}},
      {"weights summing to 0, STDIZE: unscaled", true, true, {{1, -1}, {0, 0}, {2, 2}}, {1, -1}},
      {"a missing weight, STDIZE", true, true, {{zmissing(), 1}, {0, 0}, {2, 2}}, {0, 0}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ConstructedEffect ce = record(kCeMultimember, 2, v);
    ce.classCount = 2;
    ce.classIdx = members;
    ce.memberLevelMaps = maps;
    // The field named weighted carries STDIZE. Whether weights are used follows from contCount,
    // which stays 0 in the unweighted cases.
    ce.weighted = k.stdize;
    if (k.weighted) {
      ce.contCount = 2;
      ce.contIdx = weights;
    }
    // The tolerance has to be far below 3e-14, or the unscaled weights of the 1e-13 case would
    // pass for zeros.
    expectRow(row(ce, k.o), k.want, 1e-16);
  }
}

TEST_F(Values, Collection) {
  double v[4];
  int32_t conts[] = {0}, classes[] = {0};
  ConstructedEffect ce = record(kCeCollection, 4, v);
  ce.contCount = 1;
  ce.contIdx = conts;
  ce.classCount = 1;
  ce.classIdx = classes;
  // The continuous value comes first and the level indicators follow, so level 1 of 3 sets column
  // 1 + 1 = 2. With an absent level the indicators stay 0, but the continuous column is still
  // filled.
  expectRow(row(ce, {{2.5}, {1}, {3}}), {2.5, 0, 1, 0});
  expectRow(row(ce, {{2.5}, {-1}, {3}}), {2.5, 0, 0, 0});
}

TEST_F(Values, TruncatedPowersAndNaturalCubics) {
  struct Case {
    const char* what;
    bool natural;
    int powers;
    std::vector<double> knots;
    double x;
    std::vector<double> want;
  };
  // The powers of x come first, then one truncated power per knot. At x = 3 the knot 1 gives (3 -
  // 1)^3 = 8, the first knot 2 gives 1^3 and its repeat 1^2. For the natural cubic on 0 to 3, the
  // column of knot 0 at x = 0.5 is 0.5^3 / 3, divided by the distance to the last knot, and knot 1
  // gives 0 because x lies below it.
  const Case cases[] = {
      {"repeated knot takes power 2", false, 2, {1, 2, 2}, 3, {1, 3, 9, 27, 8, 1, 1}},
      {"NOINT", false, 1, {1, 2, 2}, 3, {3, 9, 27, 8, 1, 1}},
      {"NOPOWERS, x below the knots", false, 0, {1, 2, 2}, 0.5, {0, 0, 0}},
      {"natural cubic", true, 2, {0, 1, 2, 3}, 0.5, {1, 0.5, 0.5 * 0.5 * 0.5 / 3, 0}},
      {"natural cubic with two knots", true, 2, {0, 1}, 0.5, {1, 0.5}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::vector<double> t = k.knots;
    int32_t K = static_cast<int32_t>(t.size());
    double* knots[] = {t.data()};
    SplineDetails s{};
    s.basis = kBasisTpf;
    s.naturalCubic = k.natural;
    s.degree = 3;
    s.powers = static_cast<uint8_t>(k.powers);
    s.knotCounts = &K;
    s.knots = knots;
    s.nBasis = static_cast<int32_t>(k.want.size());
    std::vector<double> v(k.want.size());
    int32_t var[] = {0};
    ConstructedEffect ce = record(kCeSpline, s.nBasis, v.data());
    ce.contCount = 1;
    ce.contIdx = var;
    ce.spline = &s;
    expectRow(row(ce, {{k.x}, {}, {}}), k.want, 1e-15);
  }
}

// Degree 3 on the knots the placement gives for [0, 8] with 3 equal knots,
// against R's splineDesign with a knot added at each end, and on repeated
// boundary knots against bs().
TEST_F(Values, BsplineAgreesWithR) {
  // The boundaries lie slightly outside 0 and 8, so the end points of the data fall strictly
  // between them and still get a full set of basis values.
  const double lb = -1.110223024625157e-13, ub = 8.000000000000112;
  const double xs[] = {0, 1, 3, 5.5, 8};
  struct Case {
    const char* what;
    std::vector<double> knots;
    const std::vector<std::vector<double>>* want;
  };
  const Case cases[] = {
      {"placed knots", {-4, -2, lb, 2, 4, 6, ub, 10, 12}, &kSplineDesign},
      {"boundary knots repeated", {lb, lb, lb, 2, 4, 6, ub, ub, ub}, &kBs},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::vector<double> t = k.knots;
    int32_t K = static_cast<int32_t>(t.size());
    double* knots[] = {t.data()};
    // Work space for one evaluation: degree + 1 = 4 basis values can be nonzero at one x, and the
    // knot differences to both sides take 2 * 3 = 6.
    double basis[4], work[6];
    SplineDetails s{};
    s.basis = kBasisBspline;
    s.degree = 3;
    s.knotCounts = &K;
    s.knots = knots;
    // Three inner knots at degree 3 give 3 + 3 + 1 = 7 columns.
    s.nBasis = 7;
    s.basisWork = basis;
    s.knotWork = work;
    double v[7];
    int32_t var[] = {0};
    ConstructedEffect ce = record(kCeSpline, 7, v);
    ce.contCount = 1;
    ce.contIdx = var;
    ce.spline = &s;
    for (size_t i = 0; i < 5; ++i) {
      SCOPED_TRACE(xs[i]);
      expectRow(row(ce, {{xs[i]}, {}, {}}), (*k.want)[i], 1e-14);
    }
  }
}

// Least-squares residual of y on the columns of A (normal equations by
// Gaussian elimination; A has full column rank here).
double residual(const std::vector<std::vector<double>>& A, const std::vector<double>& y) {
  const size_t n = A.size(), p = A[0].size();
  // M is the matrix A'A with A'y as an extra last column, so that elimination treats both
  // together.
  std::vector<std::vector<double>> M(p, std::vector<double>(p + 1, 0));
  for (size_t i = 0; i < n; ++i)
    for (size_t a = 0; a < p; ++a) {
      for (size_t b = 0; b < p; ++b) M[a][b] += A[i][a] * A[i][b];
      M[a][p] += A[i][a] * y[i];
    }
  // There is no pivoting: full column rank keeps the diagonal entries of A'A positive during
  // elimination.
  for (size_t c = 0; c < p; ++c)
    for (size_t r = c + 1; r < p; ++r) {
      const double f = M[r][c] / M[c][c];
      for (size_t k = c; k <= p; ++k) M[r][k] -= f * M[c][k];
    }
  std::vector<double> b(p);
  // Solves from the last coefficient back. The decrement inside the condition lets the unsigned
  // index reach 0 without wrapping around in the body.
  for (size_t c = p; c-- > 0;) {
    double s = M[c][p];
    for (size_t k = c + 1; k < p; ++k) s -= M[c][k] * b[k];
    b[c] = s / M[c][c];
  }
  double r2 = 0;
  for (size_t i = 0; i < n; ++i) {
    double f = 0;
    for (size_t a = 0; a < p; ++a) f += A[i][a] * b[a];
    r2 += (y[i] - f) * (y[i] - f);
  }
  return std::sqrt(r2);
}

// The two natural cubic bases have different columns but should span the same functions. Comparing
// values would therefore fail, and instead the columns are regressed one by one on R's basis,
// where a negligible residual shows that they lie in its span.
TEST_F(Values, NaturalCubicColumnsLieInTheSpanOfR) {
  std::vector<double> t = {0, 1, 2.5, 4, 6};
  int32_t K = 5;
  double* knots[] = {t.data()};
  SplineDetails s{};
  s.basis = kBasisTpf;
  s.naturalCubic = 1;
  s.degree = 3;
  s.powers = 2;
  s.knotCounts = &K;
  s.knots = knots;
  s.nBasis = 5;
  double v[5];
  int32_t var[] = {0};
  ConstructedEffect ce = record(kCeSpline, 5, v);
  ce.contCount = 1;
  ce.contIdx = var;
  ce.spline = &s;
  std::vector<std::vector<double>> ours;
  for (double x : kNaturalX) ours.push_back(row(ce, {{x}, {}, {}}));
  for (size_t j = 0; j < 5; ++j) {
    std::vector<double> column;
    double size = 0;
    for (const auto& r : ours) {
      column.push_back(r[j]);
      // The bound grows with the largest value in the column, because cubic columns are much
      // larger than the constant one and carry larger rounding errors.
      size = std::max(size, std::fabs(r[j]));
    }
    EXPECT_LT(residual(kNs, column), 1e-9 * size) << "column " << j;
  }
}

TEST_F(Values, Polynomials) {
  // One variable, centred, degree 2; two variables standardised, degree 2.
  int32_t start1[] = {0, 1, 2}, parent1[] = {0}, var1[] = {0};
  double centre1[] = {10}, z1[1], v1[2];
  PolyDetails p1{};
  p1.nVars = 1;
  p1.degreeCount = 2;
  p1.monomialCount = 2;
  // With 1 the values are only centred, so no scales are supplied: 12 - 10 = 2, and its square is
  // 4.
  p1.standardize = 1;
  p1.centers = centre1;
  p1.stdValues = z1;
  p1.termStart = start1;
  p1.termParent = parent1;
  ConstructedEffect a = record(kCePolynomial, 2, v1);
  a.contCount = 1;
  a.contIdx = var1;
  a.poly = &p1;
  expectRow(row(a, {{12}, {}, {}}), {2, 4});

  // Terms 0 and 1 are the variables and terms 2 to 4 have degree 2. The first variable multiplies
  // from term 0 on, giving u * u and u * w; the second starts at term 1 and adds w * w, so no
  // product appears twice.
  int32_t start2[] = {0, 2, 5}, parent2[] = {0, 1}, var2[] = {0, 1};
  double centre2[] = {65, 22}, scale2[] = {15, 5}, z2[2], v2[5];
  PolyDetails p2{};
  p2.nVars = 2;
  p2.degreeCount = 2;
  p2.monomialCount = 5;
  p2.standardize = 3;
  p2.centers = centre2;
  p2.scales = scale2;
  p2.stdValues = z2;
  p2.termStart = start2;
  p2.termParent = parent2;
  ConstructedEffect b = record(kCePolynomial, 5, v2);
  b.contCount = 2;
  b.contIdx = var2;
  b.poly = &p2;
  const double u = (80.0 - 65) / 15, w = (27.0 - 22) / 5;
  expectRow(row(b, {{80, 27}, {}, {}}), {u, w, u * u, u * w, w * w});
}

// Lag of a CLASS variable with 2 levels over 2 subjects and 3 periods.
TEST_F(Values, Lag) {
  // Cells (subject, period): 1 + the lagged level of that observation, 0 for none.
  int32_t cells[] = {2, 1, 0, 0, 2, 1};
  LagTable table{cells, nullptr, 2};
  int32_t within[] = {1};
  LagDetails L{};
  L.firstTime = 1;
  L.groupCount = 1;
  L.groupIdx = within;
  L.timeIdx = 2;
  // With three periods per subject, a cell is found at subject * 3 + period. Subject 0 in period 1
  // with lag 1 reads cell 0, which holds 2, and so gets level 1.
  L.stride = 3;
  L.curLag = -1;
  L.builtin = &table;
  L.lagVar = 0;
  double v[2];
  int32_t lagged[] = {0};
  struct Case {
    const char* what;
    int32_t subject, period;
    std::vector<double> want;
  };
  const double dot = zmissing();
  // Two kinds of empty result must be kept apart. A period before firstTime, or an absent one, has
  // no lag by design and gives zeros; a lagged cell without an observation gives missing values.
  const Case cases[] = {
      {"first period", 0, 0, {0, 0}},
      {"level 1 one period earlier", 0, 1, {0, 1}},
      {"level 0 one period earlier", 0, 2, {1, 0}},
      {"no observation one period earlier", 1, 1, {dot, dot}},
      {"absent period", 1, -1, {0, 0}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ConstructedEffect ce = record(kCeLag, 2, v);
    ce.classCount = 1;
    ce.classIdx = lagged;
    ce.lag = &L;
    // The observation's own level is 0 throughout, so a 1 in the second column can come only from
    // the table.
    expectRow(row(ce, {{}, {0, k.subject, k.period}, {2, 2, 3}}), k.want);
    EXPECT_EQ(L.curLag, -1) << "the lagged column is set back";
  }
}

}  // namespace
}  // namespace effects_test
