// Threaded AVL tree: the listed edge cases, then a random mix of inserts and
// deletes checked against std::set with every thread and balance verified.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "data/trees/avl.h"

namespace {

// Exercises an intrusive tree: each test owns its nodes, in locals or in vectors sized up front so
// addresses stay put, and the tree only links the headers inside them. The header is the first
// member, so a header pointer casts straight back to its node, while the byte offsets below tell
// the tree where the key lies. Results are examined in two ways: check recurses through the raw
// links, and walk goes through zavlfirst and zavlnext.
struct Node {
  AvlNode hdr;
  int32_t key;
  unsigned char bytes[4];
};
constexpr int32_t kIntOff = offsetof(Node, key);
constexpr int32_t kByteOff = offsetof(Node, bytes);

// The low bit of a link marks a thread rather than a child, so it must be masked off before the
// link is used as a pointer.
bool isThread(uintptr_t l) { return l & 1u; }
Node* at(uintptr_t l) { return reinterpret_cast<Node*>(l & ~uintptr_t{1}); }
AvlNode* hdr(Node& n) { return &n.hdr; }

// Height of a subtree, checking balance words, key order and threads: the
// left thread of the leftmost node of a subtree leads to lo, the right
// thread of its rightmost node to hi (null: none, encoded as the value 1).
int check(Node* n, Node* lo, Node* hi, bool& ok) {
  // Only an empty tree arrives here as null; a missing child is a thread, which ends the recursion
  // in the caller.
  if (n == nullptr) return 0;
  int hl = 0, hr = 0;
  if (isThread(n->hdr.left)) {
    if (at(n->hdr.left) != lo) ok = false;
  } else {
    Node* l = at(n->hdr.left);
    // Compares a child with its parent only; order across the whole tree shows in walk.
    if (!(l->key < n->key)) ok = false;
    hl = check(l, lo, n, ok);
  }
  if (isThread(n->hdr.right)) {
    if (at(n->hdr.right) != hi) ok = false;
  } else {
    Node* r = at(n->hdr.right);
    if (!(r->key > n->key)) ok = false;
    hr = check(r, n, hi, ok);
  }
  // Right height minus left: a node whose only child is a right leaf must hold 1 - 0 = 1.
  if (n->hdr.balance != hr - hl) ok = false;
  return 1 + (hl > hr ? hl : hr);
}

std::vector<int32_t> walk(AvlNode* root) {
  std::vector<int32_t> keys;
  for (AvlNode* p = zavlfirst(root); p != nullptr; p = zavlnext(p)) keys.push_back(reinterpret_cast<Node*>(p)->key);
  return keys;
}

TEST(Avl, AscendingInsertGivesPerfectTree) {
  std::vector<Node> nodes(7);
  AvlNode* root = nullptr;
  for (int i = 0; i < 7; ++i) {
    nodes[i].key = i + 1;
    ASSERT_EQ(zavlinsint(&root, hdr(nodes[i]), kIntOff), hdr(nodes[i]));
  }
  bool ok = true;
  // Seven keys exactly fill three levels (1 + 2 + 4) with 4 in the middle; without rebalancing,
  // ascending keys would form a chain of height 7.
  EXPECT_EQ(check(reinterpret_cast<Node*>(root), nullptr, nullptr, ok), 3);
  EXPECT_TRUE(ok);
  EXPECT_EQ(reinterpret_cast<Node*>(root)->key, 4);
  EXPECT_EQ(walk(root), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(zavlnext(hdr(nodes[6])), nullptr);  // the last node
  EXPECT_EQ(zavlnext(nullptr), nullptr);
  EXPECT_EQ(zavlfirst(nullptr), nullptr);
}

TEST(Avl, EqualKeyReturnsExistingNodeAndChangesNothing) {
  Node a{}, b{}, dup{};
  a.key = 5;
  b.key = 9;
  dup.key = 5;
  dup.hdr.left = 0xAA;  // must stay untouched
  AvlNode* root = nullptr;
  zavlinsint(&root, hdr(a), kIntOff);
  zavlinsint(&root, hdr(b), kIntOff);
  const Node before = a;
  EXPECT_EQ(zavlinsint(&root, hdr(dup), kIntOff), hdr(a));
  EXPECT_EQ(dup.hdr.left, 0xAAu);
  EXPECT_EQ(std::memcmp(&before, &a, sizeof a), 0);
  int32_t probe = 5;
  EXPECT_EQ(zavlfindint(root, &probe, kIntOff), hdr(a));
  probe = 6;
  EXPECT_EQ(zavlfindint(root, &probe, kIntOff), nullptr);
}

TEST(Avl, DeletingTheOnlyNodeEmptiesTheTree) {
  Node a{};
  a.key = 3;
  AvlNode* root = nullptr;
  zavlinsint(&root, hdr(a), kIntOff);
  int32_t probe = 4;
  // Deleting an absent key returns null and must leave the node in place for the next delete.
  EXPECT_EQ(zavldelint(&root, &probe, kIntOff), nullptr);
  probe = 3;
  EXPECT_EQ(zavldelint(&root, &probe, kIntOff), hdr(a));
  EXPECT_EQ(root, nullptr);
  EXPECT_EQ(a.hdr.left, 0u);
  EXPECT_EQ(a.hdr.right, 0u);
}

TEST(Avl, BalancedNodeWithTwoChildrenIsReplacedByItsPredecessor) {
  std::vector<Node> nodes(7);
  AvlNode* root = nullptr;
  for (int i = 0; i < 7; ++i) {
    nodes[i].key = i + 1;
    zavlinsint(&root, hdr(nodes[i]), kIntOff);
  }
  ASSERT_EQ(root->balance, 0);
  int32_t probe = 4;
  // The caller gets back the very node that held 4; the largest key of the left subtree {1, 2, 3}
  // takes its place.
  EXPECT_EQ(zavldelint(&root, &probe, kIntOff), hdr(nodes[3]));
  EXPECT_EQ(reinterpret_cast<Node*>(root)->key, 3);
  bool ok = true;
  check(reinterpret_cast<Node*>(root), nullptr, nullptr, ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(walk(root), (std::vector<int32_t>{1, 2, 3, 5, 6, 7}));
}

TEST(Avl, ByteKeysCompareAsUnsignedBytes) {
  Node hi{}, lo{};
  // 0x80 is 128 unsigned but -128 as a signed byte, which would sort it before 0x7F. The integer
  // keys only label the nodes for walk.
  hi.bytes[0] = 0x80;
  lo.bytes[0] = 0x7F;
  hi.key = 2;
  lo.key = 1;
  AvlNode* root = nullptr;
  zavlinskey(&root, hdr(hi), kByteOff, 4);
  zavlinskey(&root, hdr(lo), kByteOff, 4);
  EXPECT_EQ(walk(root), (std::vector<int32_t>{1, 2}));
  const unsigned char probe[4] = {0x80, 0, 0, 0};
  EXPECT_EQ(zavlfindkey(root, probe, kByteOff, 4), hdr(hi));
}

TEST(Avl, RandomInsertsAndDeletesKeepOrderThreadsAndBalance) {
  std::mt19937 gen(12345);
  std::uniform_int_distribution<int32_t> keyOf(0, 199);
  // Key k always uses pool[k], so a node is linked exactly when ref holds its key and can be
  // inserted again after a delete.
  std::vector<Node> pool(200);
  for (int i = 0; i < 200; ++i) pool[i].key = i;
  std::set<int32_t> ref;
  AvlNode* root = nullptr;
  for (int step = 0; step < 4000; ++step) {
    const int32_t k = keyOf(gen);
    if (gen() % 2 == 0) {
      Node& n = pool[k];
      AvlNode* got = zavlinsint(&root, hdr(n), kIntOff);
      if (ref.count(k)) {
        EXPECT_NE(got, nullptr);
      } else {
        EXPECT_EQ(got, hdr(n));
        ref.insert(k);
      }
    } else {
      AvlNode* got = zavldelint(&root, &k, kIntOff);
      EXPECT_EQ(got != nullptr, ref.erase(k) == 1);
    }
    bool ok = true;
    const int h = check(reinterpret_cast<Node*>(root), nullptr, nullptr, ok);
    ASSERT_TRUE(ok) << "step " << step;
    // For n = 200, 1.44 * log2(202) is about 11.03, hence 11.
    ASSERT_LE(h, 11);  // 1.44 log2(n + 2) for n <= 200
    ASSERT_EQ(walk(root), std::vector<int32_t>(ref.begin(), ref.end()));
  }
}

}  // namespace
