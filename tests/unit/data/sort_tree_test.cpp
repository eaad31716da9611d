// Sort tree: insertion and search, the in-order walk with its iterator hung
// on the root, and the notes of an inconsistent compare and an exhausted
// iterator stack.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "data/trees/sort_tree.h"
#include "host/services.h"
#include "tests/support/host_fixture.h"

namespace {

// Builds intrusive balanced trees over vectors of Node with ztrebld, then checks their shape,
// searches them and walks them. The header comes first in Node, so a SortTreeNode pointer can be
// cast back to reach the keys. build() links nodes that its caller's vector owns, height()
// verifies them recursively, and walkAll() calls ZTREORD on the root until it returns null. A walk
// in progress marks the root's balance word, so it has to finish or be closed with ztreordend
// before that word is checked as a balance. Notes reach gNotes through a host entry set for each
// test.
struct Node {
  SortTreeNode hdr;
  int32_t key;
  int32_t pad;
  double dkey;
};
constexpr int32_t kOff = offsetof(Node, key);
constexpr int32_t kDOff = offsetof(Node, dkey);

// Both arguments are read at the same offset, so a search probe must have the layout of Node.
// Comparing rather than subtracting avoids overflow for keys far apart.
int32_t cmpInt(const void* a, const void* b, int32_t, int32_t off) {
  int32_t x, y;
  std::memcpy(&x, static_cast<const char*>(a) + off, 4);
  std::memcpy(&y, static_cast<const char*>(b) + off, 4);
  return x < y ? -1 : x > y ? 1 : 0;
}

std::vector<std::string> gNotes;
void captureNote(const char* text) { gNotes.emplace_back(text); }

class SortTreeTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    gNotes.clear();
    host().setEntry(HostLog, hostentry::kLogNote, reinterpret_cast<void*>(&captureNote));
  }
  SortTreeNode* build(std::vector<Node>& nodes, const std::vector<int32_t>& keys) {
    // The vector gets its full size before a node is linked, because the tree points into it and a
    // later reallocation would leave those pointers dangling.
    nodes.assign(keys.size(), Node{});
    SortTreeNode* root = nullptr;
    for (size_t i = 0; i < keys.size(); ++i) {
      nodes[i].key = keys[i];
      ztrebld(&root, &nodes[i].hdr, 4, kOff, &cmpInt);
    }
    return root;
  }
  static std::vector<int32_t> walkAll(SortTreeNode* root) {
    std::vector<int32_t> out;
    for (SortTreeNode* p = ZTREORD(root); p != nullptr; p = ZTREORD(root)) out.push_back(reinterpret_cast<Node*>(p)->key);
    return out;
  }
};

// Height, verifying order and balance words.
int height(const SortTreeNode* n, bool& ok) {
  if (n == nullptr) return 0;
  const int32_t k = reinterpret_cast<const Node*>(n)->key;
  // Only direct children are compared here; the in-order walks in the tests check the order across
  // whole subtrees.
  if (n->left && !(reinterpret_cast<const Node*>(n->left)->key < k)) ok = false;
  if (n->right && !(reinterpret_cast<const Node*>(n->right)->key > k)) ok = false;
  const int hl = height(n->left, ok), hr = height(n->right, ok);
  // Balance is right height minus left height: a node with only a right leaf must hold 1. ok is
  // only ever cleared, so the caller sets it to true first.
  if (n->balance != hr - hl) ok = false;
  return 1 + std::max(hl, hr);
}

TEST_F(SortTreeTest, WalkCasesFromTheInsertionOrder) {
  struct Case {
    std::vector<int32_t> keys;
    std::vector<int32_t> walk;
    int32_t rootKey;
  };
  // The nine-key case needs no rotation: seven keys fill three levels, then 2 goes right of 1 and
  // 6 left of 7, so 5 stays the root.
  const Case cases[] = {
      {{7}, {7}, 7},
      {{1, 2, 3}, {1, 2, 3}, 2},            // single rotation; the root comes second
      {{3, 1, 2}, {1, 2, 3}, 2},            // double rotation
      {{5, 3, 8, 1, 4, 7, 9, 2, 6}, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 5},
  };
  for (const Case& c : cases) {
    std::vector<Node> nodes;
    SortTreeNode* root = build(nodes, c.keys);
    bool ok = true;
    height(root, ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(reinterpret_cast<Node*>(root)->key, c.rootKey);
    const int16_t balance = root->balance;
    SortTreeNode* const left = root->left;
    EXPECT_EQ(walkAll(root), c.walk);
    EXPECT_EQ(root->balance, balance);  // restored after the walk
    EXPECT_EQ(root->left, left);
    SortTreeNode* again = ZTREORD(root);  // a new walk starts from the smallest key
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(reinterpret_cast<Node*>(again)->key, c.walk.front());
    ztreordend(root);
    EXPECT_EQ(root->balance, balance);
  }
  EXPECT_EQ(ZTREORD(nullptr), nullptr);
}

TEST_F(SortTreeTest, EndingAWalkEarlyRestartsFromTheSmallestKey) {
  std::vector<Node> nodes;
  SortTreeNode* root = build(nodes, {2, 1, 3});
  SortTreeNode* first = ZTREORD(root);
  ASSERT_EQ(reinterpret_cast<Node*>(first)->key, 1);
  EXPECT_EQ(root->balance, kTreeWalkMark);
  ztreordend(root);
  EXPECT_EQ(root->balance, 0);
  EXPECT_EQ(walkAll(root), (std::vector<int32_t>{1, 2, 3}));
  ztreordend(root);  // no walk active: nothing happens
  EXPECT_EQ(root->balance, 0);
}

TEST_F(SortTreeTest, EqualKeyReturnsTheExistingNodeUnlinked) {
  std::vector<Node> nodes;
  SortTreeNode* root = build(nodes, {4, 2, 6});
  Node dup{};
  dup.key = 2;
  dup.hdr.left = reinterpret_cast<SortTreeNode*>(&dup);  // must stay as it is
  EXPECT_EQ(ztrebld(&root, &dup.hdr, 4, kOff, &cmpInt), &nodes[1].hdr);
  EXPECT_EQ(dup.hdr.left, &dup.hdr);
  EXPECT_EQ(walkAll(root), (std::vector<int32_t>{2, 4, 6}));
  Node probe{};
  probe.key = 6;
  EXPECT_EQ(ztrefind(&root, &probe, 4, kOff, &cmpInt), &nodes[2].hdr);
  probe.key = 5;
  EXPECT_EQ(ztrefind(&root, &probe, 4, kOff, &cmpInt), nullptr);
}

TEST_F(SortTreeTest, NegativeKeyLengthOrdersByTheDouble) {
  const double values[] = {2.5, -1.0, 10.0, 0.25};
  std::vector<Node> nodes(4);
  SortTreeNode* root = nullptr;
  for (int i = 0; i < 4; ++i) {
    nodes[i].dkey = values[i];
    // key holds the insertion index, so ordering by the wrong field would put 2.5 first instead of
    // -1.0.
    nodes[i].key = i;
    ztrebld(&root, &nodes[i].hdr, -1, kDOff, nullptr);
  }
  std::vector<double> seen;
  for (SortTreeNode* p = ZTREORD(root); p; p = ZTREORD(root)) seen.push_back(reinterpret_cast<Node*>(p)->dkey);
  EXPECT_EQ(seen, (std::vector<double>{-1.0, 0.25, 2.5, 10.0}));
}

int32_t gCalls = 0;
int32_t zeroOnThird(const void* a, const void* b, int32_t l, int32_t o) {
  return ++gCalls == 3 ? 0 : cmpInt(a, b, l, o);
}

TEST_F(SortTreeTest, InconsistentCompareIsNotedAndGivesNull) {
  std::vector<Node> nodes;
  SortTreeNode* root = build(nodes, {5, 3});
  Node n{};
  n.key = 4;
  gCalls = 0;  // the descent makes two comparisons, the fix-up the third
  // 4 goes left of 5 and right of 3, which leaves 5 two levels heavier on the left. Rebalancing
  // compares again, and a 0 there contradicts the descent that found no equal key.
  EXPECT_EQ(ztrebld(&root, &n.hdr, 4, kOff, &zeroOnThird), nullptr);
  EXPECT_EQ(gNotes, (std::vector<std::string>{"ztrebld: invalid compare"}));
}

TEST_F(SortTreeTest, ExhaustedIteratorStackEndsTheWalkAndRestoresTheRoot) {
  // A left chain deeper than the stack; no balanced tree gets there.
  std::vector<Node> nodes(1000);
  for (int i = 0; i < 999; ++i) nodes[i].hdr.left = &nodes[i + 1].hdr;
  SortTreeNode* root = &nodes[0].hdr;
  EXPECT_EQ(ZTREORD(root), nullptr);
  EXPECT_EQ(gNotes, (std::vector<std::string>{"ZTREORD: overflow stack"}));
  EXPECT_EQ(root->left, &nodes[1].hdr);
  EXPECT_EQ(root->balance, 0);
}

TEST_F(SortTreeTest, RandomInsertsStayBalancedAndOrdered) {
  std::mt19937 gen(7);
  std::vector<Node> nodes(500);
  std::set<int32_t> ref;
  SortTreeNode* root = nullptr;
  for (Node& n : nodes) {
    // 500 draws from 300 possible keys guarantee at least 200 duplicates.
    n.key = static_cast<int32_t>(gen() % 300);
    SortTreeNode* got = ztrebld(&root, &n.hdr, 4, kOff, &cmpInt);
    EXPECT_EQ(got == &n.hdr, ref.insert(n.key).second);
  }
  bool ok = true;
  // A height-balanced tree of height 12 needs at least 376 nodes, so at most 300 distinct keys
  // stay within the limit, while a degenerate chain exceeds it.
  EXPECT_LE(height(root, ok), 12);
  EXPECT_TRUE(ok);
  EXPECT_EQ(walkAll(root), std::vector<int32_t>(ref.begin(), ref.end()));
}

}  // namespace
