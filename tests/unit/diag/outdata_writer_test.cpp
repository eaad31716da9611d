// Output data sets written by our host and read back by it: names, types,
// lengths, labels, formats and the exact bits of numbers, missing-value
// codes and texts that CSV must quote; the files appear only when the step
// ends normally.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "diag/row_write.h"
#include "host/ds_define.h"
#include "tests/support/host_fixture.h"
#include "tests/support/scratch_dir.h"
#include "vorn/data/ds_writer.h"
#include "vorn/data/library.h"
#include "vorn/data/missing.h"

namespace {

namespace fs = std::filesystem;

// Writes data sets through the host and opens the result again in a step of its own. A test
// declares the file in the data library, defines its variables, calls zrowwrite once a row and
// ends the step, whose return code decides whether the files appear. A variable added with addVar
// is bound to the address of a local buffer, so a row takes what the buffer holds at the write,
// and the buffer must live until the last one. TearDown then tries to delete the scratch
// directory.
class WriterTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    dir_ = testScratchDir("durafit_writer_");
    fs::create_directories(dir_);
  }
  void TearDown() override {
    HostTest::TearDown();
    std::error_code ec;
    // The error_code overload lets a failed removal pass without throwing out of TearDown.
    fs::remove_all(dir_, ec);
  }
  static void addVar(HostDsDef* def, const std::string& name, const std::string& label, uint8_t type,
                     int32_t length, void* value) {
    HostVarDef v;
    hostVarDefInit(&v);
    v.type = type;
    v.length = length;
    v.name = name.data();
    v.nameLength = static_cast<int16_t>(name.size());
    v.label = label.data();
    v.labelLength = static_cast<int16_t>(label.size());
    ASSERT_EQ(hostDsDefineAddVar(def, &v, 0, value, length, 0, 0), 0) << name;
  }
  vorn::DataSet* readBack(const std::string& file) {
    host_->beginStep("read");
    std::string why;
    vorn::DataSet* ds = vorn::dataLibrary().openFile((dir_ / file).string(), why);
    // EXPECT is used because ASSERT cannot return from a function with a value, so callers test
    // for null themselves.
    EXPECT_NE(ds, nullptr) << why;
    return ds;
  }
  fs::path dir_;
};

// Comparing with == would take -0.0 for 0.0 and find a NaN unequal to itself, so numbers are
// compared as 64-bit patterns.
uint64_t bits(double v) { return std::bit_cast<uint64_t>(v); }

TEST_F(WriterTest, ValuesNamesAndAttributesReadBackExactly) {
  const double numbers[] = {-0.0,
                            5e-324,
                            1.7976931348623157e308,
                            -1.7976931348623157e308,
                            0.1,
                            1.0 / 3.0,
                            123456789012345680.0,
                            vorn::missingValue('.'),
                            vorn::missingValue('A'),
                            vorn::missingValue('Z'),
                            vorn::missingValue('_')};
  // Texts that look like missing codes, such as .A, must stay text. Lengths count bytes: the
  // longest here have 9, which fits the 12-byte buffer that memcpy fills without a check.
  const std::string texts[] = {"plain", "a,b", "say \"hi\"", "two\nlines", "  leading", "   ", ".", ".A", "._",
                               "", "caf\xC3\xA9", "cr\rhere"};
  constexpr size_t kRows = std::size(texts);
  static_assert(std::size(numbers) <= kRows);
  constexpr int32_t kTextLength = 12;

  std::string why;
  vorn::DataSet* out = vorn::dataLibrary().declareFile((dir_ / "out.csv").string(), why);
  HostDsDef* def = nullptr;
  ASSERT_EQ(hostDsDefineBegin(out->handle(), 4, 32, &def), 0);
  double x = 0.0;
  char text[kTextLength];
  addVar(def, "x", "Wert \xC3\xA4 (\xE2\x82\xAC)", kVarNumeric, 8, &x);
  addVar(def, "a,b c", "quoted name", kVarCharacter, kTextLength, text);
  HostDsRow* row = hostDsDefineEnd(def);
  ASSERT_NE(row, nullptr);
  for (size_t i = 0; i < kRows; ++i) {
    // There are eleven numbers for twelve texts, so the last row carries a filler that is not
    // compared.
    x = i < std::size(numbers) ? numbers[i] : 7.0;
    // The whole buffer is blanked for each row; otherwise a,b written after plain would come out
    // as a,bin.
    std::memset(text, ' ', sizeof text);
    std::memcpy(text, texts[i].data(), texts[i].size());
    zrowwrite(row, out->handle());
  }
  EXPECT_FALSE(fs::exists(dir_ / "out.csv")) << "rows stream to a temporary file until the step ends";
  host_->endStep(0);
  EXPECT_TRUE(fs::exists(dir_ / "out.meta.json"));

  vorn::DataSet* in = readBack("out.csv");
  ASSERT_NE(in, nullptr);
  ASSERT_EQ(in->varCount(), 2);
  ASSERT_EQ(in->obsCount(), static_cast<int64_t>(kRows));
  // Variables are counted from 1 and observations from 0.
  EXPECT_EQ(in->name(1), "x");
  EXPECT_EQ(std::string(in->info(1)->label), "Wert \xC3\xA4 (\xE2\x82\xAC)");
  EXPECT_EQ(in->name(2), "a,b c");
  EXPECT_EQ(in->info(2)->type, kVarCharacter);
  EXPECT_EQ(in->info(2)->length, kTextLength);
  for (size_t i = 0; i < std::size(numbers); ++i)
    EXPECT_EQ(bits(in->numValue(1, static_cast<int64_t>(i))), bits(numbers[i])) << i;
  for (size_t i = 0; i < kRows; ++i) {
    // Trailing blanks are field padding, so both sides drop them; three blanks and the empty text
    // therefore compare equal, while leading blanks must survive.
    std::string want = texts[i];
    while (!want.empty() && want.back() == ' ') want.pop_back();
    std::string got(in->charValue(2, static_cast<int64_t>(i)));
    while (!got.empty() && got.back() == ' ') got.pop_back();
    EXPECT_EQ(got, want) << i;
  }
}

TEST_F(WriterTest, CopiedVariablesKeepFormatsAndForeignNaNsBecomeMissing) {
  // Each temporary stream closes at the end of its statement, so the files are complete before
  // openFile reads them.
  std::ofstream(dir_ / "src.csv") << "d,t\n1.5,x\n2.25,y\n";
  std::ofstream(dir_ / "src.meta.json")
      << R"({"variables": {"d": {"format": "8.2", "label": "Datum"}, "t": {"length": 5}}})";
  std::string why;
  vorn::DataSet* src = vorn::dataLibrary().openFile((dir_ / "src.csv").string(), why);
  ASSERT_NE(src, nullptr) << why;
  vorn::DataSet* out = vorn::dataLibrary().declareFile((dir_ / "copy.csv").string(), why);
  HostDsDef* def = nullptr;
  ASSERT_EQ(hostDsDefineBegin(out->handle(), 3, 32, &def), 0);
  ASSERT_EQ(hostDsDefineCopyVars(def, src->handle(), nullptr, 2, 0), 0);
  double v = 0.0;
  addVar(def, "v", "", kVarNumeric, 8, &v);
  HostDsRow* row = hostDsDefineEnd(def);
  HostDataView* view = hostViewOf(src->handle());
  hostDsPosition(view, kDsPosGroupStart);
  const double values[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()};
  for (double value : values) {
    RecRequest req{};
    req.view = view;
    req.code = kRecNext;
    // The read moves the view to the next record, from which the copied d and t are written; v
    // comes from its own buffer.
    ASSERT_EQ(view->methods->read(view, &req), 0);
    v = value;
    zrowwrite(row, out->handle());
  }
  int warnings = 0;
  // Both values, NaN and infinity, are replaced, yet only one message may be counted.
  for (const auto& m : step()["messages"]) warnings += m["catalog"] == 0 && m["number"] == 123;
  EXPECT_EQ(warnings, 1) << "once per data set";
  host_->endStep(0);

  vorn::DataSet* in = readBack("copy.csv");
  ASSERT_NE(in, nullptr);
  ASSERT_EQ(in->obsCount(), 2);
  EXPECT_EQ(std::string(in->info(1)->formatName), "");
  EXPECT_EQ(in->info(1)->formatWidth, 8);
  EXPECT_EQ(in->info(1)->formatDecimals, 2);
  EXPECT_EQ(std::string(in->info(1)->label), "Datum");
  EXPECT_EQ(in->info(2)->length, 5);
  EXPECT_EQ(in->numValue(1, 1), 2.25);
  EXPECT_EQ(in->charValue(2, 1).substr(0, 1), "y");
  for (int64_t i = 0; i < 2; ++i) EXPECT_EQ(bits(in->numValue(3, i)), bits(vorn::missingValue('.'))) << i;
}

TEST_F(WriterTest, AnAbortedStepLeavesTheOlderFiles) {
  std::ofstream(dir_ / "keep.csv") << "old\n1\n";
  std::string why;
  vorn::DataSet* out = vorn::dataLibrary().declareFile((dir_ / "keep.csv").string(), why);
  HostDsDef* def = nullptr;
  ASSERT_EQ(hostDsDefineBegin(out->handle(), 1, 32, &def), 0);
  double x = 2.0;
  addVar(def, "new", "", kVarNumeric, 8, &x);
  zrowwrite(hostDsDefineEnd(def), out->handle());
  // A nonzero code ends the step abnormally, so the row already written must not replace keep.csv.
  host_->endStep(1016);
  std::ifstream in(dir_ / "keep.csv");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(all, "old\n1\n");
  // One entry means that no keep.meta.json was left beside the old file either.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1) << "no temporary file left";
  host_->beginStep("after");
}

}  // namespace
