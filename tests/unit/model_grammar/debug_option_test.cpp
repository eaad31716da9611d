// "options debug=...;" of a program sets the DEBUG setting the procedure reads.
#include <gtest/gtest.h>

#include "model/grammar/model_grammar.h"
#include "support/host_fixture.h"
#include "vorn/core/loader.h"
#include "vorn/language/settings.h"
#include "vorn/program/runner.h"

namespace {

TEST_F(HostTest, OptionsDebugReachesTheParseState) {
  vorn::Module module(VORN_MODULE_PATH, host());
  vorn::runProgram(host(), module, vorn::readProgram("options debug='sem syn';"));
  mcn_main(host().ctx(), nullptr);  // the module under test, again
  zparseinit();
  const auto* state = static_cast<ModelParseState*>(host().procRecord().modelParseState);
  EXPECT_EQ(state->debugSem, 1);
  EXPECT_EQ(state->debugSyn, 1);
  vorn::clearHostSetting("DEBUG");
}

}  // namespace
