// A BY group as the estimators see it, for the unit fixtures of M, LTS, MCD,
// S and the fit measures: the model description (columns Intercept, x1, x2
// ..., each a continuous effect of its own unless the fixture says
// otherwise) and the kept rows in memory, 16 bytes a slot.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "frame/proc_ctx.h"
#include "model/model_desc.h"
#include "support/host_fixture.h"

class GroupTest : public HostTest {
 public:
  ProcCtx ctx{};
  ModelDesc md{};
  DesignCtx dc{};
  std::vector<EffectRec> effects;
  std::vector<EffectObsEntry> entries;
  std::vector<std::string> names;
  std::vector<char*> namePtrs;
  std::vector<uint8_t> rowBytes;
  std::vector<double> designRow;

  void SetUp() override {
    HostTest::SetUp();
    ctx = ProcCtx{};
    md = ModelDesc{};
    dc = DesignCtx{};
    ctx.designCtx = &dc;
    dc.model = &md;
  }

  // The model of `cols` columns, Intercept then x1 ...: with
  // effectPerColumn each column is one continuous effect; without, the
  // columns share one effect slot (a design row built by the caller).
  void describe(int32_t cols, bool effectPerColumn = true) {
    names.assign(1, "Intercept");
    for (int32_t j = 1; j < cols; ++j) names.push_back("x" + std::to_string(j));
    namePtrs.clear();
    for (auto& s : names) namePtrs.push_back(s.data());
    md.colCount = cols;
    md.colNames = namePtrs.data();
    const int32_t effectCount = effectPerColumn ? cols : 1;
    md.effectCount = effectCount;
    if (effectPerColumn) {
      effects.assign(cols, EffectRec{});
      for (int32_t e = 0; e < cols; ++e) {
        effects[e].name = namePtrs[e];
        effects[e].firstCol = e;
        effects[e].colCount = 1;
        effects[e].classComboCount = 1;
      }
      md.effects = effects.data();
    }
    entries.assign(effectCount, EffectObsEntry{});
    md.obsEntries = entries.data();
    designRow.assign(cols, 0.0);
    ctx.designRow = designRow.data();
  }

  // n kept rows of `slots` zeroed slots, in memory.
  void keepRows(int32_t n, int32_t slots) {
    ctx.slotCount = slots;
    rowBytes.assign(static_cast<size_t>(n) * slots * 16, 0);
    ctx.nObsUsed = n;
    ctx.rowsInMemory = 1;
    ctx.keptRows = rowBytes.data();
  }
  // Slot k of kept row i holds v.
  void put(int32_t i, int32_t k, double v) {
    std::memcpy(rowBytes.data() + (static_cast<size_t>(i) * ctx.slotCount + k) * 16, &v, 8);
  }
};
