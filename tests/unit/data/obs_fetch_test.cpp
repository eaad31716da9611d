// Observation fetch over a fake record source: the flag table, the
// standardisation of continuous values, combination rows and lag levels.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "data/fetch/obs_fetch.h"
#include "data/trees/key_compare.h"
#include "data/trees/sort_tree.h"
#include "host/callable.h"
#include "numeric/basic.h"
#include "tests/support/host_fixture.h"

namespace {

// The current record of the fake source.
struct Rec {
  std::vector<std::string> cls;  // formatted CLASS values
  std::vector<double> cont;
  double y = 1;
  double w = 1;
};
Rec gRec;

int32_t fakeFetch(DesignCtx* c, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  for (const char* p = format; *p; ++p) {
    void* d = va_arg(ap, void*);
    if (d == nullptr) continue;
    switch (*p) {
      case 'z':
        for (size_t j = 0; j < gRec.cont.size(); ++j) static_cast<double*>(d)[j] = gRec.cont[j];
        break;
      case 'c':
        for (size_t k = 0; k < gRec.cls.size(); ++k) {
          char* buf = static_cast<char**>(d)[k];
          const int32_t w = c->model->classVars[k].fmtWidth;
          std::memset(buf, ' ', static_cast<size_t>(w));
          std::memcpy(buf, gRec.cls[k].data(), gRec.cls[k].size());
        }
        break;
      case 'y': *static_cast<double*>(d) = gRec.y; break;
      case 'w': *static_cast<double*>(d) = gRec.w; break;
      default: break;
    }
  }
  va_end(ap);
  return 1;
}

constexpr int kWidth = 4;

class ObsFetchTest : public HostTest {
 protected:
  // Two CLASS variables a (levels "p","q") and b (levels "r","s"), two
  // continuous variables; effects: Intercept, x0, a, a*b (combinations
  // (0,0) and (1,1) only).
  void SetUp() override {
    HostTest::SetUp();
    for (int i = 0; i < 4; ++i) {
      infos_[i] = HostVarInfo{};
      infos_[i].type = kVarNumeric;
      infos_[i].number = i + 1;
    }
    for (int k = 0; k < 2; ++k) {
      VarRec& v = cls_[k];
      v = VarRec{};
      v.info = &infos_[k];
      v.fmtWidth = kWidth;
      v.levelCount = 2;
      for (int i = 0; i < 2; ++i) {
        std::memset(texts_[k][i], ' ', kWidth);
        texts_[k][i][0] = static_cast<char>("pqrs"[2 * k + i]);
        lookup_[k][i] = texts_[k][i];
        idx_[k][i] = i;
      }
      v.lookupTexts = lookup_[k];
      v.lookupIdx = idx_[k];
      bufs_[k] = bufMem_[k];
    }
    for (int j = 0; j < 2; ++j) {
      cont_[j] = VarRec{};
      cont_[j].info = &infos_[2 + j];
      cont_[j].centre = 10;
      cont_[j].halfRange = 5;
    }
    effects_[0] = EffectRec{};
    effects_[1] = EffectRec{};
    effects_[1].contCount = 1;
    effects_[1].contIdx = contIdx0_;
    effects_[2] = EffectRec{};
    effects_[2].classCount = effects_[2].crossedCount = 1;
    effects_[2].classIdx = effects_[2].crossedIdx = classA_;
    effects_[2].comboCount = 2;
    effects_[2].observedTable = tableA_;
    effects_[3] = EffectRec{};
    effects_[3].classCount = effects_[3].crossedCount = 2;
    effects_[3].classIdx = effects_[3].crossedIdx = classAB_;
    effects_[3].comboCount = 2;
    effects_[3].observedTable = tableAB_;
    m_ = ModelDesc{};
    m_.classCount = 2;
    m_.classVars = cls_;
    m_.contCount = 2;
    m_.contVars = cont_;
    m_.effectCount = 4;
    m_.effects = effects_;
    m_.obsEntries = entries_;
    m_.flags4 = kMdRawContinuous;
    data_ = DesignData{};
    data_.pool = hostPoolCreate(0, 4096, 0x1006);
    c_ = DesignCtx{};
    c_.data = &data_;
    c_.model = &m_;
    c_.respCount = 1;
    c_.responses = &resp_;
    c_.weights = &weight_;
    c_.weightCount = 1;
    c_.curLevels = levels_;
    c_.curValues = values_;
    c_.classBufs = bufs_;
    hostEntryMake(&fakeFetch, &c_.src.fetch);
    gRec = Rec{{"p", "r"}, {12, 3}, 1, 1};
  }

  uint32_t fetch() { return zobsfetch(&c_, &y_, &w_, nullptr); }

  HostVarInfo infos_[4];
  VarRec cls_[2], cont_[2], resp_{}, weight_{};
  char texts_[2][2][kWidth];
  char* lookup_[2][2];
  int32_t idx_[2][2];
  char bufMem_[2][kWidth];
  char* bufs_[2];
  int32_t contIdx0_[1] = {0};
  int32_t classA_[1] = {0};
  int32_t classAB_[2] = {0, 1};
  int32_t tableA_[2] = {0, 1};
  int32_t tableAB_[4] = {0, 0, 1, 1};
  EffectRec effects_[4];
  EffectObsEntry entries_[4];
  ModelDesc m_{};
  DesignData data_{};
  DesignCtx c_{};
  int32_t levels_[2] = {0, 0};
  double values_[2] = {0, 0};
  double y_ = 0, w_ = 0;
};

TEST_F(ObsFetchTest, FlagTable) {
  const double miss = zmissing();
  struct Case {
    const char* what;
    Rec rec;
    uint8_t flags5;
    uint32_t flags;
  };
  const Case cases[] = {
      {"usable", {{"p", "r"}, {12, 3}, 1, 1}, 0, 0},
      {"weight 0", {{"p", "r"}, {12, 3}, 1, 0}, 0, 0x01},
      {"weight 0 allowed", {{"p", "r"}, {12, 3}, 1, 0}, kMdZeroWeightOk, 0},
      {"negative weight", {{"p", "r"}, {12, 3}, 1, -1}, kMdZeroWeightOk, 0x01},
      {"missing weight", {{"p", "r"}, {12, 3}, 1, miss}, 0, 0x01},
      {"missing response", {{"p", "r"}, {12, 3}, miss, 1}, 0, 0x04},
      // x1 is in no effect: only the continuous flags.
      {"continuous missing", {{"p", "r"}, {12, miss}, 1, 1}, 0, 0x12},
      // x0 is effect 1: its product is missing too.
      {"effect product missing", {{"p", "r"}, {miss, 3}, 1, 1}, 0, 0x32},
      // a = p, b = s: (0,1) is not a combination of a*b.
      {"combination absent", {{"p", "s"}, {12, 3}, 1, 1}, 0, 0x22},
      {"combination (1,1)", {{"q", "s"}, {12, 3}, 1, 1}, 0, 0},
      // b has no level: 0x0A, and the combination row of a*b is not found.
      {"level not found", {{"p", "t"}, {12, 3}, 1, 1}, 0, 0x2A},
  };
  for (const Case& c : cases) {
    gRec = c.rec;
    m_.flags5 = c.flags5;
    EXPECT_EQ(fetch(), c.flags) << c.what;
  }
}

TEST_F(ObsFetchTest, CombinationRowsAndLevelIndexes) {
  gRec = Rec{{"q", "s"}, {12, 3}, 1, 1};
  EXPECT_EQ(fetch(), 0u);
  EXPECT_EQ(levels_[0], 1);
  EXPECT_EQ(levels_[1], 1);
  EXPECT_EQ(entries_[0].row, 0);   // no CLASS variables
  EXPECT_EQ(entries_[2].row, 1);
  EXPECT_EQ(entries_[3].row, 1);
  EXPECT_EQ(entries_[1].product, 12);
  effects_[2].comboCount = 1;  // one combination: found by the first comparison
  gRec = Rec{{"p", "r"}, {12, 3}, 1, 1};
  EXPECT_EQ(fetch(), 0u);
  EXPECT_EQ(entries_[2].row, 0);
  gRec = Rec{{"q", "s"}, {12, 3}, 1, 1};
  EXPECT_EQ(fetch(), 0x22u);
  EXPECT_EQ(entries_[2].row, 1);  // the combination count: not found
}

TEST_F(ObsFetchTest, ClassResponseWithoutLevelFlagsOnlyTheResponse) {
  int32_t* links[1] = {&levels_[1]};
  c_.respLinks = links;
  m_.effectCount = 3;  // b in no effect
  gRec = Rec{{"p", "t"}, {12, 3}, 1, 1};
  EXPECT_EQ(fetch(), 0x04u);
}

TEST_F(ObsFetchTest, ContinuousValuesAreStandardisedUnlessKeptRaw) {
  gRec = Rec{{"p", "r"}, {12, 3}, 1, 1};
  fetch();
  EXPECT_EQ(values_[0], 12);  // kMdRawContinuous
  m_.flags4 = 0;
  fetch();
  EXPECT_EQ(values_[0], (12 - 10) / 5.0);
  cont_[0].halfRange = 0;
  fetch();
  EXPECT_EQ(values_[0], 0);
}

TEST_F(ObsFetchTest, ConstructedEffectsForgiveALevelOfAnUnusedVariable) {
  // Only a is used by an effect; b's missing level does not matter once every
  // effect proves usable. A polynomial part on x0 makes the model constructed.
  ConstructedEffect poly{};
  poly.type = kCePolynomial;
  poly.contCount = 1;
  poly.contIdx = contIdx0_;
  int32_t ceIdx[1] = {0};
  m_.ceCount = 1;
  m_.ces = &poly;
  effects_[1].ceCount = 1;
  effects_[1].ceIdx = ceIdx;
  m_.effectCount = 3;  // drop a*b
  gRec = Rec{{"p", "t"}, {12, 3}, 1, 1};
  EXPECT_EQ(fetch(), 0x08u);
  m_.ceCount = 0;  // without constructed effects 0x02 stays
  effects_[1].ceCount = 0;
  EXPECT_EQ(fetch(), 0x0Au);
  m_.ceCount = 1;  // a missing continuous value is flagged after the test
  effects_[1].ceCount = 1;
  gRec = Rec{{"p", "t"}, {12, zmissing()}, 1, 1};
  EXPECT_EQ(fetch() & 0x1A, 0x1Au);
}

TEST_F(ObsFetchTest, LagLevels) {
  // Lag effect: group variable a, time variable b (levels 0, 1), first time
  // level 1, stride 2. Groups are looked up in a tree holding only a = 1.
  LagGroupNode keyNode{};
  LagGroupNode g1{};
  g1.group = 0;
  g1.key[0] = 1;
  LagTable table{};
  int32_t lagLevels[2] = {5, 0};  // stored plus one: level 4, then "none"
  table.levels = lagLevels;
  ztrebld(&table.groupTree, &g1.link, 4, kLagKeyOffset, &zcmpintkey);
  int32_t groupIdx[1] = {0};
  LagDetails lag{};
  lag.firstTime = 1;
  lag.groupCount = 1;
  lag.groupIdx = groupIdx;
  lag.timeIdx = 1;
  lag.stride = 2;
  lag.keyNode = &keyNode;
  lag.builtin = &table;
  ConstructedEffect ce{};
  ce.type = kCeLag;
  ce.lag = &lag;
  m_.ceCount = 1;
  m_.ces = &ce;
  m_.lagFlag = 1;
  m_.effectCount = 3;
  int32_t ceIdx[1] = {0};  // the x0 effect has the lag as a part
  effects_[1].ceCount = 1;
  effects_[1].ceIdx = ceIdx;
  struct Case {
    const char* what;
    Rec rec;
    int32_t lagLevel;
    uint32_t flags;
  };
  const Case cases[] = {
      {"time before the first level", {{"q", "r"}, {12, 3}, 1, 1}, -2, 0},
      {"a lag level", {{"q", "s"}, {12, 3}, 1, 1}, 4, 0},
      // No lag level: the effect with the lag part is unusable.
      {"group not in the tree", {{"p", "s"}, {12, 3}, 1, 1}, -1, 0x22},
  };
  for (const Case& c : cases) {
    gRec = c.rec;
    EXPECT_EQ(fetch(), c.flags) << c.what;
    EXPECT_EQ(lag.curLag, c.lagLevel) << c.what;
  }
  lagLevels[0] = 0;  // stored 0: no lag level
  gRec = Rec{{"q", "s"}, {12, 3}, 1, 1};
  EXPECT_EQ(fetch(), 0x22u);
  table.levels = nullptr;  // no cells
  EXPECT_EQ(fetch(), 0x22u);
  EXPECT_EQ(lag.curLag, -1);
  EXPECT_EQ(g1.link.left, nullptr);  // nothing was inserted
  EXPECT_EQ(g1.link.right, nullptr);
}

}  // namespace
