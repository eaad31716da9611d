// The Format pool: slots of per-thread format instances and buffers, output
// widths by the width option, formatting in the native and the wide session
// encoding, and the release of everything on a failed set-up.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "data/formatpool/format_pool.h"
#include "tests/support/host_fixture.h"
#include "vorn/data/library.h"
#include "vorn/extensions/extensions.h"

namespace {

// Tests the Format pool against a one-row data set holding a number with a format, a number
// without one and a character variable. zfmtpool takes the variable numbers, the slot count and
// the width option. A caller then puts a value into a slot's numIn, or into charIn with
// charInLength, and zfmtvalue writes the result to outText and outLength. zfmtpoolfree ends the
// pool and clears the caller's pointer.
class FormatPoolTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    dir_ = std::filesystem::temp_directory_path() / ("durafit_fmtpool_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    HostTest::TearDown();
    std::filesystem::remove_all(dir_);
  }
  // Replaces the host's options; the tests open their data set again afterwards.
  void restart(vorn::HostOptions o) { start(std::move(o)); }
  // x: 5.1 format; b: no format; s: character of length 3.
  HostDataSet* dataSet() {
    std::ofstream(dir_ / "f.csv") << "x,b,s\n2.43,1.5,abc\n";
    std::ofstream(dir_ / "f.meta.json") << R"({"variables": {"x": {"format": "5.1"}}})";
    std::string why;
    vorn::DataSet* ds = vorn::dataLibrary().openFile((dir_ / "f.csv").string(), why);
    EXPECT_NE(ds, nullptr) << why;
    return ds->handle();
  }
  // Reads by length, so trailing blanks are part of the comparison.
  static std::string out(const FmtSlot& s) { return std::string(s.outText, static_cast<size_t>(s.outLength)); }
  std::filesystem::path dir_;
  // Variable numbers start at 1, while zfmtvalue takes the 0-based position in this list: index 2
  // means variable 3, which is s.
  const int32_t nums_[3] = {1, 2, 3};
};

TEST_F(FormatPoolTest, WidthsByTheWidthOption) {
  HostDataSet* ds = dataSet();
  struct Case {
    // With -1 each variable keeps its own width: 5 from the 5.1 format, 12 for a number without a
    // format, 3 for the length of s. With 0 all three get 16, and 7 is taken as the common width.
    int32_t option;
    int32_t widths[3];
  } cases[] = {{-1, {5, 12, 3}}, {0, {16, 16, 16}}, {7, {7, 7, 7}}};
  for (const Case& c : cases) {
    int32_t st = -1;
    FormatPool* p = zfmtpool(ds, nums_, 3, 2, &st, c.option);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(st, 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(p->outWidths[i], c.widths[i]) << c.option << " " << i;
    // The eight bytes of a double exceed the three characters of s.
    EXPECT_EQ(p->longestIn, 8);
    for (int t = 0; t < 2; ++t) EXPECT_NE(p->slots[t].wideIn, nullptr);  // a character variable is there
    zfmtpoolfree(&p);
    EXPECT_EQ(p, nullptr);
  }
}

TEST_F(FormatPoolTest, NativeValuesAsAFormattedReadAndBadIndexes) {
  HostDataSet* ds = dataSet();
  int32_t st = -1;
  FormatPool* p = zfmtpool(ds, nums_, 3, 2, &st, 0);
  ASSERT_NE(p, nullptr);
  FmtSlot& s = p->slots[1];
  s.numIn = 2.43;
  ASSERT_EQ(zfmtvalue(&s, 0), 0);
  EXPECT_EQ(out(s), "  2.4           ");  // right-justified in the format width, then blanks to 16
  s.numIn = 1.5;
  ASSERT_EQ(zfmtvalue(&s, 1), 0);
  // Without a format the number is right-justified in 12, nine blanks and "1.5", and four more
  // blanks fill the field to 16.
  EXPECT_EQ(out(s), "         1.5    ");
  std::memcpy(s.charIn, "ab\0", 3);
  // The length decides what is formatted; the null byte copied along with "ab" is not part of the
  // value.
  s.charInLength = 2;
  ASSERT_EQ(zfmtvalue(&s, 2), 0);
  EXPECT_EQ(out(s), "ab              ");
  // Three variables make 0 to 2 the valid indexes; either side of that returns 2, while a slot
  // that was never set up returns 1.
  EXPECT_EQ(zfmtvalue(&s, 3), 2);
  EXPECT_EQ(zfmtvalue(&s, -1), 2);
  EXPECT_EQ(s.outLength, 16);  // kept: cleared only after the index check
  FmtSlot none{};
  EXPECT_EQ(zfmtvalue(&none, 0), 1);
  zfmtpoolfree(&p);
  zfmtpoolfree(&p);  // no effect on a null pool
}

TEST_F(FormatPoolTest, WideEncodingRightJustifiesNumbersAfterTranscoding) {
  vorn::HostOptions o;
  o.sessionEncoding = vorn::kEncodingWide;
  restart(o);
  HostDataSet* ds = dataSet();
  int32_t st = -1;
  FormatPool* p = zfmtpool(ds, nums_, 3, 1, &st, 0);
  ASSERT_NE(p, nullptr);
  FmtSlot& s = p->slots[0];
  s.numIn = 2.43;
  ASSERT_EQ(zfmtvalue(&s, 0), 0);
  // Here the number is justified in the whole output width, thirteen blanks and "2.4", whereas the
  // native run puts two blanks before it and eleven after.
  EXPECT_EQ(out(s), "             2.4");
  EXPECT_NE(s.outTc, nullptr);
  std::memcpy(s.charIn, "ab\0", 3);
  s.charInLength = 2;
  ASSERT_EQ(zfmtvalue(&s, 2), 0);
  EXPECT_EQ(out(s), "ab              ");
  EXPECT_NE(s.inTc, nullptr);
  zfmtpoolfree(&p);
}

TEST_F(FormatPoolTest, FailedSetUpsReportTheirStatus) {
  HostDataSet* ds = dataSet();
  int32_t st = -1;
  // Unusable arguments give status 2: no variables, no list, or no slots. A variable number the
  // data set does not have gives 1, as a failed resource does.
  EXPECT_EQ(zfmtpool(ds, nums_, 0, 2, &st, -1), nullptr);
  EXPECT_EQ(st, 2);
  EXPECT_EQ(zfmtpool(ds, nullptr, 3, 2, &st, -1), nullptr);
  EXPECT_EQ(st, 2);
  EXPECT_EQ(zfmtpool(ds, nums_, 3, 0, &st, -1), nullptr);
  EXPECT_EQ(st, 2);
  const int32_t missing[] = {1, 9};
  EXPECT_EQ(zfmtpool(ds, missing, 2, 2, &st, -1), nullptr);
  EXPECT_EQ(st, 1);
  struct Hook {
    const char* what;
    vorn::HostOptions opts;
  };
  vorn::HostOptions pool, ext, alloc;
  pool.failKernelPoolCreate = "Format pool";
  ext.failExtensionLoad = "qvefmt";
  // The first four allocations succeed, so this failure strikes a pool that is already partly set
  // up.
  alloc.failKernelPoolAllocAt = 5;
  for (const Hook& h : {Hook{"pool", pool}, Hook{"extension", ext}, Hook{"allocation", alloc}}) {
    // A new host for each hook, so that only one failure is in force at a time.
    restart(h.opts);
    ds = dataSet();
    // Reset, so that the 1 expected below must come from this call.
    st = -1;
    EXPECT_EQ(zfmtpool(ds, nums_, 3, 2, &st, -1), nullptr) << h.what;
    EXPECT_EQ(st, 1) << h.what;
  }
}

}  // namespace
