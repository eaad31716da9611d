// A model over a generated data set with several CLASS variables (character,
// formatted numeric, plain numeric), crossed and nested effects and two BY
// groups, made ready group by group by the model data setup (zlev), serially
// or on the levelize pool's threads. Everything the setup builds that a table
// shows is taken down as text lines, so that two runs compare line by line.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "data/levelize/lev_pool.h"
#include "unit/model_desc/model_fixture.h"
#include "vorn/program/runner.h"

namespace levelize_test {

// Values repeat with different periods so that every thread meets most
// levels (k has 61, more than a node block holds); h's raw values 1.23 and 1.24 share the text "1.2"; some rows are
// incomplete (blank g, missing x).
inline std::string generatedCsv(int rows) {
  static const char* kG[] = {"alpha", "be", "gamma", "d", "epsilon", " lead", "zz"};
  static const char* kH[] = {"1.23", "1.24", "2.5", "-0.7", "10", "3.33"};
  std::ostringstream s;
  s << "b,y,x,g,h,k\n";
  for (int i = 0; i < rows; ++i) {
    const int b = i < rows / 3 ? 1 : 2;
    const char* g = (i % 53 == 7) ? "" : kG[(i * 7 + i / 11) % 7];
    const char* x = (i % 41 == 5) ? "." : nullptr;
    s << b << "," << (i % 17) * 0.5 + 1 << ",";
    if (x) s << x; else s << (i % 13) * 0.25;
    s << "," << g << "," << kH[(i / 3 + i) % 6] << "," << (i * 7) % 61 + 1 << "\n";
  }
  return s.str();
}

class ThreadedSetupTest : public modeldesc_test::ModelTest {
 protected:
  void TearDown() override {
    vorn::macroVariables().erase("_TESTTHREADZLEV");
    ModelTest::TearDown();
  }
  // A fresh host with these options (the fixture's WORK kept).
  void options(vorn::HostOptions o) {
    o.workDir = work_.string();
    start(o);
  }
  void threaded(bool on) {
    if (on)
      vorn::macroVariables()["_TESTTHREADZLEV"] = "1";
    else
      vorn::macroVariables().erase("_TESTTHREADZLEV");
  }

  struct Evidence {
    int32_t threads = 0;
    int32_t status = 0;
    int32_t handOvers[2] = {0, 0};
    int32_t workersUsed[2] = {0, 0};
    int32_t threadsWord = 0;
  };

  // The model over the generated data, set up for each BY group in turn; the
  // taken-down lines of every group and what the pool left of each group.
  std::vector<std::string> run(int rows, const std::string& stmts, std::vector<Evidence>* evidence = nullptr) {
    writeFile("t.csv", generatedCsv(rows));
    writeFile("t.meta.json", R"({"variables": {"h": {"format": "4.1"}}})");
    EXPECT_EQ(describe(stmts), 0);
    EXPECT_EQ(descResult_, 0);
    std::vector<std::string> out;
    if (descResult_ != 0) return out;
    m_->defaultOrder = 'M';
    for (int32_t k = 0; k < m_->classCount; ++k) m_->classVars[k].orderCode = orders_[k % orders_.size()];
    context("b");
    for (int group = 0; group < 2; ++group) {
      c_.threadsWord = 0;
      if (setup() != 0 || levResult_ != 0) {
        out.push_back("setup failed");
        return out;
      }
      takeDown(out, group);
      if (evidence != nullptr) evidence->push_back(evidenceOf());
      runStep([&] { zdesignfree(&c_, kFreeAll); });
    }
    return out;
  }

  Evidence evidenceOf() const {
    Evidence e;
    e.threadsWord = c_.threadsWord;
    if (const LevPool* p = c_.levPool) {
      e.threads = p->threadCount;
      e.status = p->status;
      for (int i = 0; i < 2; ++i) {
        e.handOvers[i] = p->handOvers[i];
        e.workersUsed[i] = p->workersUsed[i];
      }
    }
    return e;
  }

  void takeDown(std::vector<std::string>& out, int group) const {
    const std::string g = "group " + std::to_string(group) + " ";
    for (int32_t k = 0; k < m_->classCount; ++k) {
      const VarRec& v = m_->classVars[k];
      for (int32_t i = 0; i < v.levelCount; ++i) {
        std::ostringstream s;
        s << g << "class " << k << " level " << i << " [" << std::string(v.levelTexts[i], v.fmtWidth) << "] raw ";
        if (v.info->type == kVarNumeric)
          s << v.rawLevels[i].num;
        else
          s << "[" << std::string(v.rawLevels[i].bytes, static_cast<size_t>(v.rawLevels[i].length)) << "]";
        out.push_back(s.str());
      }
    }
    for (int32_t e = 0; e < m_->effectCount; ++e) {
      const EffectRec& r = m_->effects[e];
      std::ostringstream s;
      s << g << "effect " << e << " combinations " << r.comboCount << ":";
      for (int32_t i = 0; r.observedTable != nullptr && i < r.comboCount * r.classCount; ++i)
        s << " " << r.observedTable[i];
      out.push_back(s.str());
    }
    for (int32_t j = 0; j < m_->colCount; ++j) out.push_back(g + "column " + m_->colNames[j]);
  }

  std::vector<int32_t> orders_ = {'F', 'D', 'M'};
};

}  // namespace levelize_test
