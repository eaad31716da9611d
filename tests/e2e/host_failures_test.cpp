// Failures of the host itself through `vorn run`: a thread that cannot be
// created, memory that runs out in the output layer, a model with more design
// columns than memory can hold. Each is a numbered error, the step ends as
// after an abort, and vorn exits with 1 by itself (no signal).
#include <sys/wait.h>

#include "e2e_fixture.h"

namespace {

class HostFailures : public VornRun {
 protected:
  void SetUp() override {
    VornRun::SetUp();
    std::ostringstream s;
    s << "y,x\n";
    for (int i = 0; i < 60; ++i) s << 1 + 0.5 * (i % 11) + ((i * 37) % 17) / 10.0 + (i % 9 == 0 ? 9 : 0) << "," << (i % 11) << "\n";
    writeFile("d.csv", s.str());
  }
  // The messages of the step as catalogue/number pairs, with their args.
  nlohmann::json message(int catalog, int number) const {
    for (const auto& m : stepAt(0)["messages"])
      if (m["catalog"] == catalog && m["number"] == number) return m;
    return nlohmann::json();
  }
  void expectCleanExit() const {
    EXPECT_TRUE(WIFEXITED(status_)) << "signal " << (WIFSIGNALED(status_) ? WTERMSIG(status_) : 0) << "\n" << log_;
    EXPECT_EQ(WEXITSTATUS(status_), 1) << log_;
    EXPECT_EQ(log_.find("terminate called"), std::string::npos) << log_;
  }
};

// Thread stacks as large as the stack limit, and an address space too small
// for one: every thread creation fails, while the main thread runs as usual.
// The reader is kept to one thread, so that the thread services meet it.
TEST_F(HostFailures, ThreadsThatCannotBeCreatedEndTheStepWithResourcesRunOut) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's shadow memory does not fit in a limited address space";
#endif
  launcher_ = "prlimit --stack=17179869184 --as=4294967296 ";
  run("options threads cpucount=4;\nproc durafit data=d; model y = x; run;\n", "--read-threads 1");
  expectCleanExit();
  ASSERT_EQ(doc_["steps"].size(), 1u) << log_;
  EXPECT_EQ(stepAt(0)["abortCode"], 1012);
  const nlohmann::json m = message(0, 291);
  ASSERT_TRUE(m.is_object()) << log_;
  EXPECT_EQ(m["args"][0], 1012);
  EXPECT_EQ(m["args"][1].get<std::string>().rfind("resources ran out", 0), 0u) << m;
}

// The hook fails the k-th output row; an output data set of the step keeps
// its earlier files, as after any abort.
TEST_F(HostFailures, OutOfMemoryInTheOutputLayerIsTheHostsOutOfMemoryEnd) {
  const std::string program = "proc durafit data=d; model y = x; output out=o r=r; run;\n";
  ASSERT_EQ(run(program), 0) << log_;
  const std::string before = slurpFile(work_ / "o.csv");
  ASSERT_FALSE(before.empty());
  for (int k : {1, 4, 40}) {
    SCOPED_TRACE(k);
    run("proc durafit data=d; model y = x / diagnostics; output out=o r=r p=p; run;\n",
        "--fail-output-row " + std::to_string(k));
    expectCleanExit();
    ASSERT_EQ(doc_["steps"].size(), 1u) << log_;
    EXPECT_EQ(stepAt(0)["abortCode"], 1016);
    const nlohmann::json m = message(0, 291);
    ASSERT_TRUE(m.is_object()) << log_;
    EXPECT_EQ(m["args"], (nlohmann::json{1016, "out of memory"}));
    EXPECT_TRUE(message(0, 124).is_object()) << "the data set is said not to be written";
    EXPECT_EQ(slurpFile(work_ / "o.csv"), before);
    EXPECT_EQ(log_.find("std::bad_alloc"), std::string::npos) << log_;
  }
}

// 23,160 levels make 23,162 design columns (intercept, x, the levels): the
// packed crossproducts and seven vectors of q = 23,163 need
// 8 (q(q+1)/2 + 7q) = 2,147,488,056 bytes, just past the largest block of
// 2^31 - 1 (with one level fewer they would fit).
TEST_F(HostFailures, TooManyDesignColumnsFailBeforeThePassOverThem) {
  std::ostringstream s;
  s << "y,x,c\n";
  for (int i = 0; i < 23160; ++i) s << (i % 13) * 0.5 << "," << (i % 7) << ",L" << i << "\n";
  writeFile("wide.csv", s.str());
  run("proc durafit data=wide; class c; model y = x c; run;\n", "--nographics");
  expectCleanExit();
  EXPECT_EQ(stepAt(0)["abortCode"], 1016);
  const nlohmann::json m = message(0, 300);
  ASSERT_TRUE(m.is_object()) << log_;
  EXPECT_EQ(m["args"][0], 23162);
  EXPECT_EQ(m["args"][1].get<double>(), 2147488056.0);
  EXPECT_FALSE(message(0, 2).is_object()) << "no request for the block was made";
}

}  // namespace
