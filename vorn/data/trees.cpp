// Keyed trees of level values: nodes with the module's sort-tree header,
// bytewise keys, balanced by height; and their conversion to a list.
#include <algorithm>
#include <cstring>
#include <vector>

#include "host/sort.h"
#include "vorn/core/host.h"
#include "vorn/data/access_services.h"
#include "vorn/core/service_entry.h"

namespace vorn {
namespace {

// A key is `length` bytes starting `offset` bytes into the node. memcmp orders them as unsigned
// bytes, so a number stored in a key sorts by its byte pattern, not by its value.
struct KeySpec {
  int32_t length;
  int32_t offset;
  int compare(const SortTreeNode* a, const SortTreeNode* b) const {
    return std::memcmp(reinterpret_cast<const char*>(a) + offset, reinterpret_cast<const char*>(b) + offset,
                       static_cast<size_t>(length));
  }
};

// The balance word holds the height of the node's subtree while the host
// owns the tree; nothing of the module reads it in between.
int height(const SortTreeNode* n) { return n ? n->balance : 0; }
void update(SortTreeNode* n) { n->balance = static_cast<int16_t>(1 + std::max(height(n->left), height(n->right))); }

// The subtree that changes parent holds keys between l and n, so the order survives. n ends up
// below l and must be updated first, because l's height is computed from it. The caller has to
// store the returned node as the new subtree root.
SortTreeNode* rotateRight(SortTreeNode* n) {
  SortTreeNode* l = n->left;
  n->left = l->right;
  l->right = n;
  update(n);
  update(l);
  return l;
}
SortTreeNode* rotateLeft(SortTreeNode* n) {
  SortTreeNode* r = n->right;
  n->right = r->left;
  r->left = n;
  update(n);
  update(r);
  return r;
}

// Restores a height difference of at most one and returns the subtree's root. Inserting 1, 3, 2
// gives node 1 a difference of 2 with the taller grandchild on the inside, so 3 is first rotated
// right and then 1 left, which puts 2 on top.
SortTreeNode* rebalance(SortTreeNode* n) {
  update(n);
  const int b = height(n->right) - height(n->left);
  if (b > 1) {
    if (height(n->right->right) < height(n->right->left)) n->right = rotateRight(n->right);
    return rotateLeft(n);
  }
  if (b < -1) {
    if (height(n->left->left) < height(n->left->right)) n->left = rotateLeft(n->left);
    return rotateRight(n);
  }
  return n;
}

SortTreeNode* insertAt(SortTreeNode* t, SortTreeNode* node, const KeySpec& key, SortTreeNode** found) {
  if (t == nullptr) {
    node->left = nullptr;
    node->right = nullptr;
    node->balance = 1;
    *found = node;
    return node;
  }
  const int c = key.compare(node, t);
  // An equal key ends the descent: the new node is neither linked nor altered, and the heights
  // above stay as they were.
  if (c == 0) {
    *found = t;
    return t;
  }
  if (c < 0)
    t->left = insertAt(t->left, node, key, found);
  else
    t->right = insertAt(t->right, node, key, found);
  return rebalance(t);
}

// Returns the node that holds the key in the tree: the one passed in when the key is new,
// otherwise the earlier one, so the caller detects a duplicate by comparing pointers.
SortTreeNode* treeInsert(SortTreeNode** root, SortTreeNode* node, int32_t keyLength, int32_t keyOffset) {
  if (root == nullptr || node == nullptr) return nullptr;
  SortTreeNode* found = nullptr;
  *root = insertAt(*root, node, KeySpec{keyLength, keyOffset}, &found);
  return found;
}

// Walks the tree in ascending key order with its own stack and chains the nodes through `left`.
// The tree is consumed: *root becomes the head of the list, or null for an empty tree.
SortTreeNode* treeToList(SortTreeNode** root) {
  if (root == nullptr) return nullptr;
  std::vector<SortTreeNode*> stack;
  SortTreeNode* first = nullptr;
  SortTreeNode* last = nullptr;
  SortTreeNode* p = *root;
  while (p != nullptr || !stack.empty()) {
    while (p != nullptr) {
      stack.push_back(p);
      p = p->left;
    }
    SortTreeNode* n = stack.back();
    stack.pop_back();
    // The right child is saved before the link is cleared, as the walk continues there.
    p = n->right;
    n->right = nullptr;
    n->balance = 0;
    // Overwriting this link loses nothing, since the left subtree of `last` has already been
    // walked.
    if (last != nullptr)
      last->left = n;
    else
      first = n;
    last = n;
  }
  if (last != nullptr) last->left = nullptr;
  *root = first;
  return first;
}

}  // namespace

void registerTreeServices(Host& h) {
  h.setEntry(HostTree, hostentry::kTreeInsert, VORN_SERVICE(HostTreeInsertFn, treeInsert));
  h.setEntry(HostTree, hostentry::kTreeToList, VORN_SERVICE(HostTreeToListFn, treeToList));
}

}  // namespace vorn
