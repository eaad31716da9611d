// The timing tables, sent to a recording output manager: the records of each
// message in order, the factoid's entries and the table's rows.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "data/timing/timing_tables.h"
#include "frame/proc_ctx.h"
#include "host/msg.h"
#include "support/host_fixture.h"
#include "vorn/catalog/catalog.h"
#include "vorn/core/host_string.h"

namespace {

// One record as the test reads it: strings resolved to their text.
struct Rec {
  // The key, type and integer are copied as they were sent. The text stays empty for a type that
  // textOf does not convert, and i has meaning only where the record carries an integer.
  uint16_t key;
  uint16_t type;
  std::string text;
  int32_t i = 0;
};

// The records are copied before the handler writes its results back, so an object record is seen
// as the sender filled it.
struct Sent {
  int object;  // 0 the manager, then objects in order of creation
  uint32_t number;
  std::vector<Rec> recs;
};

// Holds values, not pointers: the bound variables may hold the next row's values by the time a
// test looks.
struct Row {
  std::string section;
  int32_t threads;
  double time;
};

struct FakeObject {
  // The handlers get the address of base and cast it to FakeObject, which works only while base
  // sits at offset zero.
  MsgObject base;  // first
  int id;
  // These hold pointers to the sender's column variables, so the variables must stay alive until
  // the last omAddRow.
  std::vector<MsgAttr> bindings;  // the columns' akBinding records
};

class Recorder;
// The handlers are static and are not handed the recorder, so they find it here. The latest one
// constructed receives everything, so use one at a time.
Recorder* gRecorder = nullptr;

// A manager whose class handles the messages the timing tables send: each one
// is recorded, omCreate and omOpenOutput hand out new objects of the same
// class, and omAddRow reads the bound column variables.
class Recorder {
 public:
  // Builds a message class by hand: one handler per message number, all in a single chain, then
  // the manager as the first object.
  Recorder() {
    // Static because the entries keep pointers to these methods. The order must match numbers
    // below, since index k pairs a handler with its message number.
    static const MsgMethod methods[] = {
        {&on<omCreate>, nullptr, 0, 0},     {&on<omAddEntry>, nullptr, 0, 0},  {&on<omEndColumns>, nullptr, 0, 0},
        {&on<omFinish>, nullptr, 0, 0},     {&on<omAddRow>, nullptr, 0, 0},    {&on<omAddColumn>, nullptr, 0, 0},
        {&on<omOpenOutput>, nullptr, 0, 0}, {&on<omCloseOutput>, nullptr, 0, 0}};
    const uint32_t numbers[] = {omCreate, omAddEntry, omEndColumns, omFinish,
                                omAddRow, omAddColumn, omOpenOutput, omCloseOutput};
    for (size_t k = 0; k < std::size(numbers); ++k)
      entries_.push_back(MsgEntry{nullptr, nullptr, &methods[k], static_cast<int32_t>(numbers[k]), 0});
    // Linked in a second pass: growing the vector may move the entries, and a link taken earlier
    // would then dangle.
    for (size_t k = 1; k < entries_.size(); ++k) entries_[k - 1].next = &entries_[k];
    bucket_ = &entries_[0];
    static const MsgMethod release{&Recorder::released, nullptr, 4, 0};
    cls_.buckets = &bucket_;
    // There is one bucket, so a mask of zero sends every message number to the same chain.
    cls_.bucketMask = 0;
    cls_.release = MsgMethodPair{&release, nullptr};
    gRecorder = this;
    make();
  }
  void* manager() { return &objects_[0]->base; }
  std::vector<Sent> sent;
  std::vector<Row> rows;
  int releases = 0;

 private:
  // The id is the count before the insertion: the manager gets 0, the first created object 1. Each
  // object has its own allocation, so its address survives growth of the vector, and it lives
  // until the recorder goes, even after a release.
  void* make() {
    auto o = std::make_unique<FakeObject>();
    o->base.cls = &cls_;
    o->id = static_cast<int>(objects_.size());
    objects_.push_back(std::move(o));
    return &objects_.back()->base;
  }
  // A vtString record points to a HostString, where null reads as empty text; a vtCountedText
  // record has its bytes in data and their number in v.s.count, so no terminator is needed.
  static std::string textOf(const MsgAttr& a) {
    if (a.type == vtString) return a.v.p ? static_cast<HostString*>(a.v.p)->text : "";
    if (a.type == vtCountedText) return std::string(static_cast<const char*>(a.data), a.v.s.count);
    return "";
  }
  // One instance per message number, so the handler knows its message from N alone.
  template <uint32_t N>
  static int32_t on(void* object, void*, int32_t, int32_t count, MsgAttr* records) {
    Recorder& r = *gRecorder;
    FakeObject* self = reinterpret_cast<FakeObject*>(object);
    Sent s{self->id, N, {}};
    for (int32_t k = 0; k < count; ++k)
      s.recs.push_back(Rec{records[k].key, records[k].type, textOf(records[k]), records[k].v.i});
    r.sent.push_back(std::move(s));
    // The new object goes back through the sender's own record, by position: the third for
    // omCreate, the first for omOpenOutput.
    if (N == omCreate) records[2].v.p = r.make();
    if (N == omOpenOutput) records[0].v.p = r.make();
    // The binding is taken to be the last record of the column message, however many precede it.
    if (N == omAddColumn) self->bindings.push_back(records[count - 1]);
    if (N == omAddRow) {
      const auto& b = self->bindings;
      // Bindings are in the order the columns were added: section, threads, time. The section is a
      // fixed field without a terminator, so exactly 22 characters are read.
      r.rows.push_back(Row{std::string(static_cast<const char*>(b[0].v.p), 22), *static_cast<int32_t*>(b[1].v.p),
                           *static_cast<double*>(b[2].v.p)});
    }
    return 0;
  }
  // Counted apart from sent, so a release never shows up in the message order the tests compare.
  static int32_t released(void*, void*, int32_t, int32_t, MsgAttr*) {
    ++gRecorder->releases;
    return 0;
  }

  // cls_ points to bucket_, which points into entries_, so a recorder must stay where it was
  // built.
  MsgClass cls_{};
  std::vector<MsgEntry> entries_;
  MsgEntry* bucket_ = nullptr;
  std::vector<std::unique_ptr<FakeObject>> objects_;
};

std::string msg724(int n) { return vorn::catalogFormat(724, n, {}); }
// Pads with blanks or cuts to exactly 22 characters: a text of 3 gets 19 blanks.
std::string padded(const std::string& s) { return (s + std::string(22, ' ')).substr(0, 22); }

class TimingTest : public HostTest {
 protected:
  void SetUp() override {
    vorn::HostOptions opts;
    opts.forceClock = 100.0;
    start(opts);
    ctx_ = std::make_unique<ProcCtx>();
    // With all fields zero, a test sets only what it needs; loop seconds left at zero mean that
    // loop gets no row.
    std::memset(ctx_.get(), 0, sizeof(ProcCtx));
    ctx_->outManager = rec_.manager();
    ctx_->winMinWork = 5000;
    ctx_->xprodMinWork = 6000;
  }
  // The factoid's entries as (label text, value text or number).
  std::vector<std::pair<std::string, std::string>> entries() {
    std::vector<std::pair<std::string, std::string>> e;
    for (const Sent& s : rec_.sent) {
      if (s.number != omAddEntry) continue;
      EXPECT_EQ(s.recs.size(), 2u);
      EXPECT_EQ(s.recs[0].key, akLabel);
      EXPECT_EQ(s.recs[1].key, akValue);
      // Integers become decimal text so that both kinds fit one pair: a vtInt of 4 compares as
      // "4".
      e.emplace_back(s.recs[0].text, s.recs[1].type == vtInt ? std::to_string(s.recs[1].i) : s.recs[1].text);
    }
    return e;
  }
  Recorder rec_;
  std::unique_ptr<ProcCtx> ctx_;
};

TEST_F(TimingTest, PerfSettingsCreationRecords) {
  ctx_->perfOptions.cpuCount = 4;
  ctx_->perfOptions.hostCpuCount = 4;
  zperfsettings(ctx_.get());
  ASSERT_FALSE(rec_.sent.empty());
  const Sent& c = rec_.sent[0];
  EXPECT_EQ(c.number, omCreate);
  EXPECT_EQ(c.object, 0);
  const Rec want[] = {
      {akClassFamily, vtCountedText, "elv"},
      {akClassName, vtCountedText, "factoid"},
      {akNewObject, vtObject, ""},
      {akTemplate, vtString, "Vorn.Durafit.PerfSettings"},
      {akKey094, vtInt, "", -1},
      {akName, vtString, "PerfSettings"},
      {akKey10B, vtString, msg724(400)},
      {akLabel, vtString, msg724(400)},
  };
  // Stops here on a mismatch, because the loop below indexes both lists by the expected size.
  ASSERT_EQ(c.recs.size(), std::size(want));
  for (size_t k = 0; k < std::size(want); ++k) {
    EXPECT_EQ(c.recs[k].key, want[k].key) << k;
    EXPECT_EQ(c.recs[k].type, want[k].type) << k;
    EXPECT_EQ(c.recs[k].text, want[k].text) << k;
    if (want[k].type == vtInt) {
      EXPECT_EQ(c.recs[k].i, want[k].i);
    }
  }
  // Finished, then released.
  EXPECT_EQ(rec_.sent.back().number, omFinish);
  EXPECT_EQ(rec_.sent.back().object, 1);
  EXPECT_EQ(rec_.releases, 1);
}

TEST_F(TimingTest, PerfSettingsEntriesByCase) {
  // The details flag adds the two minimum-work entries and the force entry; force only chooses the
  // text of that last one.
  struct Case {
    uint8_t threadsOn, details, force;
    int32_t cpu, hostCpu;
    std::vector<std::pair<std::string, std::string>> want;
  };
  const Case cases[] = {
      // threads off still shows the factoid; equal counts give one count entry
      {0, 0, 0, 4, 4, {{msg724(401), msg724(403)}, {msg724(404), "4"}}},
      {1, 0, 0, 2, 8, {{msg724(401), msg724(402)}, {msg724(405), "2"}, {msg724(406), "8"}}},
      {1, 1, 1, 8, 8,
       {{msg724(401), msg724(402)}, {msg724(404), "8"}, {msg724(407), "5000"}, {msg724(408), "6000"},
        {msg724(409), msg724(402)}}},
      {1, 1, 0, 8, 8,
       {{msg724(401), msg724(402)}, {msg724(404), "8"}, {msg724(407), "5000"}, {msg724(408), "6000"},
        {msg724(409), msg724(403)}}},
  };
  for (const Case& c : cases) {
    // Messages of the previous case would otherwise be counted again by entries().
    rec_.sent.clear();
    ctx_->perfOptions.threadsOn = c.threadsOn;
    ctx_->perfOptions.details = c.details;
    ctx_->perfOptions.force = c.force;
    ctx_->perfOptions.cpuCount = c.cpu;
    ctx_->perfOptions.hostCpuCount = c.hostCpu;
    zperfsettings(ctx_.get());
    EXPECT_EQ(entries(), c.want) << int(c.threadsOn) << int(c.details) << c.cpu << c.hostCpu;
  }
}

TEST_F(TimingTest, ScalableTimingRowsAndMessages) {
  ctx_->perfOptions.cpuCount = 6;
  ctx_->groupStart = 90.0;  // the clock is fixed at 100
  ctx_->xprodSeconds = 0.5;
  ctx_->winSeconds = 0.25;
  zscaltiming(ctx_.get());
  std::vector<uint32_t> order;
  for (const Sent& s : rec_.sent) order.push_back(s.number);
  const std::vector<uint32_t> wantOrder = {omCreate, omAddColumn, omAddColumn, omAddColumn, omEndColumns,
                                           omOpenOutput, omAddRow, omAddRow, omAddRow, omFinish, omCloseOutput};
  EXPECT_EQ(order, wantOrder);
  const Sent& create = rec_.sent[0];
  ASSERT_EQ(create.recs.size(), 6u);
  EXPECT_EQ(create.recs[1].text, "data");
  EXPECT_EQ(create.recs[4].text, "ScalableTiming");
  EXPECT_EQ(create.recs[5].text, msg724(420));
  const Sent& section = rec_.sent[1];
  ASSERT_EQ(section.recs.size(), 4u);
  EXPECT_EQ(section.recs[0].i, vtFixedChars);
  EXPECT_EQ(section.recs[1].text, "CodeSection");
  EXPECT_EQ(section.recs[2].key, akLength);
  // The same width that the recorder reads from the bound section variable.
  EXPECT_EQ(section.recs[2].i, 22);
  EXPECT_EQ(rec_.sent[2].recs[0].i, vtInt);
  EXPECT_EQ(rec_.sent[3].recs[0].i, vtDouble);
  EXPECT_EQ(rec_.sent[3].recs[1].text, "time");
  const Sent& open = rec_.sent[5];
  ASSERT_EQ(open.recs.size(), 3u);
  EXPECT_EQ(open.recs[1].key, akDataObject);
  EXPECT_EQ(open.recs[2].text, "VORN.Durafit.ScalableTiming");
  EXPECT_EQ(rec_.sent.back().object, 0);  // closed on the manager

  ASSERT_EQ(rec_.rows.size(), 3u);
  EXPECT_EQ(rec_.rows[0].section, padded(msg724(421)));
  EXPECT_EQ(rec_.rows[0].threads, 6);
  EXPECT_EQ(rec_.rows[0].time, 0.5);
  EXPECT_EQ(rec_.rows[1].section, padded(msg724(422)));
  EXPECT_EQ(rec_.rows[1].time, 0.25);
  EXPECT_EQ(rec_.rows[2].section, padded(msg724(423)));
  // The remaining time is not tied to threaded loops, so its row shows 0 threads although cpuCount
  // is 6.
  EXPECT_EQ(rec_.rows[2].threads, 0);
  EXPECT_EQ(rec_.rows[2].time, 9.25);  // 100 - 90 - 0.75, exact in binary
}

// Both loop times stay zero, so the whole 100 - 97.5 = 2.5 seconds falls to the remaining row.
TEST_F(TimingTest, ScalableTimingWithoutThreadedLoopsHasTheLastRowOnly) {
  ctx_->perfOptions.cpuCount = 6;
  ctx_->groupStart = 97.5;
  zscaltiming(ctx_.get());
  ASSERT_EQ(rec_.rows.size(), 1u);
  EXPECT_EQ(rec_.rows[0].threads, 0);
  EXPECT_EQ(rec_.rows[0].time, 2.5);
}

// Both calls must return without sending anything when there is no manager to send to.
TEST_F(TimingTest, NoOutputManagerPublishesNothing) {
  ctx_->outManager = nullptr;
  zperfsettings(ctx_.get());
  zscaltiming(ctx_.get());
  EXPECT_TRUE(rec_.sent.empty());
}

}  // namespace
