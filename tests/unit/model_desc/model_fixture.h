// A model built the way a run builds it: statements parsed by the host parser
// with the module's grammar (zparsestmts), the model description from them
// (zmodeldesc), and a design context over a CSV data set in WORK made ready
// by the model data setup (zlev). Results are read back as plain values.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/fetch/obs_fetch.h"
#include "data/setup/model_setup.h"
#include "frame/host_services.h"
#include "frame/parse/parse_stmts.h"
#include "host/callable.h"
#include "host/records.h"
#include "model/desc/model_desc_build.h"
#include "model/grammar/model_grammar.h"
#include "model/release/design_free.h"
#include "model/row/design_row.h"
#include "unit/parser/parse_fixture.h"
#include "vorn/data/data_view.h"
#include "vorn/data/library.h"

namespace modeldesc_test {

class ModelTest : public ParseTest {
 protected:
  // Restarts the host with VALIDVARNAME set (the fixture's WORK directory kept).
  void validvarname(const std::string& rule) {
    vorn::HostOptions o;
    o.workDir = work_.string();
    o.validvarname = rule;
    start(o);
  }

  // Parses "proc durafit data=t <procOptions>; <statements>" and builds the
  // model description. The step code of the parse and build.
  int32_t describe(const std::string& statements, const std::string& procOptions = "") {
    vorn::setStepStatements("DURAFIT DATA=t " + procOptions + "; " + statements);
    descResult_ = -1;
    parsed_ = false;
    inBuilder_ = false;
    return runStep([&] {
      zparseinit();
      zparsestmts(nullptr);
      parsed_ = true;
      ModelParseState* st = zparsestate();
      const StmtNode* model = nullptr;
      for (const StmtNode* n = st->stmtList; n != nullptr; n = n->next)
        if (zstmtnameis(n, "MODEL")) model = n;
      m_ = static_cast<ModelDesc*>(zallocz(gHostCtx->pools[1], sizeof(ModelDesc)));
      if (m_ == nullptr) {
        hostMsgNoMemory(sizeof(ModelDesc));
        hostStepEnd(1016, 0);
      }
      m_->flags4 = kMdRawContinuous;
      m_->classWidthOpt = classWidthOpt_;
      inBuilder_ = true;
      descResult_ = zmodeldesc(m_, st->dataSet, kProcNumericSlot, kProcClassSlot, const_cast<StmtNode*>(model), 2, 0, 0);
      inBuilder_ = false;
      ds_ = vorn::dataLibrary().fromHandle(st->dataSet);
    });
  }

  // The design context over the data set, positioned at the first BY group.
  void context(const std::string& by = "") {
    d_ = DesignData{};
    c_ = DesignCtx{};
    resp_ = VarRec{};
    resp_.info = ds_->info(ds_->find("y"));
    d_.view = hostViewOf(ds_->handle());
    c_.data = &d_;
    c_.model = m_;
    c_.respCount = 1;
    c_.responses = &resp_;
    if (!by.empty()) vorn::readerOf(ds_->handle())->setBy({{ds_->find(by), false}}, false);
    hostDsPosition(d_.view, kDsPosFirstGroup);
  }

  // The next BY group's model data setup: a fresh design pool, then zlev.
  int32_t setup() {
    levResult_ = -1;
    return runStep([&] {
      ASSERT_EQ(hostDsNextGroup(d_.view), 1);
      d_.pool = hostPoolCreate(0, 1024, 0x1006);
      levResult_ = zlev(&c_);
    });
  }

  // Builds everything for one group; the step code.
  int32_t build(const std::string& csv, const std::string& statements, const std::string& by = "") {
    writeFile("t.csv", csv);
    int32_t code = describe(statements);
    if (code != 0 || descResult_ != 0) return code;
    context(by);
    return setup();
  }

  std::vector<std::string> effects() const {
    std::vector<std::string> out;
    for (int32_t e = 0; e < m_->effectCount; ++e) out.emplace_back(m_->effects[e].name ? m_->effects[e].name : "");
    return out;
  }
  std::vector<std::string> names() const { return texts(m_->colNames); }
  std::vector<std::string> labels() const { return texts(m_->colLabels); }

  // Design rows of the group's observations, with the fetch flags of each.
  struct Row {
    uint32_t flags;
    std::vector<double> x;
  };
  std::vector<Row> rows() {
    std::vector<Row> out;
    runStep([&] {
      hostEntryFn<RecRewindFn>(c_.src.rewind)(&c_);
      while (hostEntryFn<RecNextFn>(c_.src.next)(&c_)) {
        double y = 0;
        Row r;
        r.flags = zobsfetch(&c_, &y, nullptr, nullptr);
        r.x.assign(static_cast<size_t>(m_->colCount), -99.0);
        zdesignrow(&c_, nullptr, nullptr, r.x.data());
        out.push_back(r);
      }
    });
    return out;
  }

  std::vector<std::string> texts(char** a) const {
    std::vector<std::string> out;
    for (int32_t i = 0; a != nullptr && i < m_->colCount; ++i) out.emplace_back(a[i] ? a[i] : "<null>");
    return out;
  }

  ModelDesc* m_ = nullptr;
  vorn::DataSet* ds_ = nullptr;
  DesignData d_{};
  DesignCtx c_{};
  VarRec resp_{};
  int32_t classWidthOpt_ = -1;
  int32_t descResult_ = -1;
  int32_t levResult_ = -1;
  bool parsed_ = false;
  bool inBuilder_ = false;  // still true when the step ended inside zmodeldesc
};

}  // namespace modeldesc_test
