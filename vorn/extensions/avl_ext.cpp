// qveavl: keyed trees over nodes the module owns. The tree keeps its order in
// its own structure and leaves the nodes' bytes alone; each tree is used by one
// thread at a time.
#include <cstring>
#include <set>

#include "host/avl_trees.h"
#include "host/extensions.h"
#include "vorn/extensions/extensions.h"
#include "vorn/threads/services.h"
#include "vorn/core/service_entry.h"

namespace vorn::ext {

namespace {

// Orders nodes by the key that lies keyOffset bytes into each one. A probe is read the same way,
// so it must have a node's layout. A key must not change while its node is in a tree, or searches
// take the wrong branch.
struct KeyLess {
  HostAvlDesc d;
  bool operator()(const char* a, const char* b) const {
    a += d.keyOffset;
    b += d.keyOffset;
    // Integers compare as signed values, and the first differing pair decides. Comparing their raw
    // bytes would go wrong on a little-endian machine: 256 begins with byte 0 and 1 with byte 1,
    // so 256 would come first.
    if (d.keyKind == kAvlKeyInts) {
      for (int32_t i = 0; i < d.count; ++i) {
        int32_t x, y;
        std::memcpy(&x, a + 4 * i, 4);
        std::memcpy(&y, b + 4 * i, 4);
        if (x != y) return x < y;
      }
      return false;
    }
    return std::memcmp(a, b, static_cast<size_t>(d.count)) < 0;
  }
};

struct AvlTree : Object {
  Face<HostAvlTree, AvlTree> face;
  std::set<const char*, KeyLess> nodes;
  explicit AvlTree(const HostAvlDesc& d) : nodes(KeyLess{d}) {}
};

AvlTree* impl(HostAvlTree* t) { return selfOf<AvlTree>(t); }
const char* bytes(const void* p) { return static_cast<const char*>(p); }

void treeRelease(HostAvlTree* t) { release(impl(t)); }
// Drops the pointers only; the nodes stay with the module.
void treeClear(HostAvlTree* t) { impl(t)->nodes.clear(); }

// A node whose key is already there is not linked: the earlier node comes back, so a duplicate
// shows as a pointer other than the one passed in.
void* treeInsert(HostAvlTree* t, void* node) {
  if (node == nullptr) return nullptr;
  auto [it, inserted] = impl(t)->nodes.insert(bytes(node));
  return const_cast<char*>(*it);
}
void* treeFind(HostAvlTree* t, const void* probe) {
  auto& s = impl(t)->nodes;
  auto it = s.find(bytes(probe));
  return it == s.end() ? nullptr : const_cast<char*>(*it);
}
void* treeFirst(HostAvlTree* t) {
  auto& s = impl(t)->nodes;
  return s.empty() ? nullptr : const_cast<char*>(*s.begin());
}
// Steps by key, so node itself need not be in the tree: among 10, 20 and 30, both 10 and 15 lead
// to 20.
void* treeNext(HostAvlTree* t, const void* node) {
  auto& s = impl(t)->nodes;
  auto it = s.upper_bound(bytes(node));
  return it == s.end() ? nullptr : const_cast<char*>(*it);
}

HostEntryTable treeTable() {
  static const HostEntryTable table = threads::makeEntryTable(avlentry::kCount, {
      {avlentry::kRelease, VORN_SERVICE(AvlReleaseFn, treeRelease)},
      {avlentry::kClear, VORN_SERVICE(AvlReleaseFn, treeClear)},
      {avlentry::kInsert, VORN_SERVICE(AvlInsertFn, treeInsert)},
      {avlentry::kFind, VORN_SERVICE(AvlFindFn, treeFind)},
      {avlentry::kFirst, VORN_SERVICE(AvlFirstFn, treeFirst)},
      {avlentry::kNext, VORN_SERVICE(AvlNextFn, treeNext)},
  });
  return table;
}

HostAvlTree* treeCreate(HostExtension*, const HostAvlDesc* d) {
  // A negative count would become a huge length in the memcmp of KeyLess, and a count of 0 would
  // make all keys equal.
  if (d == nullptr || d->count < 1 || d->keyOffset < 16 || (d->keyKind != kAvlKeyInts && d->keyKind != kAvlKeyBytes))
    return nullptr;
  auto* t = new AvlTree(*d);
  t->face = {{treeTable()}, t};
  keep(t);
  return &t->face.base;
}

HostEntryTable extensionTable() {
  static const HostEntryTable table = threads::makeEntryTable(extentry::kCount, {
      {extentry::kRelease, threads::extensionReleaseEntry()},
      {extentry::kTpdlCreate, VORN_SERVICE(AvlCreateFn, treeCreate)},
  });
  return table;
}

}  // namespace

void installAvl() { threads::registerExtension(u"qveavl", extensionTable()); }

}  // namespace vorn::ext
