// A real host for unit tests: the module's globals are bound to it, and a step
// is open for the test's duration.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "host/image.h"
#include "vorn/core/host.h"

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override { start(vorn::HostOptions{}); }
  void TearDown() override {
    if (host_) host_->endStep(0);
    host_.reset();
    mcn_main(nullptr, nullptr);  // no dangling host for code run after the test
  }
  // Restarts with other options (test hooks, locale, ...).
  void start(vorn::HostOptions opts) {
    if (host_) host_->endStep(0);
    host_.reset();
    host_ = std::make_unique<vorn::Host>(std::move(opts));
    mcn_main(host_->ctx(), nullptr);
    host_->beginStep("test");
  }
  // Runs body as the body of a step; returns the code it ended with (the
  // highest seen when it returns normally).
  int32_t runStep(const std::function<void()>& body) { return host_->runStep(body); }
  vorn::Host& host() { return *host_; }
  // The message numbers of the current step, of one catalogue or (-1) all.
  std::vector<int> stepMessages(int catalog = -1) {
    std::vector<int> out;
    for (const auto& m : step()["messages"])
      if (catalog < 0 || m["catalog"].get<int>() == catalog) out.push_back(m["number"].get<int>());
    return out;
  }
  const nlohmann::json& step() { return host_->transcript().currentStep(); }

  std::unique_ptr<vorn::Host> host_;
};
