// A multimember effect on the threaded model data setup: with THREADS and the
// "_testthreadzlev" switch the tables are those of the serial run, also when
// STDIZE weights that sum to 0 make rows unusable.
#include "e2e_fixture.h"

namespace {

class EffectThreads : public VornRun {
 protected:
  void SetUp() override {
    VornRun::SetUp();
    std::ostringstream s;
    static const char* kA[] = {"red", "green", "blue", "c"};
    static const char* kB[] = {"blue", "c", "teal", ""};
    s << "g,y,A,B,w1,w2,x\n";
    for (int i = 0; i < 600; ++i) {
      // Every ninth row has weights summing to 0.
      const double w1 = i % 9 == 4 ? 1.5 : 0.5 + (i % 4) * 0.25;
      const double w2 = i % 9 == 4 ? -1.5 : 1 + (i % 3) * 0.5;
      s << (i < 250 ? 1 : 2) << "," << (i % 11) * 0.7 + (i % 4) << "," << kA[(i * 5 + i / 7) % 4] << ","
        << kB[(i * 3 + i / 5) % 4] << "," << w1 << "," << w2 << "," << (i % 13) * 0.5 << "\n";
    }
    writeFile("t.csv", s.str());
  }
  static std::string program(bool threads) {
    std::string p = threads ? "options threads cpucount=4;\n%let _testthreadzlev=1;\n" : "options nothreads;\n";
    return p + "proc durafit data=t; by g; class A B; effect m = mm(A B / weight=(w1 w2) stdize); "
               "model y = m x; run;\n";
  }
};

TEST_F(EffectThreads, ThreadedSetupGivesTheSerialTables) {
  ASSERT_EQ(run(program(false)), 0) << log_;
  const nlohmann::json serial = stepAt(0)["objects"];
  bool rejected = false;
  for (const auto& o : serial)
    if (o["name"] == "NObs" && o["rows"].size() == 3) rejected = true;
  EXPECT_TRUE(rejected) << "rows with weights summing to 0 are not used";
  ASSERT_EQ(run(program(true), "--mem-kb 1"), 0) << log_;
  EXPECT_EQ(stepAt(0)["objects"], serial);
  EXPECT_EQ(stepAt(0)["returnCode"], 0);
}

}  // namespace
