// Threaded AVL tree. The search path is kept on the stack in a fixed array,
// deeper than any AVL tree that memory can hold.
#include "data/trees/avl.h"

#include <cstring>

namespace {

// An AVL tree of n nodes is at most about 1.44 * log2(n) levels high, so even 2^64 nodes would
// need only some 92 entries.
constexpr int kMaxDepth = 96;
// The values 0 and 1 let 1 - side name the opposite side.
constexpr int kLeft = 0, kRight = 1;

bool isThread(uintptr_t link) { return (link & 1u) != 0; }
// Clears the tag bit. The end thread, 1 alone, becomes null, which is how zavlnext reports the
// end.
AvlNode* target(uintptr_t link) { return reinterpret_cast<AvlNode*>(link & ~uintptr_t{1}); }
uintptr_t childLink(AvlNode* n) { return reinterpret_cast<uintptr_t>(n); }
uintptr_t threadTo(AvlNode* n) { return reinterpret_cast<uintptr_t>(n) | 1u; }
uintptr_t& link(AvlNode* n, int side) { return side == kLeft ? n->left : n->right; }
int16_t signOf(int side) { return side == kLeft ? -1 : 1; }

// Compares the probe with a node's key: negative, 0 or positive.
struct IntKey {
  int32_t probe;
  int32_t offset;
  int operator()(const AvlNode* n) const {
    int32_t k;
    std::memcpy(&k, reinterpret_cast<const char*>(n) + offset, 4);
    // Compared rather than subtracted, because a difference such as INT32_MIN - 1 would overflow.
    return probe < k ? -1 : probe > k ? 1 : 0;
  }
};
struct ByteKey {
  const void* probe;
  int32_t offset;
  int32_t length;
  int operator()(const AvlNode* n) const {
    return std::memcmp(probe, reinterpret_cast<const char*>(n) + offset, static_cast<size_t>(length));
  }
};

// A null parent means the subtree is the whole tree; side is then ignored.
void setChild(AvlNode** root, AvlNode* parent, int side, AvlNode* child) {
  if (parent == nullptr)
    *root = child;
  else
    link(parent, side) = childLink(child);
}

// Rotation at a whose `heavy` side is two levels higher; returns the new
// subtree root. Inner subtrees that become empty turn into threads.
AvlNode* rotate(AvlNode* a, int heavy) {
  const int inner = 1 - heavy;
  const int16_t s = signOf(heavy);
  AvlNode* c = target(link(a, heavy));
  // Taken when c leans the same way as a or is balanced; only a c leaning inward needs the double
  // rotation.
  if (c->balance != -s) {  // single rotation
    // An empty inner side of c holds a thread back to a. Copied as it is, it would make a point at
    // itself, so a gets a thread to c, now its neighbour.
    link(a, heavy) = isThread(link(c, inner)) ? threadTo(c) : link(c, inner);
    link(c, inner) = childLink(a);
    if (c->balance == 0) {  // only after a deletion
      a->balance = s;
      c->balance = static_cast<int16_t>(-s);
    } else {
      a->balance = 0;
      c->balance = 0;
    }
    return c;
  }
  AvlNode* g = target(link(c, inner));  // double rotation through the inner grandchild
  link(a, heavy) = isThread(link(g, inner)) ? threadTo(g) : link(g, inner);
  link(c, inner) = isThread(link(g, heavy)) ? threadTo(g) : link(g, heavy);
  link(g, inner) = childLink(a);
  link(g, heavy) = childLink(c);
  // Whichever of a and c received g's shorter subtree leans away from it. With s = 1 and g at 1, a
  // becomes -1 and c 0; with g at -1, a becomes 0 and c 1. g's own balance must be read before it
  // is reset.
  a->balance = g->balance == s ? static_cast<int16_t>(-s) : 0;
  c->balance = g->balance == -s ? s : 0;
  g->balance = 0;
  return g;
}

template <class Key>
AvlNode* find(AvlNode* root, const Key& key) {
  AvlNode* p = root;
  while (p != nullptr) {
    const int c = key(p);
    if (c == 0) return p;
    const uintptr_t next = c < 0 ? p->left : p->right;
    // A thread where a child would be means the key is absent.
    if (isThread(next)) return nullptr;
    p = target(next);
  }
  return nullptr;
}

template <class Key>
AvlNode* insert(AvlNode** root, AvlNode* node, const Key& key) {
  if (*root == nullptr) {
    // Two end threads: a lone node is both first and last.
    node->left = 1;
    node->right = 1;
    node->balance = 0;
    *root = node;
    return node;
  }
  AvlNode* path[kMaxDepth];
  int dir[kMaxDepth];
  int depth = 0;
  AvlNode* p = *root;
  int side;
  for (;;) {
    const int c = key(p);
    // A duplicate key returns the node already in the tree and leaves the new one untouched, so
    // callers detect it by comparing the result with the node they passed.
    if (c == 0) return p;
    side = c < 0 ? kLeft : kRight;
    path[depth] = p;
    dir[depth] = side;
    ++depth;
    if (isThread(link(p, side))) break;
    p = target(link(p, side));
  }
  link(node, side) = link(p, side);  // the parent's thread passes to the new node
  // The parent is the new node's other neighbour: a left child is followed by its parent, a right
  // child preceded by it.
  link(node, 1 - side) = threadTo(p);
  node->balance = 0;
  link(p, side) = childLink(node);

  // Climbs while subtrees grow. A balanced node starts to lean and its height rises, so the climb
  // goes on; a node leaning the other way becomes even and ends it. A node already leaning this
  // way is rotated, which restores the old height, so one insertion needs at most one rotation.
  for (int k = depth - 1; k >= 0; --k) {
    AvlNode* a = path[k];
    const int16_t s = signOf(dir[k]);
    if (a->balance == 0) {
      a->balance = s;
      continue;
    }
    if (a->balance == -s) {
      a->balance = 0;
      break;
    }
    AvlNode* top = rotate(a, dir[k]);
    setChild(root, k > 0 ? path[k - 1] : nullptr, k > 0 ? dir[k - 1] : 0, top);
    break;
  }
  return node;
}

AvlNode* extreme(AvlNode* n, int side) {
  while (!isThread(link(n, side))) n = target(link(n, side));
  return n;
}

// Rebalances after side dir[k] of path[k] lost one level, upwards.
void retraceDelete(AvlNode** root, AvlNode** path, int* dir, int k) {
  for (; k >= 0; --k) {
    AvlNode* a = path[k];
    const int16_t s = signOf(dir[k]);
    // The node now leans to the other side but keeps its height, so nothing above changes.
    if (a->balance == 0) {
      a->balance = static_cast<int16_t>(-s);
      return;
    }
    // The taller side shrank, so this subtree is one level lower and the parent must be looked at
    // too.
    if (a->balance == s) {
      a->balance = 0;
      continue;
    }
    const int heavy = 1 - dir[k];
    // Read before the rotation, which overwrites the sibling's balance.
    const bool siblingBalanced = target(link(a, heavy))->balance == 0;
    AvlNode* top = rotate(a, heavy);
    setChild(root, k > 0 ? path[k - 1] : nullptr, k > 0 ? dir[k - 1] : 0, top);
    if (siblingBalanced) return;  // the height did not change
  }
}

}  // namespace

// The key is read from the node itself, so it must be stored before the call and stay unchanged
// while the node is linked.
AvlNode* zavlinsint(AvlNode** root, AvlNode* node, int32_t keyOffset) {
  int32_t k;
  std::memcpy(&k, reinterpret_cast<const char*>(node) + keyOffset, 4);
  return insert(root, node, IntKey{k, keyOffset});
}

AvlNode* zavlinskey(AvlNode** root, AvlNode* node, int32_t keyOffset, int32_t keyLength) {
  return insert(root, node, ByteKey{reinterpret_cast<const char*>(node) + keyOffset, keyOffset, keyLength});
}

AvlNode* zavlfindint(AvlNode* root, const int32_t* probe, int32_t keyOffset) {
  return find(root, IntKey{*probe, keyOffset});
}

AvlNode* zavlfindkey(AvlNode* root, const void* probe, int32_t keyOffset, int32_t keyLength) {
  return find(root, ByteKey{probe, keyOffset, keyLength});
}

// Unlinks the node with the probed key and returns it to the caller, or null when there is none.
// The path down is recorded because nodes have no parent link for the rebalancing to follow.
AvlNode* zavldelint(AvlNode** root, const int32_t* probe, int32_t keyOffset) {
  const IntKey key{*probe, keyOffset};
  AvlNode* path[kMaxDepth];
  int dir[kMaxDepth];
  int depth = 0;
  AvlNode* x = *root;
  while (x != nullptr) {
    const int c = key(x);
    if (c == 0) break;
    const int side = c < 0 ? kLeft : kRight;
    if (isThread(link(x, side))) return nullptr;
    path[depth] = x;
    dir[depth] = side;
    ++depth;
    x = target(link(x, side));
  }
  if (x == nullptr) return nullptr;
  AvlNode* parent = depth > 0 ? path[depth - 1] : nullptr;
  const int pside = depth > 0 ? dir[depth - 1] : 0;
  const bool hasLeft = !isThread(x->left), hasRight = !isThread(x->right);

  if (!hasLeft && !hasRight) {
    if (parent == nullptr) {
      *root = nullptr;
    } else {
      // The leaf's outer thread is handed up: if a left leaf goes, its predecessor becomes the
      // parent's predecessor.
      link(parent, pside) = link(x, pside);
    }
  } else if (!hasLeft || !hasRight) {
    const int cs = hasLeft ? kLeft : kRight;
    AvlNode* child = target(link(x, cs));
    // The thread of the child's subtree that pointed at x takes x's thread.
    AvlNode* edge = extreme(child, 1 - cs);
    link(edge, 1 - cs) = link(x, 1 - cs);
    setChild(root, parent, pside, child);
  } else {
    // The replacement is x's in-order neighbour from the taller side, or from the left when both
    // are equal. It has no child on side os, so it is easily detached.
    const int rs = x->balance <= 0 ? kLeft : kRight;  // side of the replacement
    const int os = 1 - rs;
    const int slot = depth;  // the replacement stands here on the path
    path[depth] = x;
    dir[depth] = rs;
    ++depth;
    AvlNode* y = target(link(x, rs));
    while (!isThread(link(y, os))) {
      path[depth] = y;
      dir[depth] = os;
      ++depth;
      y = target(link(y, os));
    }
    AvlNode* yp = path[depth - 1];
    if (yp != x) {
      // y leaves its place to its only possible child. Without one, yp gets a thread to y, which
      // will stand in x's position as yp's neighbour.
      link(yp, os) = isThread(link(y, rs)) ? threadTo(y) : link(y, rs);
      link(y, rs) = link(x, rs);
    }
    link(y, os) = link(x, os);
    // y takes over x's position and therefore its balance; the retrace then corrects it for the
    // level lost below.
    y->balance = x->balance;
    // The neighbour on the other side threaded to x now threads to y.
    AvlNode* neighbour = extreme(target(link(x, os)), rs);
    link(neighbour, rs) = threadTo(y);
    setChild(root, parent, pside, y);
    // The retrace must adjust y here, no longer x.
    path[slot] = y;
  }
  // Starts at the parent of the position that was vacated, which may lie well below x.
  if (depth > 0) retraceDelete(root, path, dir, depth - 1);
  x->left = 0;
  x->right = 0;
  x->balance = 0;
  return x;
}

AvlNode* zavlfirst(AvlNode* root) {
  if (root == nullptr) return nullptr;
  return extreme(root, kLeft);
}

// Needs no stack or parent link: a right thread leads straight to the successor, otherwise it is
// the leftmost node of the right subtree.
AvlNode* zavlnext(AvlNode* node) {
  if (node == nullptr) return nullptr;
  if (isThread(node->right)) return target(node->right);  // null after the last node
  return extreme(target(node->right), kLeft);
}
