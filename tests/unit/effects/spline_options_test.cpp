// Spline options resolved into SplineDetails: defaults, the basis, the
// warnings of unfitting combinations and the thinning of listed knots.
#include <cmath>

#include "numeric/basic.h"
#include "unit/effects/effects_fixture.h"

namespace effects_test {
namespace {

// Holds the resolved options as plain values, so that a case compares them in one step and a
// mismatch prints the whole set.
struct Resolved {
  int basis, degree, method, nKnots, powers, separate, startScale, endScale;
  bool limits;  // KNOTMIN/KNOTMAX kept
  bool operator==(const Resolved&) const = default;
};
// Lets the test library print the fields by name when a comparison fails.
std::ostream& operator<<(std::ostream& o, const Resolved& r) {
  return o << "{basis " << r.basis << " degree " << r.degree << " method " << r.method << " nKnots " << r.nKnots
           << " powers " << r.powers << " separate " << r.separate << " scales " << r.startScale << ".."
           << r.endScale << " limits " << r.limits << "}";
}

using Messages = std::vector<std::pair<int, std::string>>;

TEST_F(Records, SplineOptions) {
  writeFile("t.csv", "y,x\n1,2\n");
  struct Case {
    const char* options;
    Resolved r;
    Messages messages;
  };
  // At most degree + 1 equal knots are kept. In LIST(3 1 2 2 2 2 2) at degree 3 one of the five 2s
  // goes, so 7 knots become 6; at degree 0 a value may stand once, so 4 become 3. An unfitting
  // option is replaced or dropped with a warning: MULTISCALE under TPF falls back to method 1 with
  // 3 knots. The powers value is 2 with the intercept, 1 under NOINT and 0 under NOPOWERS.
  const Case cases[] = {
      {"", {1, 3, 1, 3, 2, 0, 0, 0, false}, {}},
      {"NATURALCUBIC", {2, 3, 1, 3, 2, 0, 0, 0, false}, {}},
      {"NATURALCUBIC DEGREE=2", {2, 3, 1, 3, 2, 0, 0, 0, false}, {{87, "s"}}},
      {"NATURALCUBIC BASIS=BSPLINE", {2, 3, 1, 3, 2, 0, 0, 0, false}, {{88, "s"}}},
      {"BASIS=TPF KNOTMETHOD=MULTISCALE", {2, 3, 1, 3, 2, 0, 0, 0, false}, {{26, ""}}},
      {"KNOTMETHOD=MULTISCALE", {1, 3, 2, 0, 2, 1, 0, 7, false}, {}},
      {"KNOTMETHOD=LIST(3 1 2 2 2 2 2)", {1, 3, 3, 6, 2, 0, 0, 0, false}, {{62, "s,4"}}},
      {"KNOTMETHOD=LIST(3 1 2 2) DEGREE=0", {1, 0, 3, 3, 2, 0, 0, 0, false}, {{62, "s,1"}}},
      {"BASIS=TPF KNOTMETHOD=LISTWITHBOUNDARY(0 1 2 3 4)", {2, 3, 3, 5, 2, 0, 0, 0, false}, {{60, ""}}},
      {"KNOTMETHOD=LISTWITHBOUNDARY(0 1 2 3 4 5) KNOTMIN=-1", {1, 3, 6, 6, 2, 0, 0, 0, false}, {{68, ""}}},
      {"DATABOUNDARY KNOTMAX=5", {1, 3, 1, 3, 2, 0, 0, 0, false}, {{29, ""}}},
      {"BASIS=TPF DATABOUNDARY KNOTMAX=5", {2, 3, 1, 3, 2, 0, 0, 0, true}, {{27, ""}, {28, ""}}},
      {"BASIS=TPF(NOINT NOPOWERS)", {2, 3, 1, 3, 0, 0, 0, 0, false}, {}},
      {"BASIS=TPF(NOINT) KNOTMETHOD=PERCENTILES(5) SPLIT", {2, 3, 5, 5, 1, 1, 0, 0, false}, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.options);
    ASSERT_EQ(describe(std::string("EFFECT s = SPLINE(x / ") + k.options + "); MODEL y = s;"), 0);
    ASSERT_EQ(descResult_, 0);
    const SplineDetails* s = m_->ces[0].spline;
    // The limits count as kept when at least one of them is not missing.
    const Resolved got{s->basis, s->degree, s->knotMethod, s->nKnots, s->powers, s->separate, s->startScale,
                       s->endScale, !zismiss(s->knotMin) || !zismiss(s->knotMax)};
    EXPECT_EQ(got, k.r);
    EXPECT_EQ(msgs(), k.messages);
    EXPECT_EQ(m_->severity, k.messages.empty() ? 0 : 4) << "warnings raise the severity to 4";
  }
}

TEST_F(Records, ListedKnotsAreSortedAndThinnedInPlace) {
  writeFile("t.csv", "y,x\n1,2\n");
  ASSERT_EQ(describe("EFFECT s = SPLINE(x / KNOTMETHOD=LIST(3 1 2 2 2 2 2)); MODEL y = s;"), 0);
  const SplineDetails* s = m_->ces[0].spline;
  // nKnots is the length after thinning, so entries of the list beyond it must not be read.
  EXPECT_EQ(std::vector<double>(s->knotList, s->knotList + s->nKnots), (std::vector<double>{1, 2, 2, 2, 2, 3}));
  // The list is the statement's own.
  const StmtNode* st = zparsestate()->stmtList;
  while (st != nullptr && std::memcmp(st->name, "EFFECT ", 7) != 0) st = st->next;
  ASSERT_NE(st, nullptr);
  // The same pointer means that sorting and thinning changed the parsed statement itself: a later
  // reader of slot 9 finds the knots in the new order, not as they were written.
  EXPECT_EQ(s->knotList, stmtSlot(st, 9)->items);
}

}  // namespace
}  // namespace effects_test
