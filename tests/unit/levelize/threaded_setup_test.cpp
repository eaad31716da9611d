// The model data setup on the levelize pool's threads gives, for every CPU
// count, exactly what the serial setup gives: levels, their texts, order and
// raw values, the effects' level combinations and the column names, in every
// BY group; buffers are kept small through the host's memory figure so that
// the workers share the rows.
#include "unit/levelize/threaded_fixture.h"

namespace {

using levelize_test::ThreadedSetupTest;

const char* kModel = "class g h k; model y = x g h k g*h k(g);";

TEST_F(ThreadedSetupTest, EveryCpuCountMatchesTheSerialSetup) {
  struct Orders {
    std::vector<int32_t> codes;
  };
  for (const Orders& o : {Orders{{'F', 'D', 'M'}}, Orders{{'I', 'M', 'F'}}, Orders{{'D', 'F', 'I'}}}) {
    orders_ = o.codes;
    options({});
    threaded(false);
    const std::vector<std::string> serial = run(1500, kModel);
    ASSERT_GT(serial.size(), 40u);
    for (int32_t cpus : {1, 2, 4, 8}) {
      vorn::HostOptions opt;
      opt.cpucount = cpus;
      opt.memKilobytes = 1;  // the smallest buffers: 20 rows each
      options(opt);
      threaded(true);
      std::vector<Evidence> ev;
      EXPECT_EQ(run(1500, kModel, &ev), serial) << cpus << " CPUs";
      ASSERT_EQ(ev.size(), 2u);
      for (const Evidence& e : ev) {
        EXPECT_EQ(e.threadsWord, 1);
        EXPECT_EQ(e.threads, 2 * cpus);
        EXPECT_EQ(e.status, 0);
        EXPECT_GT(e.handOvers[0], 2 * cpus) << "levelization buffers";
        EXPECT_GT(e.handOvers[1], 2 * cpus) << "collection buffers";
        // The driver hands each buffer to the first idle worker, so how far
        // the rows spread depends on the workers' pace against the reading.
        EXPECT_GE(e.workersUsed[0], 1) << "levelization workers with rows";
        EXPECT_GE(e.workersUsed[1], 1) << "collection workers with rows";
      }
    }
  }
}

}  // namespace
