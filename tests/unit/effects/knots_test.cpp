// Knot placement on hand-made spline records: interior knots, B-spline
// boundary knots and margins, basis column counts, and the percentile rule
// read from a utility store.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "effects/ce_pass.h"
#include "numeric/basic.h"
#include "unit/effects/effects_fixture.h"

namespace effects_test {
namespace {

// Runs the knot placement routines on hand-built records, without parsing statements or reading a
// data set. place() wraps a SplineDetails in the small model, variable and effect records the
// routines take, and calls zknots for a B-spline basis or ztpfknots for truncated powers inside a
// step. Its knots are compared with exact equality, so expected values have to round just as the
// computed ones do. The Percentiles fixture instead writes records to a store and asks zpctlknot
// for one knot at a time.
const double kLb = -1.110223024625157e-13, kUb = 8.000000000000112;

struct Sample {
  std::vector<double> x;
  int32_t n;
  std::vector<double> knots;
};
const Sample kSamples[] = {
#include "data/percentiles_expected.inc"
};

class Knots : public Records {
 protected:
  struct Placed {
    int32_t result;
    std::vector<double> knots;
    int32_t nBasis;
  };
  // One variable of range [lo, hi]; the spline's options as given.
  Placed place(SplineDetails s, double lo, double hi) {
    VarRec v{};
    HostVarInfo info{};
    info.name = "x";
    info.nameLength = 1;
    v.info = &info;
    // The range is stored as centre and half-range: [0, 8] becomes 4 and 4.
    v.centre = (lo + hi) / 2;
    v.halfRange = (hi - lo) / 2;
    ModelDesc m{};
    m.contCount = 1;
    m.contVars = &v;
    int32_t var = 0, count = 0;
    double* knots = nullptr;
    s.knotCounts = &count;
    s.knots = &knots;
    ConstructedEffect ce{};
    ce.type = kCeSpline;
    ce.contCount = 1;
    ce.contIdx = &var;
    ce.spline = &s;
    Placed out{-1, {}, 0};
    mark_ = step().contains("messages") ? step()["messages"].size() : 0;
    runStep([&] {
      DesignData d{};
      d.pool = hostPoolCreate(0, 1024, 0x1006);
      DesignCtx c{};
      c.data = &d;
      c.model = &m;
      PctlStores ps{};
      out.result = s.basis == kBasisBspline ? zknots(&ce, &m, &c, &ps) : ztpfknots(&ce, &m, &c, &ps);
      // The knots are copied out here, before the pool is destroyed.
      if (out.result == 0 && knots != nullptr) out.knots.assign(knots, knots + count);
      out.nBasis = s.nBasis;
      if (out.result == 0) EXPECT_EQ(ce.colCount, s.nBasis);
      hostPoolDestroy(d.pool);
    });
    return out;
  }
  static SplineDetails bspline(int32_t degree, int32_t n) {
    SplineDetails s{};
    s.basis = kBasisBspline;
    s.knotMethod = kKnotEqual;
    s.degree = degree;
    s.nKnots = n;
    s.powers = 2;
    s.knotMin = s.knotMax = zmissing();
    return s;
  }
};

TEST_F(Knots, BsplineKnotVectors) {
  struct Case {
    const char* what;
    SplineDetails s;
    double lo, hi;
    std::vector<double> knots;
    int32_t nBasis;
  };
  SplineDetails boundary = bspline(3, 3);
  boundary.dataBoundary = 1;
  SplineDetails low = bspline(3, 3);
  low.knotMin = -10;
  SplineDetails ignored = bspline(3, 3);
  ignored.knotMin = kLb;
  SplineDetails high = bspline(3, 3);
  // The right side runs from ub to 20 in two equal steps, about 8, 14 and 20.
  high.knotMax = 20;
  SplineDetails flat = bspline(0, 3);
  SplineDetails flatMax = bspline(0, 3);
  flatMax.knotMax = 20;
  // Degree 1 has one boundary knot a side, so the limits replace lb and ub outright; the interior
  // knot still comes from the data range.
  SplineDetails linear = bspline(1, 1);
  linear.knotMin = -5;
  linear.knotMax = 9;
  // i (lb - KNOTMIN) / (d - 1) from KNOTMIN: the last is lb up to rounding.
  const double mid = -10 + (kLb + 10) / 2, last = -10 + 2 * (kLb + 10) / 2;
  // Equal spacing on [0, 8] with three knots is 8 / 4 = 2, giving 2, 4 and 6. Degree 3 adds three
  // knots on each side, starting at lb and ub, for nine knots and 3 + 3 + 1 = 7 basis columns.
  // Degree 0 has just one boundary knot, on the right.
  const Case cases[] = {
      {"EQUAL(3) degree 3", bspline(3, 3), 0, 8, {-4, -2, kLb, 2, 4, 6, kUb, 10, 12}, 7},
      {"DATABOUNDARY", boundary, 0, 8, {kLb, kLb, kLb, 2, 4, 6, kUb, kUb, kUb}, 7},
      {"KNOTMIN=-10", low, 0, 8, {-10, mid, last, 2, 4, 6, kUb, 10, 12}, 7},
      {"KNOTMIN at lb is ignored", ignored, 0, 8, {-4, -2, kLb, 2, 4, 6, kUb, 10, 12}, 7},
      {"KNOTMAX=20", high, 0, 8, {-4, -2, kLb, 2, 4, 6, kUb, kUb + (20 - kUb) / 2, 20}, 7},
      {"degree 0", flat, 0, 8, {2, 4, 6, kUb}, 4},
      {"degree 0, KNOTMAX", flatMax, 0, 8, {2, 4, 6, 20}, 4},
      {"degree 1, both limits", linear, 0, 8, {-5, 4, 9}, 3},
      {"no interior knot", bspline(2, 0), 0, 8, {-8, kLb, kUb, 16}, 3},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const Placed p = place(k.s, k.lo, k.hi);
    ASSERT_EQ(p.result, 0);
    EXPECT_EQ(p.knots, k.knots);
    EXPECT_EQ(p.nBasis, k.nBasis);
  }
}

// The margin: 1.110223024625157e-13 up to degree 11, a hundred times that
// at degree 12; ten-fold while it does not move the end of the range.
TEST_F(Knots, BoundaryMargins) {
  SplineDetails d11 = bspline(11, 1), d12 = bspline(12, 1);
  d11.dataBoundary = d12.dataBoundary = 1;
  EXPECT_EQ(place(d11, 0, 8).knots.front(), -1.110223024625157e-13);
  EXPECT_EQ(place(d12, 0, 8).knots.front(), -1.110223024625157e-11);
  SplineDetails big = bspline(3, 3);
  big.dataBoundary = 1;
  // Doubles just below 1e6 lie about 1.2e-10 apart, so a margin of 1.1e-13 is lost in rounding.
  // Three tenfold steps bring it to 1.1e-10, which moves the end by one representable value.
  const double lb = place(big, 1e6, 1e6 + 8).knots.front();
  EXPECT_EQ(lb, 999999.9999999999);
  EXPECT_EQ(lb, std::nextafter(1e6, 0.0));
}

TEST_F(Knots, TruncatedPowerColumns) {
  struct Case {
    int powers;
    bool natural;
    int32_t n;
    int32_t columns;
  };
  // With degree 3 and three knots, powers 2 adds four columns to the one for each knot, powers 1
  // adds three and powers 0 none. A natural cubic gives as many columns as knots with powers 2,
  // and two fewer with powers 0.
  for (const Case& k : {Case{2, false, 3, 7}, Case{1, false, 3, 6}, Case{0, false, 3, 3}, Case{2, true, 3, 3},
                        Case{2, true, 2, 2}, Case{0, true, 3, 1}}) {
    SCOPED_TRACE(testing::Message() << k.powers << " " << k.natural << " " << k.n);
    SplineDetails s = bspline(3, k.n);
    s.basis = kBasisTpf;
    s.powers = static_cast<uint8_t>(k.powers);
    s.naturalCubic = k.natural;
    const Placed p = place(s, 0, 8);
    ASSERT_EQ(p.result, 0);
    EXPECT_EQ(p.nBasis, k.columns);
    EXPECT_EQ(p.knots.size(), static_cast<size_t>(k.n));
  }
}

TEST_F(Knots, ListedKnots) {
  double list[] = {1, 5};
  SplineDetails s = bspline(3, 2);
  s.knotMethod = kKnotList;
  s.knotList = list;
  EXPECT_EQ(place(s, 2, 9).result, 1);
  EXPECT_EQ(msgs(), (std::vector<std::pair<int, std::string>>{{63, "x"}}));
  list[0] = 2;
  list[1] = 9;
  EXPECT_EQ(place(s, 2, 9).result, 0);
  // Fractions are taken of the range [2, 10]: 2 + 0.25 * 8 = 4 and 2 + 0.5 * 8 = 6.
  double fractions[] = {0.25, 0.5};
  s.knotMethod = kKnotRangeFractions;
  s.knotList = fractions;
  const double lb = 2 - 1.110223024625157e-13, ub = 10 + 1.110223024625157e-13;
  EXPECT_EQ(place(s, 2, 10).knots, (std::vector<double>{lb, lb, lb, 4, 6, ub, ub, ub}));
  // LISTWITHBOUNDARY checks interior positions only; degree 0 with one
  // value has none.
  double one[] = {5};
  SplineDetails b = bspline(0, 1);
  b.knotMethod = kKnotListWithBoundary;
  b.knotList = one;
  const Placed p = place(b, 0, 8);
  EXPECT_EQ(p.result, 0);
  EXPECT_EQ(p.knots, (std::vector<double>{5}));
  // At degree 3 the first and last three of the seven values are boundary knots, which leaves -1
  // as the one interior knot, outside [0, 8].
  double outside[] = {0, 0, 0, -1, 10, 10, 10};
  SplineDetails w = bspline(3, 7);
  w.knotMethod = kKnotListWithBoundary;
  w.knotList = outside;
  EXPECT_EQ(place(w, 0, 8).result, 1);
  EXPECT_EQ(msgs(), (std::vector<std::pair<int, std::string>>{{91, "x"}}));
}

// The percentile rule on a sorted store: without frequencies one value a
// record, with them (value, frequency) records read forward.
class Percentiles : public Records {
 protected:
  std::vector<double> knots(const std::vector<double>& records, bool withFreq, double N, int32_t n) {
    std::vector<double> out;
    runStep([&] {
      HostStoreAttr attr{};
      attr.mode = kStoreModeRecords;
      HostStore* s = nullptr;
      ASSERT_EQ(hostStoreOpen(&attr, &s), 0);
      if (!records.empty()) hostStoreWrite(s, records.data(), 8 * static_cast<int64_t>(records.size()));
      hostStoreRewind(s, 0);
      // One reader serves all n calls and keeps its place in the store, so knots must be asked for
      // in ascending order.
      PctlReader r{0, zmissing(), zmissing(), 0};
      for (int32_t k = 1; k <= n; ++k) out.push_back(zpctlknot(s, N, withFreq, k, n, &r));
      hostStoreClose(s, 1);
    });
    return out;
  }
};

TEST_F(Percentiles, StatedCases) {
  std::vector<double> ten, ones;
  for (int v = 1; v <= 10; ++v) {
    ten.push_back(v);
    ones.insert(ones.end(), {static_cast<double>(v), 1.0});
  }
  // Knot k sits at position 10k / 4: 2.5 rounds up to the third value, 5 is whole and averages the
  // fifth and sixth to 5.5, and 7.5 gives the eighth.
  EXPECT_EQ(knots(ten, false, 10, 3), (std::vector<double>{3, 5.5, 8}));
  EXPECT_EQ(knots(ones, true, 10, 3), (std::vector<double>{2, 4.5, 7}));
  EXPECT_EQ(knots({1, 3, 2, 1, 5, 4, 9, 2}, true, 10, 3), (std::vector<double>{1, 5, 5}));
  // Nine knots on 1..90: position 63 is exact within the rule's tolerance.
  std::vector<double> ninety;
  for (int v = 1; v <= 90; ++v) ninety.push_back(v);
  // 90 * 7 / 10 = 63 is whole, so the seventh knot averages 63 and 64.
  EXPECT_EQ(knots(ninety, false, 90, 9)[6], 63.5);
  // A position below 1 takes the first value, with or without frequencies.
  EXPECT_EQ(knots({4, 7}, false, 2, 3).front(), 4);
  EXPECT_EQ(knots({4, 1, 7, 1}, true, 2, 3).front(), 4);
  // An empty store (no usable observation) leaves the knots missing.
  for (double k : knots({}, false, 0, 2)) EXPECT_TRUE(zismiss(k));
}

TEST_F(Percentiles, AgreeWithRType2) {
  for (const Sample& s : kSamples) {
    std::vector<double> x = s.x;
    std::sort(x.begin(), x.end());
    const std::vector<double> got = knots(x, false, static_cast<double>(x.size()), s.n);
    ASSERT_EQ(got.size(), s.knots.size());
    // The tolerance is relative, so an expected knot of 0 has to match exactly.
    for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], s.knots[k], 1e-14 * std::fabs(s.knots[k])) << k;
  }
}

}  // namespace
}  // namespace effects_test
