// In-order walk of a sort tree, one node per call. The iterator borrows the
// root's left link and balance word while the walk is active and stands for
// the root on its own stack.
#include <cstddef>

#include "data/trees/sort_tree.h"
#include "frame/host_services.h"
#include "host/pool.h"
#include "host/services.h"

namespace {

constexpr int kStackSize = 960;

struct TreeIter {
  SortTreeNode* savedLeft;
  SortTreeNode* savedRight;
  int64_t savedBalance;
  void* sentinel;
  void* stack[kStackSize];
  void** top;  // next free entry
};
// The layout is fixed: four 8-byte fields put the stack at 32, and 960 entries of 8 bytes put top
// at 7712.
static_assert(offsetof(TreeIter, stack) == 32);
static_assert(offsetof(TreeIter, top) == 7712);
static_assert(sizeof(TreeIter) == 7720);

bool push(TreeIter* it, void* entry) {
  if (it->top == it->stack + kStackSize) {
    hostLogNote("ZTREORD: overflow stack");
    // Emptying the stack makes ZTREORD treat the walk as ended, so the root is restored and null
    // returned.
    it->top = it->stack;
    return false;
  }
  *it->top++ = entry;
  return true;
}

void pushLeftSpine(TreeIter* it, SortTreeNode* p) {
  for (; p != nullptr; p = p->left)
    if (!push(it, p)) return;
}

// Puts back the two borrowed fields before the iterator that holds them is freed.
void finish(SortTreeNode* root, TreeIter* it) {
  root->left = it->savedLeft;
  root->balance = static_cast<int16_t>(it->savedBalance);
  zpoolfree(gHostCtx->pools[0], it);
}

}  // namespace

// The first call starts a walk and later calls continue it until null. Meanwhile the root's left
// link is not a node, so the tree must not be searched or changed; a walk given up early needs
// ztreordend.
SortTreeNode* ZTREORD(SortTreeNode* root) {
  if (root == nullptr) return nullptr;
  TreeIter* it;
  if (root->balance != kTreeWalkMark) {
    it = static_cast<TreeIter*>(zpoolalloc(gHostCtx->pools[0], sizeof(TreeIter), kPoolWorkPlain));
    if (it == nullptr) return nullptr;
    it->savedLeft = root->left;
    it->savedRight = root->right;
    it->savedBalance = root->balance;
    it->sentinel = nullptr;
    it->top = it->stack;
    root->balance = kTreeWalkMark;
    root->left = reinterpret_cast<SortTreeNode*>(it);
    // The iterator's own address stands for the root, whose real left link is now only in
    // savedLeft.
    if (push(it, it)) pushLeftSpine(it, it->savedLeft);
  } else {
    it = reinterpret_cast<TreeIter*>(root->left);
    // The node returned last is still on the stack and its right link is read now, so the caller
    // must keep it intact until this call.
    void* done = *--it->top;
    SortTreeNode* right = done == it ? it->savedRight : static_cast<SortTreeNode*>(done)->right;
    pushLeftSpine(it, right);
  }
  if (it->top == it->stack) {
    finish(root, it);
    return nullptr;
  }
  void* top = it->top[-1];
  return top == it ? root : static_cast<SortTreeNode*>(top);
}

// Does nothing after a completed walk, because the mark is already gone.
void ztreordend(SortTreeNode* root) {
  if (root == nullptr || root->balance != kTreeWalkMark) return;
  finish(root, reinterpret_cast<TreeIter*>(root->left));
}
