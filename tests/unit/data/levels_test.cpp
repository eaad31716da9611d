// Levelization and level tables: the serial pass over a fake record source,
// the ORDER codes with tied keys, DESCENDING, REF handling, the lookup, the
// ranges and the coding matrices.
//
// Expected level orders with ties were traced by hand through the Shell sort
// (gap n/2, then halved; equal keys never move), starting from ascending
// formatted order: for ORDER=FREQ over A,B,C,D with frequencies 1,2,2,1 the
// gap-2 pass swaps A and C, nothing else moves: C, B, A, D (a stable sort
// would give B, C, A, D). With DESCENDING (ascending frequency) the gap-2
// pass swaps B and D: A, D, C, B.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "data/levels/levels.h"
#include "host/callable.h"
#include "numeric/basic.h"
#include "tests/support/host_fixture.h"

namespace {

struct Row {
  std::string text;  // formatted value of the CLASS variable
  double raw = 0;    // raw numeric value (numeric variable)
  std::string rawText;  // raw bytes (character variable)
  double cont = 0;   // the continuous variable's value
  double freq = 1;
};

std::vector<Row> gRows;
size_t gCursor = 0;

int32_t fakeRewind(LevAccum*, ModelDesc*) {
  gCursor = 0;
  return 1;
}
int32_t fakeNext(LevAccum*, ModelDesc*) { return gCursor < gRows.size() ? 1 : 0; }
int32_t fakeFetch(LevAccum* acc, ModelDesc* m) {
  const Row& r = gRows[gCursor++];
  const int32_t w = m->classVars[0].fmtWidth;
  std::memset(acc->classBufs[0], ' ', static_cast<size_t>(w));
  std::memcpy(acc->classBufs[0], r.text.data(), std::min<size_t>(r.text.size(), static_cast<size_t>(w)));
  if (acc->numClassCount > 0) acc->rawNum[0] = r.raw;
  if (acc->charClassCount > 0) {
    std::memset(acc->rawChar[0].bytes, ' ', static_cast<size_t>(acc->rawChar[0].length));
    std::memcpy(acc->rawChar[0].bytes, r.rawText.data(), r.rawText.size());
  }
  if (m->contCount > 0) acc->values[0] = r.cont;
  m->curFreq = r.freq;
  return 1;
}

class LevelsTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    info_ = HostVarInfo{};
    info_.name = "g";
    info_.nameLength = 1;
    info_.number = 1;
    info_.storedLength = 4;
    info_.length = 8;
    contInfo_ = HostVarInfo{};
    contInfo_.type = kVarNumeric;
    contInfo_.name = "x";
    contInfo_.nameLength = 1;
  }

  // One CLASS variable (and one continuous variable when withCont).
  void makeModel(uint8_t type, bool formatted, int32_t order, bool withCont = false) {
    info_.type = type;
    info_.formatWord = formatted ? 1 : 0;
    cls_ = VarRec{};
    cls_.info = &info_;
    cls_.fmtWidth = 8;
    cls_.orderCode = order;
    cls_.refCode = -2;
    cont_ = VarRec{};
    cont_.info = &contInfo_;
    m_ = ModelDesc{};
    m_.classCount = 1;
    m_.classVars = &cls_;
    m_.contCount = withCont ? 1 : 0;
    m_.contVars = withCont ? &cont_ : nullptr;
    m_.defaultOrder = 'M';
    m_.flags4 = kMdFullRank;  // no reference move unless a test asks for it
  }

  LevAccum* levelize(const std::vector<Row>& rows) {
    gRows = rows;
    LevAccum* acc = zlevaccnew(nullptr, &m_);
    hostEntryMake(&fakeRewind, &acc->src.rewind);
    hostEntryMake(&fakeNext, &acc->src.next);
    hostEntryMake(&fakeFetch, &acc->src.fetch);
    zlevserial(nullptr, acc, &m_);
    return acc;
  }

  std::vector<std::string> levels(const std::vector<Row>& rows) {
    LevAccum* acc = levelize(rows);
    pool_ = hostPoolCreate(0, 4096, 0x1006);
    const int32_t n = zlevbuild(pool_, acc, &m_, 0, &cls_.levelTexts);
    std::vector<std::string> out;
    for (int32_t i = 0; i < n; ++i) {
      std::string t(cls_.levelTexts[i], static_cast<size_t>(cls_.fmtWidth));
      out.push_back(t.substr(0, t.find_last_not_of(' ') + 1));
    }
    acc_ = acc;
    return out;
  }

  static std::vector<Row> texts(const std::vector<std::string>& t) {
    std::vector<Row> rows;
    for (const std::string& s : t) rows.push_back(Row{s, 0, s});
    return rows;
  }
  static std::vector<Row> numbers(const std::vector<double>& v) {
    std::vector<Row> rows;
    for (double x : v) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%g", x);
      rows.push_back(Row{buf, x, ""});
    }
    return rows;
  }

  HostVarInfo info_{}, contInfo_{};
  VarRec cls_{}, cont_{};
  ModelDesc m_{};
  HostPool* pool_ = nullptr;
  LevAccum* acc_ = nullptr;
};

using Strings = std::vector<std::string>;

TEST_F(LevelsTest, OrderCodesWithTies) {
  struct Case {
    const char* what;
    uint8_t type;
    bool formatted;
    int32_t order;
    int32_t descending;
    std::vector<Row> rows;
    Strings expected;
  };
  const Strings freq1221 = {"A", "B", "B", "C", "C", "D"};
  const Case cases[] = {
      {"FREQ ties follow the Shell sort", kVarCharacter, false, 'F', 0, texts(freq1221), {"C", "B", "A", "D"}},
      {"FREQ DESCENDING", kVarCharacter, false, 'F', 1, texts(freq1221), {"A", "D", "C", "B"}},
      {"DATA is first appearance", kVarCharacter, false, 'D', 0, texts({"C", "A", "B", "A"}), {"C", "A", "B"}},
      {"FORMATTED text order", kVarCharacter, false, 'M', 0, texts({"b", "a", "c"}), {"a", "b", "c"}},
      {"FORMATTED DESCENDING", kVarCharacter, false, 'M', 1, texts({"b", "a", "c"}), {"c", "b", "a"}},
      {"unformatted numeric by value", kVarNumeric, false, 'M', 0, numbers({10, 1, 2}), {"1", "2", "10"}},
      {"unformatted negatives by value", kVarNumeric, false, 'M', 0, numbers({-1, -2}), {"-2", "-1"}},
      {"formatted numeric by text", kVarNumeric, true, 'M', 0, numbers({10, 1, 2}), {"1", "10", "2"}},
      {"INTERNAL numeric", kVarNumeric, true, 'I', 0, numbers({10, 1, 2}), {"1", "2", "10"}},
      {"frequency, ties by text", kVarCharacter, false, 'X', 0, texts(freq1221), {"B", "C", "A", "D"}},
      {"frequency, ties by first appearance", kVarCharacter, false, 'Y', 0, texts({"D", "A", "C", "C", "B", "B"}),
       {"C", "B", "D", "A"}},
      {"frequency, ties by raw value", kVarNumeric, true, 'Z', 0, numbers({3, 1, 1, 2, 2}), {"1", "2", "3"}},
      {"frequency ascending, ties descending", kVarCharacter, false, 'X', 1, texts(freq1221), {"D", "A", "C", "B"}},
      {"unknown code takes the default", kVarCharacter, false, 'Q', 0, texts({"b", "a"}), {"a", "b"}},
  };
  for (const Case& c : cases) {
    makeModel(c.type, c.formatted, c.order);
    cls_.descending = c.descending;
    EXPECT_EQ(levels(c.rows), c.expected) << c.what;
  }
}

TEST_F(LevelsTest, AccumulatorCountsFrequenciesAndKeepsTheSmallestRaw) {
  makeModel(kVarNumeric, true, 'D', true);
  m_.freqVar = &cont_;  // any record: the fetch fills the frequency
  std::vector<Row> rows = {
      {"2.4", 2.43, "", 1, 2.9},  // counts 2
      {"2.4", 2.4, "", 1, 1},
      {"7", 7, "", 1, 0.5},       // counts 0, still a level
      {"9", 9, "", zmissing(), 1},  // missing continuous value: no level
  };
  LevAccum* acc = levelize(rows);
  EXPECT_EQ(acc->levelCounts[0], 2);
  auto* first = reinterpret_cast<LevelNode*>(hostTreeToList(&acc->trees[0]));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(std::string(levelText(first), 3), "2.4");
  EXPECT_EQ(first->freq, 3);
  EXPECT_EQ(first->raw.num, 2.4);
  EXPECT_EQ(first->firstSeen, 0);
  auto* second = reinterpret_cast<LevelNode*>(first->link.left);
  EXPECT_EQ(second->freq, 0);
  EXPECT_EQ(second->firstSeen, 1);
  EXPECT_EQ(second->link.left, nullptr);
}

TEST_F(LevelsTest, RangesAndTheirStatus) {
  makeModel(kVarCharacter, false, 'M', true);
  double out[2] = {-7, -7};
  LevAccum* acc = levelize({});
  EXPECT_EQ(zmidrange(nullptr, acc, nullptr, 0, out), 0);
  EXPECT_EQ(out[0], -7);  // untouched
  acc = levelize({{"a", 0, "a", 5}, {"a", 0, "a", 5}});
  EXPECT_EQ(zmidrange(nullptr, acc, nullptr, 0, out), 1);
  EXPECT_EQ(out[0], 5);
  EXPECT_EQ(out[1], 0);
  acc = levelize({{"a", 0, "a", -1}, {"a", 0, "a", 3}});
  EXPECT_EQ(zmidrange(nullptr, acc, nullptr, 0, out), 2);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], 2);
}

TEST_F(LevelsTest, IncompleteObservationsGiveNoLevel) {
  makeModel(kVarCharacter, false, 'D');
  EXPECT_EQ(levels({{"a", 0, "a"}, {"", 0, ""}, {"b", 0, "b"}}), (Strings{"a", "b"}));  // blank raw value
  makeModel(kVarNumeric, false, 'D');
  EXPECT_EQ(levels({{"1", 1, ""}, {".", zmissing(), ""}}), (Strings{"1"}));
}

TEST_F(LevelsTest, ReferenceLevels) {
  struct Case {
    int32_t ref;
    const char* refText;
    bool fullRank;
    Strings expected;
    int32_t refCode;
  };
  const Case cases[] = {
      {-1, nullptr, false, {"b", "c", "a"}, 2},  // FIRST moves to the end
      {-1, nullptr, true, {"a", "b", "c"}, 0},   // full-rank coding keeps the order
      {-2, nullptr, false, {"a", "b", "c"}, 2},
      {-3, "b", false, {"a", "c", "b"}, 2},
      {-3, "b  ", true, {"a", "b", "c"}, 1},
      {7, nullptr, false, {"a", "b", "c"}, 2},   // out of range: LAST
  };
  for (const Case& c : cases) {
    makeModel(kVarCharacter, false, 'M');
    m_.flags4 = c.fullRank ? kMdFullRank : 0;
    cls_.refCode = c.ref;
    cls_.refText = c.refText;
    EXPECT_EQ(levels(texts({"c", "a", "b"})), c.expected) << c.ref;
    EXPECT_EQ(cls_.refCode, c.refCode) << c.ref;
  }
}

TEST_F(LevelsTest, RefTextNamingNoLevelEndsTheStep) {
  makeModel(kVarCharacter, false, 'M');
  cls_.refCode = -3;
  cls_.refText = "zz";
  EXPECT_EQ(runStep([&] { levels(texts({"a", "b"})); }), 3000);
  bool seen = false;
  for (const auto& msg : step()["messages"])
    if (msg.value("catalog", 0) == 172 && msg.value("number", 0) == 394) seen = true;
  EXPECT_TRUE(seen);
}

TEST_F(LevelsTest, LookupFindsEveryLevelWithSixAndSevenLevels) {
  for (int n : {6, 7, 12}) {
    makeModel(kVarCharacter, false, 'F');
    std::vector<Row> rows;
    for (int i = 0; i < n; ++i)  // frequency order differs from text order
      for (int k = 0; k <= (i * 5) % n; ++k) rows.push_back(Row{std::string(1, static_cast<char>('a' + i)), 0, "x"});
    const Strings lv = levels(rows);
    ASSERT_EQ(static_cast<int>(lv.size()), n);
    for (int i = 0; i < n; ++i) {
      char text[8];
      std::memset(text, ' ', 8);
      text[2] = lv[static_cast<size_t>(i)][0];  // leading blanks are removed first
      EXPECT_EQ(zlevfind(nullptr, &cls_, text), i) << n;
      EXPECT_EQ(text[0], lv[static_cast<size_t>(i)][0]);
    }
    char absent[8] = {'a', 'a', ' ', ' ', ' ', ' ', ' ', ' '};
    EXPECT_EQ(zlevfind(nullptr, &cls_, absent), -1);
    char below[8] = {'0', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    EXPECT_EQ(zlevfind(nullptr, &cls_, below), -1);
  }
}

// Expected columns by hand (see the comments) to a few ulps: the
// orthonormalisation works in double precision on numbers of order 1.
constexpr double kTol = 1e-13;

TEST_F(LevelsTest, CodingMatricesByHand) {
  const double r2 = std::sqrt(2.0), r32 = std::sqrt(1.5);
  struct Case {
    int32_t param;
    std::vector<double> expected;  // 3 x 2, row-major
  };
  const Case cases[] = {
      // x = 1,2,3 centred (-1,0,1); x^2 centred (-11/3,-2/3,13/3), less its
      // projection: (1,-2,1)/3; each normalised, times sqrt(3).
      {5, {-r32, 1 / r2, 0, -r2, r32, 1 / r2}},
      // Effect coding with the last level as reference: rows (1,0),(0,1),(-1,-1).
      {1, {r32, -1 / r2, 0, r2, -r32, -1 / r2}},
  };
  for (const Case& c : cases) {
    makeModel(kVarNumeric, false, 'M');
    cls_.paramCode = c.param;
    levels(numbers({3, 1, 2}));
    ASSERT_NE(cls_.codingMatrix, nullptr);
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(cls_.codingMatrix[k], c.expected[static_cast<size_t>(k)], kTol) << k;
  }
}

TEST_F(LevelsTest, CodingMatrixColumnsAreCentredOrthogonalWithSumOfSquaresN) {
  for (int32_t param : {3, 8, 10}) {
    makeModel(kVarCharacter, false, 'M');
    cls_.paramCode = param;
    levels(texts({"a", "b", "c", "d"}));
    ASSERT_NE(cls_.codingMatrix, nullptr);
    const double* c = cls_.codingMatrix;
    for (int j = 0; j < 3; ++j) {
      double sum = 0, ss = 0;
      for (int i = 0; i < 4; ++i) {
        sum += c[i * 3 + j];
        ss += c[i * 3 + j] * c[i * 3 + j];
      }
      EXPECT_NEAR(sum, 0, kTol) << param;
      EXPECT_NEAR(ss, 4, 1e-12) << param;
      for (int k = j + 1; k < 3; ++k) {
        double dot = 0;
        for (int i = 0; i < 4; ++i) dot += c[i * 3 + j] * c[i * 3 + k];
        EXPECT_NEAR(dot, 0, kTol) << param;
      }
    }
  }
  for (int32_t param : {0, 2, 4, 7, 9}) {  // no matrix
    makeModel(kVarCharacter, false, 'M');
    cls_.paramCode = param;
    levels(texts({"a", "b"}));
    EXPECT_EQ(cls_.codingMatrix, nullptr) << param;
  }
  makeModel(kVarCharacter, false, 'M');  // one level
  cls_.paramCode = 1;
  levels(texts({"a"}));
  EXPECT_EQ(cls_.codingMatrix, nullptr);
}

TEST(ShellKeys, SortsRecordsAndCarriesTheIndexes) {
  struct Case {
    const char* primary;
    const char* secondary;
    std::vector<int64_t> keys;   // 'L' keys, or 'X' primary with a tie in the next element
    std::vector<int64_t> order;  // expected idx
  };
  // 'X' records: 16 bytes, an i64 then an i64 tie key ('L').
  const Case cases[] = {
      {"L", " ", {3, 1, 2}, {1, 2, 0}},
      {"-L", " ", {1, 2, 2, 1}, {2, 1, 0, 3}},  // traced by hand above
      {"-X", "L", {1, 9, 2, 5, 2, 4}, {2, 1, 0}},
      {"X", "-L", {2, 5, 2, 4, 1, 9}, {2, 0, 1}},
  };
  for (const Case& c : cases) {
    const bool tied = c.primary[c.primary[0] == '-' ? 1 : 0] == 'X';
    std::vector<int64_t> recs = c.keys;
    const int32_t n = static_cast<int32_t>(tied ? recs.size() / 2 : recs.size());
    std::vector<int64_t> idx(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) idx[static_cast<size_t>(i)] = i;
    zshellkeys(recs.data(), n, idx.data(), c.primary, c.secondary, tied ? 16 : 8, tied ? 16 : 8);
    EXPECT_EQ(idx, c.order) << c.primary;
  }
}

TEST(ShellKeys, DoubleKeysPutMissingValuesFirst) {
  std::vector<double> recs = {2.0, zmissing(), -1.0, zmissing()};
  std::vector<int64_t> idx = {0, 1, 2, 3};
  zshellkeys(recs.data(), 4, idx.data(), "D", " ", 8, 8);
  EXPECT_EQ(idx, (std::vector<int64_t>{1, 3, 2, 0}));
}

}  // namespace
