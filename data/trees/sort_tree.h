// Sort trees: intrusive AVL trees without threads (SortTreeNode header), built
// with ztrebld, searched with ztrefind and walked in key order by ZTREORD,
// which hangs its iterator on the root so that callers keep no state.
#pragma once
#include <cstdint>

#include "host/sort.h"

// Compare routine: negative, 0 or positive for a below, equal to or above b.
using TreeCmpFn = int32_t(const void* a, const void* b, int32_t keyLength, int32_t keyOffset);

// Without a routine: keyLength < 0 compares the doubles at keyOffset, > 0
// compares keyLength bytes.
SortTreeNode* ztrebld(SortTreeNode** root, SortTreeNode* node, int32_t keyLength, int32_t keyOffset, TreeCmpFn* cmp);
SortTreeNode* ztrefind(SortTreeNode** root, const void* probe, int32_t keyLength, int32_t keyOffset, TreeCmpFn* cmp);

SortTreeNode* ZTREORD(SortTreeNode* root);
void ztreordend(SortTreeNode* root);

// Balance word of a root under an active walk.
inline constexpr int16_t kTreeWalkMark = 17;
