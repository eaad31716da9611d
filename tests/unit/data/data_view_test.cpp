// Record sources over our host's data sets: BY groups read group by group and
// whole, the fetch formats, the CLASS width warning, the BY order errors and
// the end of a pass after a failed read.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/source/record_source.h"
#include "host/records.h"
#include "numeric/basic.h"
#include "tests/support/host_fixture.h"
#include "vorn/data/data_view.h"
#include "vorn/data/library.h"

namespace {

namespace fs = std::filesystem;

// Each test writes a small CSV file, opens it as a data set, gives its variables roles and reads
// it through the design context as a step does. design() ties the role vectors, the view and the
// pool together in c_, so the roles must be filled first. Reading then follows one order:
// hostDsPosition to the first group, hostDsNextGroup for a group, zdsrewind to its start, zdsnext
// for a record and zrecget for its values. Tests that expect a step to fail wrap the calls in
// runStep and compare the code it returns.
class DataViewTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    dir_ = fs::temp_directory_path() / ("durafit_data_view_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  // The host goes down before its files are removed. The error_code overload keeps a failed
  // removal from throwing out of the teardown.
  void TearDown() override {
    HostTest::TearDown();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // Both files are written before openFile, and each temporary stream closes at the end of its
  // statement, so the text is on disk by then. A failed open is recorded with its reason but still
  // returns null to the test.
  vorn::DataSet* open(const std::string& name, const std::string& csv, const std::string& meta = "") {
    std::ofstream(dir_ / (name + ".csv")) << csv;
    if (!meta.empty()) std::ofstream(dir_ / (name + ".meta.json")) << meta;
    std::string why;
    vorn::DataSet* ds = vorn::dataLibrary().openFile((dir_ / (name + ".csv")).string(), why);
    EXPECT_NE(ds, nullptr) << why;
    return ds;
  }
  // The name must be a variable of ds, since the result of find goes straight to info. The width
  // is the CLASS field's length in bytes, which the caller's buffer must match; other roles leave
  // it 0.
  VarRec var(vorn::DataSet* ds, const char* name, int32_t fmtWidth = 0) {
    VarRec v{};
    v.info = ds->info(ds->find(name));
    v.fmtWidth = fmtWidth;
    return v;
  }
  // A design context over ds with the given roles.
  void design(vorn::DataSet* ds) {
    // Everything is reset first, then the counts and data() pointers of the role vectors are
    // taken. The vectors must not grow or be reassigned afterwards, or the context would point at
    // freed storage. Missing weights and a missing frequency variable are passed as null.
    data_ = DesignData{};
    data_.view = hostViewOf(ds->handle());
    data_.pool = hostPoolCreate(0, 4096, 0x1006);
    m_ = ModelDesc{};
    m_.contCount = static_cast<int32_t>(cont_.size());
    m_.contVars = cont_.data();
    m_.classCount = static_cast<int32_t>(cls_.size());
    m_.classVars = cls_.data();
    c_ = DesignCtx{};
    c_.data = &data_;
    c_.model = &m_;
    c_.respCount = static_cast<int32_t>(resp_.size());
    c_.responses = resp_.data();
    c_.weights = weights_.empty() ? nullptr : weights_.data();
    c_.weightCount = static_cast<int32_t>(weights_.size());
    c_.freqVar = freq_.info ? &freq_ : nullptr;
  }

  fs::path dir_;
  // Set by a test before it calls design(), which keeps pointers into them.
  std::vector<VarRec> cont_, cls_, resp_, weights_;
  VarRec freq_{};
  ModelDesc m_{};
  DesignData data_{};
  DesignCtx c_{};
};

TEST_F(DataViewTest, TwoGroupsReadGroupByGroupAndWhole) {
  vorn::DataSet* ds = open("two", "g,x,y\n1,1,10\n1,2,20\n2,3,30\n2,4,40\n2,5,50\n");
  cont_ = {var(ds, "x")};
  resp_ = {var(ds, "y")};
  design(ds);
  // BY is set on the reader before the first hostDsPosition, so the groups are those of g: rows
  // 1-2 and rows 3-5.
  vorn::readerOf(ds->handle())->setBy({{ds->find("g"), false}}, false);
  HostDataView* view = data_.view;

  std::vector<std::vector<double>> groups;
  ASSERT_EQ(hostDsPosition(view, kDsPosFirstGroup), 1);
  while (hostDsNextGroup(view)) {
    groups.emplace_back();
    // Puts the pass at the first record of the current group; zdsnext then stops at the group's
    // end, not the file's.
    ASSERT_EQ(zdsrewind(&c_), 1);
    double x = 0, y = 0;
    while (zdsnext(&c_)) {
      // The destinations follow the letters of the format: z fills x, y fills y.
      zrecget(&c_, "zy", &x, &y);
      groups.back().push_back(x);
      EXPECT_EQ(y, 10 * x);
    }
    EXPECT_EQ(view->curRecord, nullptr);
    EXPECT_EQ(zdsnext(&c_), 0);  // stays at the end
  }
  EXPECT_EQ(groups, (std::vector<std::vector<double>>{{1, 2}, {3, 4, 5}}));
  // The count runs on over the groups: 2 + 3.
  EXPECT_EQ(view->obsCount, 5);

  std::vector<double> all;
  // The buffered pass ignores the BY groups and gives all five records, even though the group loop
  // has already reached its end.
  zbufrewind(&c_);
  double x = 0;
  while (zbufnext(&c_)) {
    zrecget(&c_, "z", &x);
    all.push_back(x);
  }
  EXPECT_EQ(all, (std::vector<double>{1, 2, 3, 4, 5}));
  EXPECT_EQ(view->obsCount, 5);  // the buffered service counts nothing
  EXPECT_EQ(hostDsInfo(view, kDsInfoObsCount, nullptr), 5);
}

TEST_F(DataViewTest, FetchFormats) {
  vorn::DataSet* ds = open("fmt",
                           "c,n,x,y,w1,w2,f,s\n"
                           "ab,7,1.5,10,2,4,3,t\n"
                           "cd,8,2.5,20,2,.,1,u\n");
  cont_ = {var(ds, "x")};
  cls_ = {var(ds, "c", 8), var(ds, "n", 12)};
  resp_ = {var(ds, "y"), var(ds, "s")};  // a character response: slot, no map entry
  weights_ = {var(ds, "w1"), var(ds, "w2")};
  freq_ = var(ds, "f");
  design(ds);
  HostDataView* view = data_.view;
  hostDsPosition(view, kDsPosFirstGroup);
  ASSERT_EQ(hostDsNextGroup(view), 1);
  zdsrewind(&c_);
  ASSERT_EQ(zdsnext(&c_), 1);

  // The -1 marks show that a 0 found in y[1] later was written by the fetch.
  double z = 0, y[2] = {-1, -1}, w = 0, f = 0;
  // The buffers have exactly the widths given to var(). The fields are blank-padded without a
  // terminating null, so the strings below are built with an explicit length.
  char c0[8], c1[12];
  char* cbufs[2] = {c0, c1};
  EXPECT_EQ(zrecget(&c_, "zcywf", &z, cbufs, y, &w, &f), 1);
  EXPECT_EQ(z, 1.5);
  EXPECT_EQ(std::string(c0, 8), "ab      ");
  EXPECT_EQ(std::string(c1, 12), "           7");  // BEST12., right-justified
  EXPECT_EQ(y[0], 10);
  EXPECT_EQ(y[1], 0);  // the character response reads 0
  EXPECT_EQ(w, 3);     // mean of 2 and 4
  EXPECT_EQ(f, 3);

  // Cleared so that the 3 must come from this call. The null still takes z's place in the argument
  // list; without it &f would be read as the destination of z.
  f = 0;
  EXPECT_EQ(zrecget(&c_, "zf", nullptr, &f), 1);  // null z still skips the continuous values
  EXPECT_EQ(f, 3);

  // Here the CLASS values come unformatted: u takes the numeric n as a double, and b takes the
  // bytes of the character c through an entry that names the buffer and its length.
  double u = 0;
  char raw[8];
  RawEntry b{};
  b.bytes = raw;
  b.length = 8;
  w = 0;
  EXPECT_EQ(zrecget(&c_, "zubywf", &z, &u, &b, y, &w, &f), 1);
  EXPECT_EQ(u, 7);
  EXPECT_EQ(std::string(raw, 2), "ab");
  EXPECT_EQ(w, 3);

  // The second record has w1 = 2 and w2 missing. The result is missing, not the mean of the
  // weights that are present.
  ASSERT_EQ(zdsnext(&c_), 1);
  zrecget(&c_, "w", &w);
  EXPECT_TRUE(zismiss(w));  // one of the weights is missing
  EXPECT_EQ(zrecget(&c_, "Zqw!", &w), 1);  // only w takes a destination
  EXPECT_TRUE(zismiss(w));
}

TEST_F(DataViewTest, WidthWarningOncePerClassVariable) {
  vorn::DataSet* ds = open("wide", "a,b,c\n1.25,x,2\n2.5,y,3\n",
                           R"({"variables": {"a": {"format": "8.2"}, "c": {"format": "4.1"}}})");
  cls_ = {var(ds, "a", 4), var(ds, "b", 8), var(ds, "c", 4)};
  design(ds);
  hostDsPosition(data_.view, kDsPosFirstGroup);
  hostDsNextGroup(data_.view);
  zdsrewind(&c_);
  char b0[4], b1[8], b2[4];
  char* bufs[3] = {b0, b1, b2};
  // Two records with two fetches each give four chances to warn about the same variable.
  while (zdsnext(&c_)) {
    zrecget(&c_, "c", bufs);
    zrecget(&c_, "u", nullptr);
  }
  int warnings = 0;
  // The defaults of 0 let messages without these fields pass by uncounted.
  for (const auto& msg : step()["messages"])
    if (msg.value("catalog", 0) == 172 && msg.value("number", 0) == 14) ++warnings;
  EXPECT_EQ(warnings, 1);  // a's 8.2 exceeds 4; b's length 1 and c's 4.1 do not
  EXPECT_EQ(std::string(b0, 4), "2.50");  // the last record under 8.2, cut to the field
}

TEST_F(DataViewTest, ByOrderIsChecked) {
  struct Case {
    const char* what;
    const char* csv;
    bool descending;
    bool notSorted;
    std::vector<int64_t> groupSizes;  // of the groups read before the end; none when the order is broken
    int32_t code;
  };
  // In the unsorted case the order breaks only at the third row (1, 3, 2), yet no group is
  // delivered: the check covers the data before the first group is handed out. With NOTSORTED a
  // value that returns starts a new group, so 2, 1, 1, 2 gives sizes 1, 2, 1.
  const Case cases[] = {
      {"ascending", "g,x\n1,1\n1,2\n2,3\n", false, false, {2, 1}, 0},
      {"descending", "g,x\n3,1\n2,2\n2,3\n", true, false, {1, 2}, 0},
      {"unsorted", "g,x\n1,1\n3,2\n2,3\n", false, false, {}, 1008},
      {"descending expected", "g,x\n1,1\n2,2\n", true, false, {}, 1008},
      {"NOTSORTED runs", "g,x\n2,1\n1,2\n1,3\n2,4\n", false, true, {1, 2, 1}, 0},
  };
  int k = 0;
  for (const Case& c : cases) {
    vorn::DataSet* ds = open("by" + std::to_string(k++), c.csv);
    HostDataView* view = hostViewOf(ds->handle());
    vorn::readerOf(view)->setBy({{ds->find("g"), c.descending}}, c.notSorted);
    std::vector<int64_t> sizes;
    // A broken order ends the step inside the lambda; runStep turns that into the code, and sizes
    // keeps what was read until then.
    const int32_t code = runStep([&] {
      hostDsPosition(view, kDsPosFirstGroup);
      while (hostDsNextGroup(view)) {
        const vorn::ByGroup* g = vorn::readerOf(view)->group(vorn::readerOf(view)->currentGroup());
        sizes.push_back(g->end - g->first);
      }
    });
    EXPECT_EQ(code, c.code) << c.what;
    EXPECT_EQ(sizes, c.groupSizes) << c.what;
    // The next case gets a fresh host, so nothing of a failed step carries over.
    start(vorn::HostOptions{});
  }
}

// Reports failure by its status while the record pointer is not null, so a caller that looked at
// the pointer alone would take it for a record.
int32_t failingRead(HostDataView* view, RecRequest*) {
  view->curRecord = view;  // what a broken reader might leave behind
  return 5;
}

TEST_F(DataViewTest, FailedReadEndsTheStepAndNoStaleRecordIsUsed) {
  vorn::DataSet* ds = open("bad", "x\n1\n");
  cont_ = {var(ds, "x")};
  design(ds);
  HostDataView* view = data_.view;
  const HostViewMethods broken{&failingRead};
  const HostViewMethods* saved = view->methods;
  // The table is a local of this test, so the saved one is put back before anything else uses the
  // view.
  view->methods = &broken;
  const int32_t code = runStep([&] { zdsnext(&c_); });
  view->methods = saved;
  EXPECT_EQ(code, 1008);
  bool reported = false;
  // The catalog sought is 0, so the default must be another value, or a message without a catalog
  // would match.
  for (const auto& msg : step()["messages"])
    if (msg.value("catalog", -1) == 0 && msg.value("number", 0) == 121) reported = true;
  EXPECT_TRUE(reported);
}

TEST_F(DataViewTest, HostPathAndResponseLinks) {
  vorn::DataSet* ds = open("path", "c,y\n1,10\n2,20\n");
  cls_ = {var(ds, "c", 12)};
  resp_ = {var(ds, "y"), var(ds, "c")};
  design(ds);
  int32_t levels[1] = {0};
  int32_t* links[2] = {nullptr, nullptr};
  // zrespmap gets one link per response and one level slot per CLASS variable; y has no slot and
  // its link stays null.
  c_.curLevels = levels;
  c_.respLinks = links;
  zrespmap(&c_);
  EXPECT_EQ(links[0], nullptr);
  EXPECT_EQ(links[1], &levels[0]);  // the response that is also the CLASS variable

  HostDataView* view = data_.view;
  hostDsPosition(view, kDsPosFirstGroup);
  hostDsNextGroup(view);
  zdsrewind(&c_);
  // Set after the rewind and before the first zdsnext, so every record of this pass comes by the
  // host path.
  view->flags |= kViewHostPath;
  std::vector<double> ys;
  // Both responses need a slot, though only the first is checked.
  double y[2];
  while (zdsnext(&c_)) {
    EXPECT_NE(view->hostPathRecord, nullptr);
    zrecget(&c_, "y", y);
    ys.push_back(y[0]);
  }
  EXPECT_EQ(ys, (std::vector<double>{10, 20}));
  EXPECT_EQ(view->obsCount, 0);  // the host path counts nothing
  view->flags &= ~static_cast<uint32_t>(kViewHostPath);
}

TEST_F(DataViewTest, EndOfDataClearsTheRecord) {
  vorn::DataSet* ds = open("end", "x\n1\n");
  cont_ = {var(ds, "x")};
  design(ds);
  hostDsPosition(data_.view, kDsPosFirstGroup);
  hostDsNextGroup(data_.view);
  zdsrewind(&c_);
  EXPECT_EQ(zdsnext(&c_), 1);
  EXPECT_EQ(zdsnext(&c_), 0);
  EXPECT_EQ(data_.view->curRecord, nullptr);
  // The call that met the end is not counted.
  EXPECT_EQ(data_.view->obsCount, 1);
}

}  // namespace
