// Intrusive balanced search tree with in-order threads. The caller allocates
// the nodes (at least 2-byte aligned) and puts the key in its part of the node;
// the tree never allocates. An empty child link holds a thread: the in-order
// neighbour with the low bit set, or 1 alone at either end.
#pragma once
#include <cstdint>

struct AvlNode {
  uintptr_t left;
  uintptr_t right;
  int16_t balance;  // right height minus left height
};

// Signed 32-bit key at keyOffset.
AvlNode* zavlinsint(AvlNode** root, AvlNode* node, int32_t keyOffset);
AvlNode* zavlfindint(AvlNode* root, const int32_t* probe, int32_t keyOffset);
AvlNode* zavldelint(AvlNode** root, const int32_t* probe, int32_t keyOffset);
// keyLength bytes at keyOffset, compared as unsigned bytes.
AvlNode* zavlinskey(AvlNode** root, AvlNode* node, int32_t keyOffset, int32_t keyLength);
AvlNode* zavlfindkey(AvlNode* root, const void* probe, int32_t keyOffset, int32_t keyLength);

AvlNode* zavlfirst(AvlNode* root);
AvlNode* zavlnext(AvlNode* node);
