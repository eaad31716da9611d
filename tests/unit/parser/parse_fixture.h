// Parses statements with the module's grammar through hostParseStmts, in a
// real host whose WORK library is a fresh directory.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frame/grammar/zstmtgrammar.h"
#include "host/parse.h"
#include "support/host_fixture.h"
#include "support/scratch_dir.h"
#include "vorn/data/library.h"
#include "vorn/parser/nodes.h"
#include "vorn/parser/parser_host.h"

class ParseTest : public HostTest {
 protected:
  void SetUp() override {
    work_ = testScratchDir("vorn_parse_");
    std::filesystem::remove_all(work_);
    std::filesystem::create_directories(work_);
    vorn::HostOptions o;
    o.workDir = work_.string();
    start(o);
  }
  void TearDown() override {
    HostTest::TearDown();
    std::filesystem::remove_all(work_);
  }

  void writeFile(const std::string& name, const std::string& text) {
    std::ofstream(work_ / name) << text;
  }
  // A data set with the given header and one row of values.
  void writeCsv(const std::string& member, const std::string& header, const std::string& row) {
    writeFile(member + ".csv", header + "\n" + row + "\n");
  }

  // Parses text as a step's statements; returns the parse status.
  int32_t parse(const std::string& text, ModelActionRoutine action = nullptr, StmtCallbackRoutine cb = nullptr) {
    vorn::setStepStatements(text);
    state_ = ModelParseState{};
    status_ = -1;
    code_ = runStep([&] {
      status_ = hostParseStmts(zstmtgrammar(), &state_, 0, 0, action, cb, result_, 1, nullptr);
    });
    return status_;
  }
  // Node i of the statement list (0 is the PROC node), or null.
  const StmtNode* node(int i) const {
    const StmtNode* n = state_.stmtList;
    while (n && i-- > 0) n = n->next;
    return n;
  }
  std::string dump() const { return vorn::dumpStatementList(state_.stmtList, &vorn::dataLibrary(), state_.dataSet); }
  // Catalogue-0 message numbers issued so far in this step.
  std::vector<int> messageNumbers() {
    std::vector<int> out;
    for (const auto& m : step()["messages"]) out.push_back(m["number"].get<int>());
    return out;
  }
  std::vector<std::string> messageTexts() {
    std::vector<std::string> out;
    for (const auto& m : step()["messages"]) out.push_back(m["text"].get<std::string>());
    return out;
  }
  std::vector<int32_t> vars(const StmtNode* n, int k) const {
    const StmtSlot* s = n ? stmtSlot(n, k) : nullptr;
    if (!s) return {};
    const auto* p = static_cast<const int32_t*>(s->items);
    return std::vector<int32_t>(p, p + s->v.list.count);
  }

  std::filesystem::path work_;
  ModelParseState state_{};
  uint8_t result_[64] = {};
  int32_t status_ = -1;
  int32_t code_ = 0;
};
