// Balanced insertion with one pass down and one fix-up (Knuth's algorithm A),
// and search.
#include "data/trees/sort_tree.h"

#include <cstring>

#include "host/services.h"

namespace {

int32_t defaultCompare(const void* a, const void* b, int32_t keyLength, int32_t keyOffset) {
  const char* pa = static_cast<const char*>(a) + keyOffset;
  const char* pb = static_cast<const char*>(b) + keyOffset;
  if (keyLength < 0) {
    double x, y;
    std::memcpy(&x, pa, 8);
    std::memcpy(&y, pb, 8);
    // When either value is a NaN both tests below fail, and the keys count as equal.
    const double d = x - y;
    return d < 0 ? -1 : d > 0 ? 1 : 0;
  }
  // A key length of 0 compares nothing: every key is equal.
  return std::memcmp(pa, pb, static_cast<size_t>(keyLength));
}

// Returns a reference to the link, so the rotations can assign through it.
SortTreeNode*& child(SortTreeNode* n, int a) { return a < 0 ? n->left : n->right; }

}  // namespace

SortTreeNode* ztrebld(SortTreeNode** root, SortTreeNode* n, int32_t keyLength, int32_t keyOffset, TreeCmpFn* cmp) {
  TreeCmpFn* compare = cmp ? cmp : &defaultCompare;
  // Run only once a place is found, so a duplicate leaves the caller's node unchanged.
  auto fresh = [n] {
    n->left = nullptr;
    n->right = nullptr;
    n->balance = 0;
  };
  if (*root == nullptr) {
    fresh();
    *root = n;
    return n;
  }
  SortTreeNode* t = nullptr;  // parent of s
  SortTreeNode* s = *root;    // last node on the path with a nonzero balance
  SortTreeNode* p = *root;
  for (;;) {
    const int32_t c = compare(n, p, keyLength, keyOffset);
    if (c == 0) return p;
    SortTreeNode*& q = child(p, c < 0 ? -1 : 1);
    if (q == nullptr) {
      fresh();
      q = n;
      break;
    }
    // Only the lowest unbalanced node on the path can need a rotation, so it and its parent are
    // all that is remembered.
    if (q->balance != 0) {
      t = p;
      s = q;
    }
    p = q;
  }
  // No path was stored, so the way down from s is found by comparing again. The compare routine
  // must therefore give the same answers as in the first pass.
  const int32_t cs = compare(n, s, keyLength, keyOffset);
  if (cs == 0) {
    hostLogNote("ztrebld: invalid compare");
    return nullptr;
  }
  const int a = cs < 0 ? -1 : 1;
  SortTreeNode* r = child(s, a);
  // Every node between s and n was balanced, so each now simply leans towards n.
  for (p = r; p != n;) {
    const int32_t c = compare(n, p, keyLength, keyOffset);
    if (c == 0) {
      hostLogNote("ztrebld: invalid compare");
      return nullptr;
    }
    p->balance = static_cast<int16_t>(c < 0 ? -1 : 1);
    p = child(p, c < 0 ? -1 : 1);
  }
  // A balance of 0 here means s is the root and the whole tree has grown one level.
  if (s->balance == 0) {
    s->balance = static_cast<int16_t>(a);
    return n;
  }
  if (s->balance == -a) {
    s->balance = 0;
    return n;
  }
  SortTreeNode* top;
  if (r->balance == a) {  // single rotation
    top = r;
    child(s, a) = child(r, -a);
    child(r, -a) = s;
    s->balance = 0;
    r->balance = 0;
  } else {  // double rotation through r's child on the side -a
    top = child(r, -a);
    child(r, -a) = child(top, a);
    child(top, a) = r;
    child(s, a) = child(top, -a);
    child(top, -a) = s;
    // The inserted node made top lean, and the half that got its shorter subtree leans away. With
    // a = 1 and top at 1, s becomes -1 and r 0; if top is itself the new node, both become 0.
    s->balance = static_cast<int16_t>(top->balance == a ? -a : 0);
    r->balance = static_cast<int16_t>(top->balance == -a ? a : 0);
    top->balance = 0;
  }
  // The rotated subtree has its former height again, so only the link from above needs changing.
  if (t == nullptr)
    *root = top;
  else if (t->left == s)
    t->left = top;
  else
    t->right = top;
  return n;
}

SortTreeNode* ztrefind(SortTreeNode** root, const void* probe, int32_t keyLength, int32_t keyOffset,
                       TreeCmpFn* cmp) {
  TreeCmpFn* compare = cmp ? cmp : &defaultCompare;
  SortTreeNode* p = *root;
  while (p != nullptr) {
    // The probe is read at keyOffset just like a node, so it must point to a block laid out like
    // one, not to the bare key.
    const int32_t c = compare(probe, p, keyLength, keyOffset);
    if (c == 0) return p;
    p = c < 0 ? p->left : p->right;
  }
  return nullptr;
}
