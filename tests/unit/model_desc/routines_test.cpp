// Routines of the model description on hand-made records: list helpers,
// appended CLASS and continuous records, polynomial labels, effect names,
// level names under the label and numeric rules, column names from their
// parts, unique names, the Kronecker expansion of the design row, the
// release of level labels by their owner, and the host's name rule.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "data/setup/setup_steps.h"
#include "frame/text/text.h"
#include "host/names.h"
#include "model/desc/model_desc_build.h"
#include "model/names/col_names.h"
#include "model/names/effect_names.h"
#include "model/release/design_free.h"
#include "model/row/design_row.h"
#include "model/varrec/var_recs.h"
#include "support/host_fixture.h"
#include "vorn/data/library.h"

namespace {

using Strings = std::vector<std::string>;

// Cuts a blank-padded field of fixed width down to its text. For an all-blank field
// find_last_not_of gives npos, which wraps to 0 when 1 is added, so the result is empty. Only
// blanks are trimmed, so a field padded with zero bytes would not compare equal to plain text.
std::string field(const char* text, int32_t width) {
  std::string s(text, static_cast<size_t>(width));
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

// The tests share one data set definition, WORK.R, and a zeroed model description. They fill in by
// hand just the records that the routine under test reads, so the order of a full build does not
// matter here.
class Routines : public HostTest {
 protected:
  // Defines x, y, z and p as numeric and s as character of length 5. The length of s is what the
  // width checks on CLASS records expect.
  void SetUp() override {
    HostTest::SetUp();
    auto ds = std::make_unique<vorn::DataSet>("WORK", "R", "");
    std::vector<vorn::VariableSpec> specs;
    for (const char* n : {"x", "y", "z", "s", "p"}) {
      vorn::VariableSpec v;
      v.name = n;
      v.type = std::strcmp(n, "s") == 0 ? kVarCharacter : kVarNumeric;
      if (v.type == kVarCharacter) v.length = 5;
      specs.push_back(v);
    }
    ds->define(specs);
    // The library takes ownership here and the local pointer is empty after the move, so ds_ is a
    // borrowed pointer that must not be deleted.
    ds_ = vorn::dataLibrary().adopt(std::move(ds));
    // With -1 the level widths come from the variables themselves, 5 for s and 12 for a numeric
    // one, and not from a width option.
    m_.classWidthOpt = -1;
  }
  // Gives the number of a variable in the data set. The variable lists below use these numbers,
  // with 0 as an entry that stands for no variable.
  int32_t num(const char* name) { return ds_->find(name); }
  HostDataSet* ds() { return ds_->handle(); }

  vorn::DataSet* ds_ = nullptr;
  ModelDesc m_{};
};

TEST_F(Routines, ListHelpers) {
  const int32_t recs[] = {4, 7, 9};
  const int32_t seven = 7, five = 5;
  // The result is the index of the first match, or the list length when nothing matches, so
  // callers test for "not found" by comparing with the count. The last argument is the size of one
  // entry in bytes.
  EXPECT_EQ(zcountequal(recs, 3, &seven, 4), 1);
  EXPECT_EQ(zcountequal(recs, 3, &five, 4), 3);
  EXPECT_EQ(zcountequal(recs, 0, &seven, 4), 0);

  // Removal works in place: first occurrences keep their order, and the -1 in the second case is
  // dropped as well.
  struct Case {
    std::vector<int32_t> in, out;
  } cases[] = {{{5, 3, 5, 3, 7}, {5, 3, 7}}, {{4, -1, 4}, {4}}, {{}, {}}, {{2}, {2}}};
  for (Case& k : cases) {
    const int32_t n = zdedupvars(k.in.data(), static_cast<int32_t>(k.in.size()));
    // Entries past the returned count are leftovers, so just the first n are compared.
    EXPECT_EQ(std::vector<int32_t>(k.in.begin(), k.in.begin() + n), k.out);
  }
}

TEST_F(Routines, AppendedClassRecordsTakeTheLastLevelAsReference) {
  runStep([&] {
    // Of the four calls two add a record: the second s is already there and 0 names no variable.
    // That leaves s at index 0 and x at index 1.
    const int32_t s = num("s"), x = num("x"), zero = 0;
    zaddclassrec(ds(), &m_, 1, &s);
    zaddclassrec(ds(), &m_, 1, &s);
    zaddclassrec(ds(), &m_, 1, &zero);
    zaddclassrec(ds(), &m_, 1, &x);
  });
  ASSERT_EQ(m_.classCount, 2);
  EXPECT_EQ(m_.classVars[0].fmtOffset, 0);
  EXPECT_EQ(m_.classVars[0].fmtWidth, 5);  // character: its length
  // Offsets run on from the widths before them: s takes 0 to 4, x starts at 5, and the total is 5
  // + 12 = 17.
  EXPECT_EQ(m_.classVars[1].fmtOffset, 5);
  EXPECT_EQ(m_.classVars[1].fmtWidth, 12);
  EXPECT_EQ(m_.totalFmtWidth, 17);
  EXPECT_EQ(m_.maxFmtWidth, 12);
  EXPECT_EQ(m_.classVars[0].refCode, -2);
  EXPECT_EQ(m_.classVars[1].refCode, -2);
  EXPECT_EQ(m_.classVars[1].orderCode, 0);  // levelization gives it the default
  EXPECT_EQ(zfindclassrec(&m_, num("x")), 1);
  EXPECT_EQ(zfindclassrec(&m_, num("y")), -1);
  // The count limits the search: with 2 entries x is found among the CLASS records, with 1 only y
  // is looked at and it is not one.
  const int32_t some[] = {num("y"), num("x")};
  EXPECT_EQ(zanyclass(&m_, 2, some), 1);
  EXPECT_EQ(zanyclass(&m_, 1, some), 0);
}

TEST_F(Routines, ContinuousRecordsAreMappedOrAppended) {
  runStep([&] {
    // Only the last of the three records gets a variable, so the search has to pass records whose
    // info is null before it finds x at index 2.
    m_.contCount = 3;
    m_.contVars = static_cast<VarRec*>(zdescalloc(3 * sizeof(VarRec), true));
    hostVarInfo(ds(), num("x"), &m_.contVars[2].info);
    // The 0 in the middle takes no position: x maps to record 2 and y, which has no record yet, is
    // appended as record 3, so the positions come out as 2, 3.
    int32_t list[] = {num("x"), 0, num("y")};
    int32_t pos[3] = {-9, -9, -9};
    EXPECT_EQ(zmapcontvars(ds(), &m_, 3, list, pos), 0);
    EXPECT_EQ(pos[0], 2);
    EXPECT_EQ(pos[1], 3);
    // A mapped entry is set to 0 in the list, so what remains nonzero afterwards is what could not
    // be mapped.
    EXPECT_EQ(list[0], 0);
    EXPECT_EQ(list[2], 0);
    EXPECT_EQ(m_.contCount, 4);
    EXPECT_EQ(m_.contVars[3].info->number, num("y"));

    int32_t bad[] = {num("s"), num("z")};
    // The return value 1 reports that a variable was refused; the call above, with numeric
    // variables only, returned 0.
    EXPECT_EQ(zmapcontvars(ds(), &m_, 2, bad, pos), 1);
    EXPECT_EQ(bad[0], num("s"));  // not numeric: left for the caller to report
    EXPECT_EQ(bad[1], 0);
    EXPECT_EQ(pos[0], 4);
    EXPECT_EQ(pos[1], 5);
    EXPECT_EQ(m_.contVars[4].info->number, num("z"));  // z took the record s had
  });
}

TEST_F(Routines, PolynomialLabels) {
  runStep([&] {
    m_.contCount = 2;
    m_.contVars = static_cast<VarRec*>(zdescalloc(2 * sizeof(VarRec), true));
    hostVarInfo(ds(), num("x"), &m_.contVars[0].info);
    hostVarInfo(ds(), num("y"), &m_.contVars[1].info);
    // Monomials per degree: two of degree 1, one of degree 2, one of degree 3. The table holds one
    // index into contVars per factor, so it needs 2*1 + 1*2 + 1*3 = 7 entries, and monomialCount
    // is 2 + 1 + 1 = 4.
    int32_t perDegree[] = {2, 1, 1};
    int32_t table[] = {0, 1, /* degree 2 */ 0, 0, /* degree 3 */ 0, 0, 1};
    PolyDetails d{};
    d.monomialCount = 4;
    d.degreeCount = 3;
    d.degreeMonomials = perDegree;
    d.monomials = table;
    d.power = "^";
    d.powerLength = 1;
    d.separator = "*";
    d.separatorLength = 1;
    // Style 0 writes repeated factors as a power and style 1 writes them out: the factors 0, 0, 1
    // give x^2*y or x*x*y.
    for (uint8_t style : {0, 1}) {
      d.labelStyle = style;
      ConstructedEffect ce{};
      ce.type = kCePolynomial;
      ce.poly = &d;
      EXPECT_EQ(zpolylabels(&m_, &ce, "pol", 3), 0);
      EXPECT_EQ(std::string(ce.name, ce.nameLength), "pol");
      Strings got;
      // The label is built from its stored length, so the check also covers levelLabelLength.
      for (int32_t t = 0; t < 4; ++t) got.emplace_back(ce.levelLabels[t], ce.levelLabelLength[t]);
      if (style == 0) {
        EXPECT_EQ(got, (Strings{"x", "y", "x^2", "x^2*y"}));
        EXPECT_EQ(ce.longestLevelLabel, 5);
      } else {
        EXPECT_EQ(got, (Strings{"x", "y", "x*x", "x*x*y"}));
      }
      char** before = ce.levelLabels;
      zpolylabels(&m_, &ce, "other", 5);  // a second call changes nothing
      EXPECT_EQ(ce.levelLabels, before);
      EXPECT_EQ(ce.nameLength, 3);
    }
    // A piece of degree 10, standardised, named after the effect.
    int32_t ten[10] = {};
    // All ten factors are variable 0, so the label is x^10 with a two-digit exponent. In front of
    // it come the effect name, an underscore and the prefix: "pol" + "_" + "s_" + "x^10".
    d.labelStyle = 0;
    d.prefix = "s_";
    d.prefixLength = 2;
    d.namePrefix = 1;
    ConstructedEffect piece{};
    piece.type = kCePolynomial;
    piece.poly = &d;
    piece.isPiece = 1;
    piece.monoDegree = 10;
    piece.monoVars = ten;
    zpolylabels(&m_, &piece, "pol", 3);
    EXPECT_EQ(std::string(piece.name, piece.nameLength), "pol_s_x^10");
  });
}

TEST_F(Routines, ComposedEffectNamesAreCutToTheNameWidth) {
  runStep([&] {
    VarRec cont[1] = {}, cls[2] = {};
    hostVarInfo(ds(), num("x"), &cont[0].info);
    hostVarInfo(ds(), num("y"), &cls[0].info);
    hostVarInfo(ds(), num("z"), &cls[1].info);
    ConstructedEffect ce[1] = {};
    char cp[] = "splinexyz";
    ce[0].name = cp;
    ce[0].nameLength = 9;
    m_.contVars = cont;
    m_.classVars = cls;
    m_.ces = ce;
    // Both CLASS indexes sit in one array; the effect's crossed list points at its first entry (y)
    // and the nested list at its second (z).
    int32_t contIdx[] = {0}, classIdx[] = {0, 1}, ceIdx[] = {0};
    EffectRec e{};
    e.contCount = 1;
    e.contIdx = contIdx;
    e.ceCount = 1;
    e.ceIdx = ceIdx;
    e.crossedCount = 1;
    e.crossedIdx = classIdx;
    e.nestedCount = 1;
    e.nestedIdx = classIdx + 1;
    // Wide enough for the whole name. Parts come in the order continuous, constructed, crossed
    // CLASS, then the nested variables in parentheses.
    m_.nameWidth = 40;
    zeffname(&m_, &e);
    EXPECT_STREQ(e.name, "x*splinexyz*y(z)");
    e.nestedCount = 0;
    // Without the nested part the full name is x*splinexyz*y, 12 characters; the first 8 are kept,
    // even though this cuts through a part.
    m_.nameWidth = 8;
    zeffname(&m_, &e);
    EXPECT_STREQ(e.name, "x*spline");
  });
}

// The level label and parameter label of one level under the fitting rules.
struct LabelCase {
  int32_t varLabel, levelText, lprefix;
  int32_t wantVar, wantLevel;  // characters of each kept; a blank between unless wantVar is 0
};

TEST_F(Routines, LevelLabelsFitIn256Characters) {
  // Variable label, blank and level text share 256 characters. A long variable label gives way
  // first: 155 + 1 + 100. When both are long they split the room, 128 + 1 + 127. An lprefix of 250
  // still yields to the limit, 245 + 1 + 10, and an lprefix of 0 drops the variable label together
  // with its blank.
  const LabelCase cases[] = {
      {200, 100, -1, 155, 100}, {200, 200, -1, 128, 127}, {250, 10, 250, 245, 10},
      {10, 4, 0, 0, 4},         {3, 2, -1, 3, 2},
  };
  for (const LabelCase& k : cases) {
    runStep([&] {
      NameRec* r = znamerecsnew(1, gHostCtx->pools[0]);
      std::memcpy(r->name, "V", 1);
      std::memset(r->label, 'v', static_cast<size_t>(k.varLabel));
      r->lprefix = k.lprefix;
      LevelNameRec v{};
      std::memset(v.levName, ' ', kNameWidth);
      std::memset(v.levLabel, ' ', kLabelWidth);
      std::memset(v.levLabel, 'l', static_cast<size_t>(k.levelText));
      std::memcpy(v.parmName, v.levName, kNameWidth);
      std::memcpy(v.parmLabel, v.levLabel, kLabelWidth);
      // The links run both ways: the level finds its variable's prefix rules through owner, and
      // the variable reaches its levels through levels.
      v.owner = r;
      r->levels = &v;
      zvalidnames(r, 1);
      const std::string want = std::string(static_cast<size_t>(k.wantVar), 'v') + (k.wantVar > 0 ? " " : "") +
                               std::string(static_cast<size_t>(k.wantLevel), 'l');
      EXPECT_EQ(field(v.levLabel, kLabelWidth), want) << k.varLabel << " " << k.levelText;
      EXPECT_EQ(field(v.parmLabel, kLabelWidth), want);
    });
  }
}

// One level text of a variable named Treatment. A cprefix of -1 leaves the prefix length to the
// format width; 0 or more limits it to that many characters.
struct LevelNameCase {
  const char* level;
  int32_t fmtWidth, cprefix;
  const char* parmName;
  const char* validName;
};

TEST_F(Routines, LevelNamesNumericRuleAndPrefix) {
  // In text that reads as a number, the point becomes D, minus N and plus P. Other text such as
  // a.b passes this rule unchanged and is altered only in the valid name, as a_b. Format width 32
  // leaves 32 - 32 = 0 characters for the prefix, so the name starts with the digit, which turns
  // into an underscore. A cprefix of 50 exceeds the name and keeps all of it.
  const LevelNameCase cases[] = {
      {"1.5", 0, -1, "1D5", "Treatment1D5"}, {"-2", 0, -1, "N2", "TreatmentN2"},
      {"+3", 0, -1, "P3", "TreatmentP3"},    {"1E+5", 0, -1, "1EP5", "Treatment1EP5"},
      {"E5", 0, -1, "E5", "TreatmentE5"},    {"E", 0, -1, "E", "TreatmentE"},
      {"12", 0, -1, "12", "Treatment12"},    {"a.b", 0, -1, "a.b", "Treatmenta_b"},
      {"  x", 0, -1, "x", "Treatmentx"},     {"1", 10, -1, "1", "Treatment1"},  // P 22 > name
      {"1", 32, -1, "1", "_"},                {"1", 0, 0, "1", "_"},          // no prefix: leading digit
      {"1", 0, 3, "1", "Tre1"},               {"1", 0, 50, "1", "Treatment1"},
  };
  for (const LevelNameCase& k : cases) {
    runStep([&] {
      NameRec* r = znamerecsnew(1, gHostCtx->pools[0]);
      std::memcpy(r->name, "Treatment", 9);
      r->fmtWidth = k.fmtWidth;
      r->cprefix = k.cprefix;
      LevelNameRec v{};
      zcopyfield(k.level, static_cast<int32_t>(std::strlen(k.level)), v.levName, kNameWidth);
      zcopyfield(k.level, static_cast<int32_t>(std::strlen(k.level)), v.levLabel, kLabelWidth);
      std::memcpy(v.parmName, v.levName, kNameWidth);
      std::memcpy(v.parmLabel, v.levLabel, kLabelWidth);
      v.owner = r;
      r->levels = &v;
      zvalidnames(r, 1);
      EXPECT_EQ(field(v.parmName, kNameWidth), k.parmName) << k.level;
      EXPECT_EQ(field(v.validName, kNameWidth), k.validName) << k.level << " " << k.fmtWidth << " " << k.cprefix;
      // The level name itself must stay as given, leading blanks included; the rewriting goes into
      // parmName and validName.
      EXPECT_EQ(field(v.levName, kNameWidth), field(k.level, static_cast<int32_t>(std::strlen(k.level))));
    });
  }
}

// The level part takes 20 of the 32 characters, leaving 12 for two continuous names of 20. The
// first gets 11, because one character is held back for the second.
TEST_F(Routines, ContinuousPartsShareTheNameRoom) {
  NameRec r{};
  std::memset(r.name, ' ', kNameWidth);
  std::memcpy(r.name, "A", 1);
  // No characters of the variable name A go into the column name, so the level part is exactly the
  // 20 q's.
  r.cprefix = 0;
  LevelNameRec v{};
  std::memset(v.parmName, ' ', kNameWidth);
  std::memset(v.parmName, 'q', 20);
  std::memset(v.parmLabel, ' ', kLabelWidth);
  v.owner = &r;
  ContNameRec w1{}, w2{};
  std::memset(w1.name, 'u', kNameWidth);
  std::memset(w1.name + 20, ' ', kNameWidth - 20);
  std::memset(w1.label, ' ', kLabelWidth);
  // Copying first gives w2 the same blank padding and blank label; then only its 20 name
  // characters are replaced.
  w2 = w1;
  std::memset(w2.name, 'w', 20);
  LevelNameRec* parts[] = {&v};
  ContNameRec* conts[] = {&w1, &w2};
  ColNameRec c{};
  c.levelParts = parts;
  c.contParts = conts;
  c.nLevelParts = 1;
  c.nCrossedParts = 1;
  c.nContParts = 2;
  runStep([&] { zvalidnames2(&c, 1); });
  EXPECT_EQ(field(c.name, kNameWidth), std::string(20, 'q') + std::string(11, 'u') + "w");
}

TEST_F(Routines, EqualNamesGetCounts) {
  // In the second case a2 is already a column name, so the repeated a goes on to a3.
  struct Case {
    Strings in, out;
  } cases[] = {
      {{"Intercept", "a", "a", "a"}, {"Intercept", "a", "a2", "a3"}},
      {{"Intercept", "a2", "a", "a"}, {"Intercept", "a2", "a", "a3"}},
      {{"a", "b", "a "}, {"a", "b", "a 2"}},  // blank-padded comparison; the count follows the name as made
      // W = min(32, 31 + 0 + 1) = 32: a 32-character name keeps 31 and its count.
      {{std::string(32, 'n'), std::string(32, 'n')}, {std::string(32, 'n'), std::string(31, 'n') + "2"}},
  };
  for (const Case& k : cases) {
    runStep([&] {
      DesignData d{};
      d.pool = hostPoolCreate(0, 1024, 0x1006);
      DesignCtx c{};
      c.data = &d;
      ModelDesc m{};
      m.classCount = 1;
      c.model = &m;
      m.colCount = static_cast<int32_t>(k.in.size());
      m.colNames = static_cast<char**>(zdesignalloc(&c, 8 * m.colCount, true));
      for (int32_t i = 0; i < m.colCount; ++i) {
        // Room for a 32-character name, its terminator and some spare, since names are stored here
        // with no padding.
        m.colNames[i] = static_cast<char*>(zdesignalloc(&c, 40, true));
        std::strcpy(m.colNames[i], k.in[i].c_str());
        m.longestColName = std::max(m.longestColName, static_cast<int32_t>(std::strlen(m.colNames[i])));
      }
      zlevuniquenames(&c);
      Strings got(m.colNames, m.colNames + m.colCount);
      EXPECT_EQ(got, k.out);
      // Each case holds at least one repeated name, so the flag is expected in all of them.
      EXPECT_NE(m.flags5 & kMdNamesChanged, 0);
      hostPoolDestroy(d.pool);
    });
  }
}

// One effect of two constructed parts p (2 values) and q (3 values), one of
// CLASS A (3 combinations) crossed with a part s (2 values).
// The parts are collections of continuous variables, so their values are the
// observation's values.
TEST_F(Routines, KroneckerExpansionOfConstructedParts) {
  // Buffers for the values of the three parts, filled from current during the row call: p = 2, 3,
  // q = 5, 7, 11 and s = 10, 100. They are left unset because the row call has to write them
  // before it multiplies.
  double p[2], q[3], s[2];
  double current[] = {2, 3, 5, 7, 11, 10, 100};
  int32_t pv[] = {0, 1}, qv[] = {2, 3, 4}, sv[] = {5, 6};
  ConstructedEffect ce[3] = {};
  ce[0].values = p;
  ce[0].colCount = ce[0].valueCount = ce[0].contCount = 2;
  ce[0].contIdx = pv;
  ce[1].values = q;
  ce[1].colCount = ce[1].valueCount = ce[1].contCount = 3;
  ce[1].contIdx = qv;
  ce[2].values = s;
  ce[2].colCount = ce[2].valueCount = ce[2].contCount = 2;
  ce[2].contIdx = sv;
  for (ConstructedEffect& x : ce) x.type = kCeCollection;
  int32_t pq[] = {0, 1}, sp[] = {2}, cls[] = {0};
  EffectRec eff[2] = {};
  eff[0].ceCount = 2;
  eff[0].ceIdx = pq;
  eff[0].colCount = 6;
  eff[1].ceCount = 1;
  eff[1].ceIdx = sp;
  eff[1].classCount = 1;
  eff[1].classIdx = cls;
  eff[1].classComboCount = 3;
  eff[1].colCount = 6;
  // The second effect starts after the 2 * 3 = 6 columns of the first, and has 2 * 3 = 6 of its
  // own.
  eff[1].firstCol = 6;
  // Per effect, the multiplier of the observation and its level combination. The second effect has
  // multiplier 4 and combination 1.
  EffectObsEntry obs[2] = {{1, 0}, {4, 1}};
  ModelDesc m{};
  m.ceCount = 3;
  m.ces = ce;
  m.effectCount = 2;
  m.effects = eff;
  m.obsEntries = obs;
  m.colCount = 12;
  DesignCtx c{};
  c.model = &m;
  c.curValues = current;
  // Filled with -1 so that a column the routine fails to write shows up, zeros included.
  std::vector<double> row(12, -1);
  runStep([&] { zdesignrow(&c, nullptr, nullptr, row.data()); });
  // The last part varies fastest: 2*5, 2*7, 2*11, then 3*5, 3*7, 3*11. In the second effect the
  // combination varies fastest within each value of s, so 4*10 lands at column 6 + 0*3 + 1 = 7 and
  // 4*100 at 6 + 1*3 + 1 = 10.
  EXPECT_EQ(row, (std::vector<double>{10, 14, 22, 15, 21, 33, 0, 40, 0, 0, 400, 0}));
  obs[1].row = -1;  // no column for this combination: the block is 0
  // The row still holds 40 and 400 from the first call, so the zeros have to be written and not
  // assumed.
  runStep([&] { zdesignrow(&c, nullptr, nullptr, row.data()); });
  EXPECT_EQ(std::vector<double>(row.begin() + 6, row.end()), std::vector<double>(6, 0));
}

TEST_F(Routines, LevelLabelsAreReleasedOnlyFromTheDesignPool) {
  runStep([&] {
    DesignData d{};
    d.pool = hostPoolCreate(0, 1024, 0x1006);
    DesignCtx c{};
    c.data = &d;
    ModelDesc m{};
    c.model = &m;
    ConstructedEffect ce[2] = {};
    // A polynomial's labels, made with the description.
    ce[0].type = kCePolynomial;
    ce[0].colCount = 1;
    ce[0].levelLabels = static_cast<char**>(zdescalloc(8, true));
    ce[0].levelLabels[0] = static_cast<char*>(zdescalloc(2, false));
    std::memcpy(ce[0].levelLabels[0], "x", 2);
    ce[0].levelLabelLength = static_cast<int32_t*>(zdescalloc(4, true));
    // A collection's labels, made in the design pool.
    ce[1].type = kCeCollection;
    ce[1].colCount = 1;
    // Marks these labels as design pool memory, to be released with the level tables; the
    // polynomial's labels leave it at 0.
    ce[1].labelsInDesignPool = 1;
    ce[1].levelLabels = static_cast<char**>(zdesignalloc(&c, 8, true));
    ce[1].levelLabels[0] = static_cast<char*>(zdesignalloc(&c, 2, false));
    ce[1].levelLabelLength = static_cast<int32_t*>(zdesignalloc(&c, 4, true));
    m.ceCount = 2;
    m.ces = ce;
    m.colNames = static_cast<char**>(zdesignalloc(&c, 8, true));
    m.colLabels = static_cast<char**>(zdesignalloc(&c, 8, true));
    // Releasing the level tables alone clears the collection's labels and keeps the pool itself.
    zdesignfree(&c, kFreeLevelTables);
    EXPECT_EQ(ce[1].levelLabels, nullptr);
    EXPECT_EQ(ce[1].levelLabelLength, nullptr);
    ASSERT_NE(ce[0].levelLabels, nullptr);
    EXPECT_STREQ(ce[0].levelLabels[0], "x");
    EXPECT_NE(d.pool, nullptr);
    zdesignfree(&c, kFreeAll);
    // Read after the pool is gone: these labels live in description memory and have to outlast a
    // single group's design.
    EXPECT_STREQ(ce[0].levelLabels[0], "x");
    EXPECT_EQ(m.colNames, nullptr);
    EXPECT_EQ(m.colLabels, nullptr);
    EXPECT_EQ(d.pool, nullptr);
  });
}

TEST_F(Routines, LevelLabelsGoWithTheDesignPool) {
  runStep([&] {
    DesignData d{};
    d.pool = hostPoolCreate(0, 1024, 0x1006);
    DesignCtx c{};
    c.data = &d;
    ModelDesc m{};
    c.model = &m;
    ConstructedEffect ce{};
    ce.colCount = 1;
    ce.labelsInDesignPool = 1;
    ce.levelLabels = static_cast<char**>(zdesignalloc(&c, 8, true));
    ce.levelLabelLength = static_cast<int32_t*>(zdesignalloc(&c, 4, true));
    m.ceCount = 1;
    m.ces = &ce;
    // Both releases in one call: the label pointers must come back null, since the memory behind
    // them goes with the pool.
    zdesignfree(&c, kFreeLevelTables | kFreeDesignPool);
    EXPECT_EQ(ce.levelLabels, nullptr);
    EXPECT_EQ(ce.levelLabelLength, nullptr);
  });
}

struct NormalizeCase {
  const char* rule;
  const char* in;
  const char* out;
};

// Names are changed in place and keep their field length. Trailing blanks count as padding, while
// an inner blank becomes an underscore. A leading digit is replaced, not prefixed: 1ab gives _ab.
// V6 keeps 8 characters and blanks the rest of the 11.
TEST_F(Routines, HostNameRule) {
  const NormalizeCase cases[] = {
      {"V7", "a.b c   ", "a_b_c   "}, {"V7", "1ab", "_ab"},          {"V7", "ok_1", "ok_1"},
      {"V6", "a.b.c.d.e.f", "a_b_c_d_   "}, {"ANY", "a.b 1", "a.b 1"}, {"V7", "    ", "    "},
  };
  for (const NormalizeCase& k : cases) {
    host().options().validvarname = k.rule;
    std::string s = k.in;
    runStep([&] { hostNameNormalize(0, s.data(), static_cast<int32_t>(s.size())); });
    EXPECT_EQ(s, k.out) << k.rule << " " << k.in;
  }
}

TEST_F(Routines, ValidvarnameIsReadAfreshEachTime) {
  // Case and trailing blanks of the option do not matter, and an empty option gives the
  // 32-character limit.
  const std::pair<const char*, int32_t> cases[] = {{"V6", 8}, {"v6", 8}, {"V6  ", 8}, {"V7", 32}, {"ANY", 32}, {"", 32}};
  for (const auto& [rule, limit] : cases) {
    // The option changes on the running host, without a restart, so a limit remembered from the
    // previous case would fail here.
    host().options().validvarname = rule;
    int32_t got = 0, any = -1;
    runStep([&] {
      got = znamelimit();
      any = zvalidvarany();
    });
    EXPECT_EQ(got, limit) << rule;
    EXPECT_EQ(any, std::string(rule) == "ANY" ? 1 : 0);
  }
}

TEST_F(Routines, ColumnLevelsAccessor) {
  // Two tuples of two levels each, one per column of the second effect.
  int32_t table[] = {0, 1, 1, 0};
  EffectRec eff[2] = {};
  eff[0].colCount = 1;
  eff[1].firstCol = 1;
  eff[1].colCount = 2;
  eff[1].tupleWidth = 2;
  eff[1].tupleTable = table;
  ModelDesc m{};
  m.colCount = 3;
  m.effectCount = 2;
  m.effects = eff;
  int32_t e = 0, w = 0;
  // Column 2 is the second column of effect 1, so its tuple starts at (2 - 1) * 2 = 2 in the
  // table.
  EXPECT_EQ(zcollevels(&m, 2, &e, &w), table + 2);
  EXPECT_EQ(e, 1);
  EXPECT_EQ(w, 2);
  // A null result has two meanings, told apart by the effect index: column 0 belongs to effect 0,
  // which has no tuple table, while column 3 is past the last column and gives -1.
  EXPECT_EQ(zcollevels(&m, 0, &e, &w), nullptr);
  EXPECT_EQ(e, 0);
  EXPECT_EQ(zcollevels(&m, 3, &e, &w), nullptr);
  EXPECT_EQ(e, -1);
}

}  // namespace
