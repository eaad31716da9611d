// Runs the set-up of a run on a step's statements in a real host whose WORK
// library is a fresh directory, and keeps the context for inspection.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frame/lifecycle/lifecycle.h"
#include "frame/proc_ctx.h"
#include "host/session.h"
#include "model/grammar/model_grammar.h"
#include "support/host_fixture.h"
#include "support/scratch_dir.h"
#include "vorn/parser/parser_host.h"
#include "vorn/program/runner.h"

class LifecycleTest : public HostTest {
 protected:
  void SetUp() override { startIn(vorn::HostOptions{}); }
  void TearDown() override {
    vorn::macroVariables().clear();
    HostTest::TearDown();
    std::filesystem::remove_all(work_);
  }
  void startIn(vorn::HostOptions o) {
    work_ = testScratchDir("vorn_life_");
    std::filesystem::create_directories(work_);
    std::ofstream(work_ / "d.csv") << "y,x,g,s\n1,2,1,a\n2,3,2,b\n3,5,1,c\n";
    o.workDir = work_.string();
    o.threads = false;
    start(o);
  }

  // zprocsetup on the statements (from the procedure name); returns the code
  // the step ended with, 0 when the set-up returned. The clean-up runs after
  // a set-up that returned, as the host's end of step would run it.
  int32_t setup(const std::string& statements) {
    vorn::setStepStatements(statements);
    std::memset(&ctx_, 0, sizeof ctx_);
    std::memset(&buffer_, 0, sizeof buffer_);
    return runStep([&] {
      zparseinit();
      ctx_.stmtBuffer = &buffer_;
      gHostCtx->session->proc->procCtx = &ctx_;
      zprocsetup(&ctx_);
      zproccleanup(&ctx_);
    });
  }
  std::vector<std::pair<int, int>> messages() {
    std::vector<std::pair<int, int>> out;
    for (const auto& m : step()["messages"]) out.emplace_back(m["catalog"].get<int>(), m["number"].get<int>());
    return out;
  }
  bool issued(int catalog, int number) {
    for (const auto& m : messages())
      if (m == std::make_pair(catalog, number)) return true;
    return false;
  }

  std::filesystem::path work_;
  ProcCtx ctx_{};
  StmtBuffer buffer_{};
};
