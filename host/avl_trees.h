// qveavl: keyed trees over caller-owned nodes; the tree owns each node's
// first 16 bytes. Extension slot 9 creates a tree from a description.
#pragma once
#include <cstdint>

#include "host/extensions.h"

struct HostAvlTree {
  HostEntryTable entries;
};
struct HostAvlDesc {
  int32_t count;      // key kind 9: signed 32-bit integers; kind 1: bytes
  int32_t keyOffset;  // byte offset of the key in a node
  int32_t keyKind;
  int32_t option;     // 1: an equal key is stored once (the only option)
};
inline constexpr int32_t kAvlKeyBytes = 1;
inline constexpr int32_t kAvlKeyInts = 9;

namespace avlentry {
enum : int {
  kRelease = 2,  // (tree): empties and frees the tree (not its nodes)
  kClear = 3,    // (tree): empties it
  kInsert = 6,   // (tree, node) -> node, or the node already there with an equal key
  kFind = 7,     // (tree, probe laid out like a node) -> node or null
  kFirst = 8,    // (tree) -> first node in key order, or null
  kNext = 9,     // (tree, node) -> its successor, or null
  kCount = 12
};
}  // namespace avlentry

using AvlCreateFn = HostAvlTree*(HostExtension* ext, const HostAvlDesc* desc);
using AvlReleaseFn = void(HostAvlTree* tree);
using AvlInsertFn = void*(HostAvlTree* tree, void* node);
using AvlFindFn = void*(HostAvlTree* tree, const void* probe);
using AvlFirstFn = void*(HostAvlTree* tree);
using AvlNextFn = void*(HostAvlTree* tree, const void* node);

inline HostAvlTree* avlCreate(HostExtension* x, const HostAvlDesc* d) {
  return objEntry<AvlCreateFn>(x, extentry::kTpdlCreate)(x, d);
}
inline void avlRelease(HostAvlTree* t) { objEntry<AvlReleaseFn>(t, avlentry::kRelease)(t); }
inline void avlClear(HostAvlTree* t) { objEntry<AvlReleaseFn>(t, avlentry::kClear)(t); }
inline void* avlInsert(HostAvlTree* t, void* node) { return objEntry<AvlInsertFn>(t, avlentry::kInsert)(t, node); }
inline void* avlFind(HostAvlTree* t, const void* probe) { return objEntry<AvlFindFn>(t, avlentry::kFind)(t, probe); }
inline void* avlFirst(HostAvlTree* t) { return objEntry<AvlFirstFn>(t, avlentry::kFirst)(t); }
inline void* avlNext(HostAvlTree* t, const void* node) { return objEntry<AvlNextFn>(t, avlentry::kNext)(t, node); }
