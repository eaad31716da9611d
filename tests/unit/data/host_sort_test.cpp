// The host sort through zhostsort with the control block of the quantile
// store, and utility stores in memory and spilled to a temporary file.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "data/trees/host_sort.h"
#include "host/stores.h"
#include "numeric/basic.h"
#include "tests/support/host_fixture.h"
#include "vorn/data/access_services.h"
#include "vorn/data/stores.h"

namespace {

// These tests sort 16-byte records from one utility store into another and check the stores
// themselves. storeOf() fills an input store and leaves it at its start, sort() builds the control
// block and calls zhostsort, and the tests then read the output store or check the status. The tag
// carries each record's input position through the sort, which makes the order of equal keys
// visible. Stores must be positioned before each read, since a write leaves them past the data.
struct Record {
  double key;
  double tag;  // position in the input, to see stability
};

class HostSortTest : public HostTest {
 protected:
  // The seek back to 0 matters: without it the store would be handed over positioned behind the
  // last record.
  HostStore* storeOf(const std::vector<Record>& recs) {
    HostStoreAttr attr{};
    attr.mode = kStoreModeRecords;
    HostStore* s = nullptr;
    EXPECT_EQ(hostStoreOpen(&attr, &s), 0);
    EXPECT_EQ(hostStoreWrite(s, recs.data(), static_cast<int64_t>(recs.size() * sizeof(Record))), 0);
    EXPECT_EQ(hostStoreSeek(s, 0.0), 0);
    return s;
  }
  // The block of the quantile store, with 16-byte records.
  int32_t sort(HostStore* in, HostStore* out, int64_t n, uint16_t keyLength = 8) {
    // key and scratch are locals whose addresses go into the block, so they must outlive the
    // zhostsort call; the block is not used after this method returns.
    HostSortKeyDesc key{0, keyLength, 1, 1};
    int64_t scratch = 0;
    // Zeroed, so slots not set below start as null.
    HostSortCtl b{};
    b.w[kSortWFirst].p = reinterpret_cast<void*>(hostSortStdRoutine0());
    b.w[kSortWSecond].p = reinterpret_cast<void*>(hostSortStdRoutine1());
    b.w[kSortWInput].p = in;
    b.w[kSortWOutput].p = out;
    b.w[kSortWMode].half.lo = 1;
    b.w[kSortWKeyDesc].p = &key;
    b.w[kSortWRecLength].half.lo = sizeof(Record);
    b.w[kSortWRecCount].i = n;
    b.w[kSortWScratch].p = &scratch;
    b.w[kSortWRoutines].p = reinterpret_cast<void*>(hostSortStdRoutine22());
    b.w[kSortWRoutines + 1].p = reinterpret_cast<void*>(hostSortStdRoutine23());
    b.w[kSortWRoutines + 2].p = reinterpret_cast<void*>(hostSortStdRoutine24());
    b.w[kSortWPool].p = gHostCtx->pools[0];
    const int32_t status = zhostsort(&b);
    // zhostsort must leave these slots null when it returns. The check comes before the status is
    // returned, so it covers failed sorts too.
    for (int k = kSortWTrampoline; k <= kSortWSecondEntry; ++k) EXPECT_EQ(b.w[k].p, nullptr) << k;
    for (int k = kSortWFirstCopy; k < kSortWFirstCopy + 8; ++k) EXPECT_EQ(b.w[k].p, nullptr) << k;
    return status;
  }
};

TEST_F(HostSortTest, StableAscendingWithMissingValuesFirst) {
  const double miss = zmissing();
  const std::vector<Record> in = {{3, 0}, {miss, 1}, {1, 2}, {3, 3}, {-2, 4}, {miss, 5}, {1, 6}};
  HostStore* s = storeOf(in);
  HostStore* t = nullptr;
  HostStoreAttr attr{};
  ASSERT_EQ(hostStoreOpen(&attr, &t), 0);
  EXPECT_EQ(sort(s, t, static_cast<int64_t>(in.size())), 0);
  EXPECT_EQ(vorn::liveEntryCount(), 0);
  std::vector<Record> out(in.size());
  // The sort's output is read from byte 0, not from where writing ended.
  ASSERT_EQ(hostStoreSeek(t, 0.0), 0);
  ASSERT_EQ(hostStoreRead(t, out.data(), static_cast<int64_t>(out.size() * sizeof(Record))), 0);
  // Tags are compared because keys alone can't show stability. Missing keys come first (1, 5),
  // then -2 (4), the two 1s (2, 6) and the two 3s (0, 3), each pair in input order.
  std::vector<double> tags;
  for (const Record& r : out) tags.push_back(r.tag);
  EXPECT_EQ(tags, (std::vector<double>{1, 5, 4, 2, 6, 0, 3}));
}

TEST_F(HostSortTest, AFailedSortPassesItsStatusBackAndReleasesTheEntries) {
  HostStore* s = storeOf({{1, 0}});
  HostStore* t = nullptr;
  HostStoreAttr attr{};
  ASSERT_EQ(hostStoreOpen(&attr, &t), 0);
  // Only the key length differs from a good call: 4 instead of 8.
  EXPECT_NE(sort(s, t, 1, 4), 0);  // a key the host sort does not take
  EXPECT_EQ(vorn::liveEntryCount(), 0);
}

TEST_F(HostSortTest, StoresReadBackWhatWasWrittenInMemoryAndSpilled) {
  // The same steps run twice: the 800 bytes stay in memory under the first threshold and go to the
  // file under the second, with the same results expected.
  for (int64_t threshold : {int64_t{1} << 20, int64_t{64}}) {
    vorn::setStoreSpillThreshold(threshold);
    HostStoreAttr attr{};
    HostStore* s = nullptr;
    ASSERT_EQ(hostStoreOpen(&attr, &s), 0);
    std::vector<double> v(100);
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<double>(i) * 0.5;
    ASSERT_EQ(hostStoreWrite(s, v.data(), 800), 0);
    EXPECT_EQ(vorn::storeFromHandle(s)->spilled(), threshold < 800);
    // Overwrite one value in place, then read from a position and from the start.
    const double x = -1;
    // Positions are byte offsets given as doubles: 80 is value 10. The read from 72 then covers
    // value 9, still 4.5, and the overwritten value 10.
    ASSERT_EQ(hostStoreSeek(s, 80.0), 0);
    ASSERT_EQ(hostStoreWrite(s, &x, 8), 0);
    double got[2];
    ASSERT_EQ(hostStoreSeek(s, 72.0), 0);
    ASSERT_EQ(hostStoreRead(s, got, 16), 0);
    EXPECT_EQ(got[0], 4.5);
    EXPECT_EQ(got[1], -1);
    ASSERT_EQ(hostStoreRewind(s, 0), 0);
    std::vector<double> back(100);
    ASSERT_EQ(hostStoreRead(s, back.data(), 800), 0);
    EXPECT_EQ(back[99], 49.5);
    EXPECT_NE(hostStoreRead(s, got, 8), 0);  // nothing left
    // -2 empties the store; writes then go to its start.
    ASSERT_EQ(hostStoreSeek(s, kStoreTruncate), 0);
    // Positions the emptied store at its start, so the size after the write is 8, with nothing
    // left of the 800 bytes.
    ASSERT_EQ(hostStoreSeek(s, 0.0), 0);
    ASSERT_EQ(hostStoreWrite(s, &x, 8), 0);
    EXPECT_EQ(vorn::storeFromHandle(s)->size(), 8);
    EXPECT_EQ(hostStoreClose(s, 1), 0);
    EXPECT_NE(hostStoreRead(s, got, 8), 0);  // closed
  }
  // The threshold outlives the test, so a large one is set again for the tests that follow.
  vorn::setStoreSpillThreshold(int64_t{64} << 20);
}

TEST_F(HostSortTest, AFailingStoreOpenIsReported) {
  vorn::HostOptions o;
  o.failStoreOpen = true;
  start(o);
  HostStoreAttr attr{};
  // A non-null start value, never used as a store: the null found below must then have been
  // written by the failed open.
  HostStore* s = reinterpret_cast<HostStore*>(&attr);
  EXPECT_NE(hostStoreOpen(&attr, &s), 0);
  EXPECT_EQ(s, nullptr);
}

}  // namespace
