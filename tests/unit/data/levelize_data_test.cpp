// Levelization through the forwarding record source over a real data set,
// with the host's own formatting; raw fetches with one destination; the
// alignment of a second data set to the current BY group; the accumulator's
// allocations under exhausted memory; data set files the host refuses.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/levels/levels.h"
#include "data/source/record_source.h"
#include "host/callable.h"
#include "tests/support/host_fixture.h"
#include "vorn/data/data_view.h"
#include "vorn/data/library.h"

namespace {

namespace fs = std::filesystem;

// Runs levelization, raw fetches and group alignment on small CSV files written to a temporary
// directory and opened through the data library. For levelization, the accumulator's entries
// forward to a design context, whose own entries read the data view; zlevserial makes the pass and
// zlevbuild turns its result into ordered level texts. The entries, the back link and the view's
// position must all be set before that pass. The remaining tests cover failed allocation and files
// that cannot be opened.
class LevelizeDataTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    // The process id keeps test processes running at the same time out of each other's files.
    dir_ = fs::temp_directory_path() / ("durafit_levelize_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    HostTest::TearDown();
    std::error_code ec;
    // With the error code overload, a directory that cannot be removed does not throw out of the
    // teardown.
    fs::remove_all(dir_, ec);
  }
  std::string write(const std::string& name, const std::string& csv, const std::string& meta = "") {
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before its path is handed on for opening.
    std::ofstream(dir_ / (name + ".csv")) << csv;
    if (!meta.empty()) std::ofstream(dir_ / (name + ".meta.json")) << meta;
    return (dir_ / (name + ".csv")).string();
  }
  vorn::DataSet* open(const std::string& name, const std::string& csv) {
    std::string why;
    vorn::DataSet* ds = vorn::dataLibrary().openFile(write(name, csv), why);
    EXPECT_NE(ds, nullptr) << why;
    return ds;
  }
  // The model data setup's wiring: design context entries over the data view,
  // the accumulator's forwarding entries over the design context.
  std::vector<std::string> levelsOf(vorn::DataSet* ds, const char* name, int32_t order) {
    // One test calls this several times, so the records are reset to keep levels and codes of an
    // earlier call out of the next.
    cls_ = VarRec{};
    cls_.info = ds->info(ds->find(name));
    cls_.fmtWidth = 12;
    cls_.orderCode = order;
    cls_.refCode = -2;
    m_ = ModelDesc{};
    m_.classCount = 1;
    m_.classVars = &cls_;
    // Full-rank coding leaves the reference level in its place, so the result shows the ORDER code
    // alone.
    m_.flags4 = kMdFullRank;
    data_ = DesignData{};
    data_.view = hostViewOf(ds->handle());
    data_.pool = hostPoolCreate(0, 4096, 0x1006);
    c_ = DesignCtx{};
    c_.data = &data_;
    c_.model = &m_;
    hostEntryMake(&zdsrewind, &c_.src.rewind);
    hostEntryMake(&zdsnext, &c_.src.next);
    hostEntryMake(&zrecget, &c_.src.fetch);
    LevAccum* acc = zlevaccnew(ds->handle(), &m_);
    hostEntryMake(&zfwdrewind, &acc->src.rewind);
    hostEntryMake(&zfwdnext, &acc->src.next);
    hostEntryMake(&zfwdget, &acc->src.fetch);
    // This link is how the forwarding entries get from the accumulator to the design context.
    acc->backLink = &c_;
    // Repeated calls read the same data set, so each pass has to start again from the first group.
    hostDsPosition(data_.view, kDsPosFirstGroup);
    zlevserial(ds->handle(), acc, &m_);
    const int32_t n = zlevbuild(data_.pool, acc, &m_, 0, &cls_.levelTexts);
    std::vector<std::string> out;
    for (int32_t i = 0; i < n; ++i) {
      // Level texts are read as 12 bytes, the fmtWidth set above, not up to a terminator. Only
      // trailing blanks are cut, so an expected "1" also proves that the text starts in the first
      // byte.
      std::string t(cls_.levelTexts[i], 12);
      out.push_back(t.substr(0, t.find_last_not_of(' ') + 1));
    }
    return out;
  }

  fs::path dir_;
  VarRec cls_{};
  ModelDesc m_{};
  DesignData data_{};
  DesignCtx c_{};
};

using Strings = std::vector<std::string>;

TEST_F(LevelizeDataTest, LevelsOfFormattedValuesInEachOrder) {
  vorn::DataSet* ds = open("lv", "n,c\n10,b\n1,a\n2,b\n1,c\n");
  EXPECT_EQ(levelsOf(ds, "n", 'M'), (Strings{"1", "2", "10"}));  // no format: by value
  // FREQ: 1 twice, then 2 and 10 tied, left in the order of their formatted
  // texts as read: right-justified, "           2" comes before "          10".
  EXPECT_EQ(levelsOf(ds, "n", 'F'), (Strings{"1", "2", "10"}));
  // The column reads 10, 1, 2, 1, and first appearance gives 10, 1, 2.
  EXPECT_EQ(levelsOf(ds, "n", 'D'), (Strings{"10", "1", "2"}));
  // b occurs twice and leads; a and c, once each, stay in text order.
  EXPECT_EQ(levelsOf(ds, "c", 'F'), (Strings{"b", "a", "c"}));
}

TEST_F(LevelizeDataTest, RawFetchWithOneOfTheTwoDestinations) {
  vorn::DataSet* ds = open("raw", "n,c\n10,b\n");
  VarRec cls[2] = {};
  cls[0].info = ds->info(ds->find("n"));
  cls[0].fmtWidth = 12;
  cls[1].info = ds->info(ds->find("c"));
  cls[1].fmtWidth = 8;
  m_ = ModelDesc{};
  m_.classCount = 2;
  m_.classVars = cls;
  data_ = DesignData{};
  data_.view = hostViewOf(ds->handle());
  c_ = DesignCtx{};
  c_.data = &data_;
  c_.model = &m_;
  hostDsPosition(data_.view, kDsPosFirstGroup);
  zdsrewind(&c_);
  // Makes the single record current; both fetches below read it without advancing.
  ASSERT_EQ(zdsnext(&c_), 1);
  double u = 0;
  EXPECT_EQ(zrecget(&c_, "u", &u), 1);  // no b: the character value is skipped
  EXPECT_EQ(u, 10);
  char raw[1] = {'?'};
  RawEntry b{};
  b.bytes = raw;
  b.length = 1;
  EXPECT_EQ(zrecget(&c_, "b", &b), 1);  // no u
  EXPECT_EQ(raw[0], 'b');
}

TEST_F(LevelizeDataTest, ASecondDataSetIsAlignedToTheCurrentGroup) {
  vorn::DataSet* data = open("d", "g,x\n1,1\n2,2\n3,3\n");
  vorn::DataSet* est = open("e", "x,g\n20,2\n30,3\n");
  HostDataView* dv = hostViewOf(data->handle());
  HostDataView* ev = hostViewOf(est->handle());
  // The BY variable is set before positioning, since the groups walked below are the runs of equal
  // g.
  vorn::readerOf(dv)->setBy({{data->find("g"), false}}, false);
  hostDsPosition(dv, kDsPosFirstGroup);
  std::vector<int32_t> status;
  std::vector<double> values;
  while (hostDsNextGroup(dv)) {
    status.push_back(hostDsAlignGroup(dv, ev));
    // A group without a match in e adds a status but no value, so values ends up shorter than
    // status.
    if (status.back() != 0) continue;
    // Back to the start of the matched group, so that the single read below makes its first
    // observation current.
    hostDsPosition(ev, kDsPosGroupStart);
    RecRequest req{};
    req.view = ev;
    req.code = kRecNext;
    req.flags = kRecCountObs;
    ASSERT_EQ(ev->methods->read(ev, &req), 0);
    // Variables are numbered from 1, so this is x, the first column of e.
    values.push_back(vorn::readerOf(ev)->dataSet().numValue(1, vorn::readerOf(ev)->currentObs()));
  }
  EXPECT_EQ(status, (std::vector<int32_t>{4, 0, 0}));  // no group g = 1 in e
  EXPECT_EQ(values, (std::vector<double>{20, 30}));
  vorn::DataSet* other = open("o", "y\n1\n");
  EXPECT_EQ(hostDsAlignGroup(dv, hostViewOf(other->handle())), 1);  // no g there
}

TEST_F(LevelizeDataTest, AccumulatorWithoutMemoryEndsTheStep) {
  vorn::HostOptions o;
  o.failAllocAt = 3;
  start(o);
  VarRec cls{};
  cls.fmtWidth = 8;
  ModelDesc m{};
  m.classCount = 1;
  m.classVars = &cls;
  EXPECT_EQ(runStep([&] { zlevaccnew(nullptr, &m); }), 1016);
}

TEST_F(LevelizeDataTest, FilesTheHostRefusesSayWhy) {
  struct Case {
    const char* csv;
    const char* meta;
    const char* reason;
  };
  // In turn: three cells under two names, metadata for a variable the header lacks, and a quote
  // that is never closed.
  const Case cases[] = {
      {"a,b\n1,2,3\n", "", "more cells than the header"},
      {"a,b\n1,2\n", R"({"variables": {"zz": {"label": "?"}}})", "zz is not a variable"},
      {"a,b\n\"1,2\n", "", ""},
  };
  int k = 0;
  for (const Case& c : cases) {
    std::string why;
    // Each case gets its own name, bad0 to bad2, because write leaves an existing metadata file in
    // place when it is given none.
    EXPECT_EQ(vorn::dataLibrary().openFile(write("bad" + std::to_string(k++), c.csv, c.meta), why), nullptr);
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    EXPECT_FALSE(why.empty());
  }
}

}  // namespace
