// The host's keyed trees and host-callable entries.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "host/callable.h"
#include "host/sort.h"
#include "tests/support/host_fixture.h"
#include "vorn/data/access_services.h"

namespace {

// Exercises the host's keyed tree and its callable entries. Random keys go into one tree while a
// std::set records which of them are new; the tree is then flattened into a list and compared with
// the set's ascending order. The second test wraps a function in an entry, calls it through the
// entry and releases it twice, watching the live count.
struct Node {
  SortTreeNode hdr;
  char key[4];
};
// The tree is handed bare headers, so it reaches the key through this offset.
constexpr int32_t kOff = offsetof(Node, key);

class HostTreesTest : public HostTest {};

TEST_F(HostTreesTest, InsertFindsEqualKeysAndListsInKeyOrder) {
  std::mt19937 gen(3);
  std::vector<Node> nodes(2000);
  std::set<uint32_t> ref;
  SortTreeNode* root = nullptr;
  for (Node& n : nodes) {
    // Big-endian bytes, so that the bytewise order is the numeric order.
    const uint32_t k = gen() % 1500;
    const unsigned char b[4] = {static_cast<unsigned char>(k >> 24), static_cast<unsigned char>(k >> 16),
                                static_cast<unsigned char>(k >> 8), static_cast<unsigned char>(k)};
    std::memcpy(n.key, b, 4);
    SortTreeNode* got = hostTreeInsert(&root, &n.hdr, 4, kOff);
    // 2000 draws from 1500 possible values repeat at least 500 times, so the duplicate path is
    // certain to run: it must return the node already holding the key.
    const bool isNew = ref.insert(k).second;
    EXPECT_EQ(got == &n.hdr, isNew);
    if (!isNew) {
      EXPECT_EQ(std::memcmp(reinterpret_cast<Node*>(got)->key, n.key, 4), 0);
    }
  }
  SortTreeNode* first = hostTreeToList(&root);
  EXPECT_EQ(root, first);
  std::vector<uint32_t> seen;
  // The flattened list is chained through left and ends at null.
  for (SortTreeNode* p = first; p != nullptr; p = p->left) {
    const auto* b = reinterpret_cast<const unsigned char*>(reinterpret_cast<Node*>(p)->key);
    seen.push_back((uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3]);
  }
  EXPECT_EQ(seen, std::vector<uint32_t>(ref.begin(), ref.end()));
}

int32_t routine() { return 7; }

TEST_F(HostTreesTest, EntriesAreCallableAndReleasedOnce) {
  HostEntry e = nullptr;
  ASSERT_EQ(hostEntryMake(&routine, &e), 0);
  EXPECT_EQ(hostEntryFn<int32_t()>(e)(), 7);
  EXPECT_EQ(vorn::liveEntryCount(), 1);
  EXPECT_EQ(hostEntryRelease(e), 0);
  EXPECT_NE(hostEntryRelease(e), 0);  // not an entry any more
  EXPECT_EQ(vorn::liveEntryCount(), 0);
}

}  // namespace
