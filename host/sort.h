// Ordering services shared by module and host: the sort-tree node header, the
// host's keyed trees of level values, and the host sort with its control block.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/callable.h"
#include "host/ctx.h"
#include "host/entries.h"

// Header at the start of every node of a sort tree (module trees and the
// host's keyed trees alike). The caller owns the node and its key.
struct SortTreeNode {
  SortTreeNode* left;
  SortTreeNode* right;
  int16_t balance;  // right height minus left height; 17 on a root under a walk
};
static_assert(offsetof(SortTreeNode, left) == 0);
static_assert(offsetof(SortTreeNode, right) == 8);
static_assert(offsetof(SortTreeNode, balance) == 16);
static_assert(sizeof(SortTreeNode) == 24);

// ---- HostTree: keyed trees of nodes, bytewise keys -------------------------
// Inserts node under the key of keyLength bytes at keyOffset; returns node when
// linked, else the node already holding an equal key (node stays unlinked).
using HostTreeInsertFn = SortTreeNode*(SortTreeNode** root, SortTreeNode* node, int32_t keyLength,
                                       int32_t keyOffset);
// Turns the tree into a list in ascending key order, linked through each
// node's first word (null after the last); *root becomes the first node,
// which is also returned.
using HostTreeToListFn = SortTreeNode*(SortTreeNode** root);

inline SortTreeNode* hostTreeInsert(SortTreeNode** root, SortTreeNode* node, int32_t keyLength, int32_t keyOffset) {
  return zhostcall<HostTreeInsertFn>(HostTree, hostentry::kTreeInsert, root, node, keyLength, keyOffset);
}
inline SortTreeNode* hostTreeToList(SortTreeNode** root) {
  return zhostcall<HostTreeToListFn>(HostTree, hostentry::kTreeToList, root);
}

// ---- HostSort: the host's external sort of records in utility stores ------
union HostSortWord {
  void* p;
  int64_t i;
  struct {
    int32_t lo, hi;
  } half;
};
static_assert(sizeof(HostSortWord) == 8);

// 119 words, zero-filled by the caller.
struct HostSortCtl {
  HostSortWord w[119];
};
static_assert(sizeof(HostSortCtl) == 952);

// Word indexes of the control block.
enum HostSortWordIndex : int {
  kSortWFirst = 0,        // first routine (hostSortStdRoutine0)
  kSortWSecond = 1,       // optional second routine: the record comparison
  kSortWTrampoline = 2,   // entry of the module's trampoline
  kSortWSecondEntry = 3,  // entry of the word-1 routine
  kSortWParams = 4,       // start of the parameter block handed to the routines
  kSortWInput = 4,        // input utility store
  kSortWOutput = 5,       // output utility store
  kSortWMode = 7,         // low half 1: records of fixed length
  kSortWKeyDesc = 8,      // HostSortKeyDesc*
  kSortWRecLength = 9,    // low half: bytes per record
  kSortWRecCount = 10,    // records to sort
  kSortWScratch = 11,     // address of an 8-byte scratch word of the caller
  kSortWRoutines = 22,    // 22..29 further routines (22 read, 23 order, 24 write)
  kSortWFirstCopy = 30,   // copy of word 0, then the entry of the word-22 routine
  kSortWRoutineEntries = 31,  // 31..37 entries of the routines of words 23..29
  kSortWPool = 38,        // a pool the caller lends the sort
};

// Key of the records: a double at keyOffset, keyLength 8.
struct HostSortKeyDesc {
  uint32_t keyOffset;
  uint16_t keyLength;
  uint16_t keyCount;
  uint16_t ascending;
};
static_assert(offsetof(HostSortKeyDesc, keyLength) == 4);
static_assert(offsetof(HostSortKeyDesc, keyCount) == 6);
static_assert(offsetof(HostSortKeyDesc, ascending) == 8);
static_assert(sizeof(HostSortKeyDesc) == 12);

// Every routine of the block is called with the address of word 4.
using HostSortRoutineFn = int32_t(HostSortWord* params, void* a, void* b, void* c);
using HostSortRunFn = int32_t(HostSortCtl* block);

inline int32_t hostSortRun(HostSortCtl* block) {
  return zhostcall<HostSortRunFn>(HostSort, hostentry::kSortRun, block);
}
// The host's standard routines, as the control block takes them.
inline HostSortRoutineFn* hostSortStdRoutine(int entry) { return zhostentry<HostSortRoutineFn>(HostSort, entry); }
inline HostSortRoutineFn* hostSortStdRoutine0() { return hostSortStdRoutine(hostentry::kSortStdRoutine0); }
inline HostSortRoutineFn* hostSortStdRoutine1() { return hostSortStdRoutine(hostentry::kSortStdRoutine1); }
inline HostSortRoutineFn* hostSortStdRoutine22() { return hostSortStdRoutine(hostentry::kSortStdRoutine22); }
inline HostSortRoutineFn* hostSortStdRoutine23() { return hostSortStdRoutine(hostentry::kSortStdRoutine23); }
inline HostSortRoutineFn* hostSortStdRoutine24() { return hostSortStdRoutine(hostentry::kSortStdRoutine24); }
