// Levelization of CLASS variables: the accumulator of one pass over the
// data, the level nodes it collects, and the level tables built from them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/sort.h"
#include "model/model_desc.h"

// One distinct formatted value of one CLASS variable; the formatted text is
// the key of the accumulator's level tree.
struct LevelNode {
  SortTreeNode link;  // after hostTreeToList, link.left leads to the next node
  union {
    double num;
    char* bytes;
  } raw;
  uint32_t rawLength;
  int64_t freq;
  int64_t firstSeen;
  char text[8];       // formatted width bytes; the node is allocated long enough
};
static_assert(offsetof(LevelNode, raw) == 24);
static_assert(offsetof(LevelNode, rawLength) == 32);
static_assert(offsetof(LevelNode, freq) == 40);
static_assert(offsetof(LevelNode, firstSeen) == 48);
static_assert(offsetof(LevelNode, text) == 56);
inline constexpr int32_t kLevelKeyOffset = 56;
inline char* levelText(LevelNode* n) { return reinterpret_cast<char*>(n) + kLevelKeyOffset; }

// State of one levelization pass; every block comes from its own pool.
struct LevAccum {
  HostPool* pool;
  uint32_t keyOffset;       // 56
  uint32_t nodeSize;        // longest formatted width + 63
  int32_t* levelCounts;     // per CLASS variable
  SortTreeNode** trees;     // per CLASS variable, keyed by the formatted text
  LevPool* levPool;
  double* minimum;          // per continuous variable
  double* maximum;
  int32_t numClassCount;
  int32_t charClassCount;
  int32_t* numClassList;    // CLASS index of each numeric CLASS variable
  int32_t* charClassList;   // CLASS index of each character one
  int32_t* useMask;         // per CLASS variable, all 1 without an aux entry
  double* values;           // fetch destination: continuous values
  char** classBufs;         // fetch destination: formatted CLASS values
  double* rawNum;           // fetch destination: raw numeric CLASS values
  RawEntry* rawChar;        // fetch destination: raw character CLASS values
  void* backLink;           // the data set handle, then the design context
  uint8_t classLayout;      // 1 during a serial pass
  RecordSource src;         // called with (accumulator, ModelDesc)
  int32_t* rawSlot;         // per CLASS variable: its position in rawNum or rawChar, -1 without host information
};

using AccRewindFn = int32_t(LevAccum* acc, ModelDesc* m);
using AccNextFn = int32_t(LevAccum* acc, ModelDesc* m);
using AccFetchFn = int32_t(LevAccum* acc, ModelDesc* m);
using AccAuxFn = void(LevAccum* acc, ModelDesc* m);

LevAccum* zlevaccnew(HostDataSet* ds, ModelDesc* m);
void zlevserial(HostDataSet* ds, LevAccum* acc, ModelDesc* m);
// Whether some record of the pass is complete; the pass stops at the first.
bool zlevanycomplete(LevAccum* acc, ModelDesc* m);
void zlevobs(HostDataSet* ds, LevAccum* acc, ModelDesc* m, LevelNode** found, LevelNode** spare);
// The frequency an observation counts with (1 without a frequency variable).
int64_t zlevfreq(bool hasFreq, double f);
// Complete: no blank character CLASS value, no missing numeric CLASS value
// and no missing continuous value among the fetched values.
bool zlevcomplete(const LevAccum* acc, const ModelDesc* m);
// The threaded pass over the levelize pool.
void zlevpoolpass(HostDataSet* ds, LevAccum* acc, ModelDesc* m);

int32_t zlevbuild(HostPool* pool, LevAccum* acc, ModelDesc* m, int32_t k, char*** levels);
void zlevorder(HostPool* pool, LevAccum* acc, ModelDesc* m, int32_t k, char*** levels);
int32_t zlevfind(void* ignored, VarRec* v, char* text);
int32_t zmidrange(void* ignored, LevAccum* acc, void* ignored2, int32_t j, double* out);

void zshellkeys(void* records, int32_t n, int64_t* idx, const char* primary, const char* secondary,
                int32_t keyLength, int32_t stride);
void zkeyswap(void* a, void* b, char primaryType, char secondaryType, int32_t keyLength);

// Coding matrix of a CLASS variable from its final level order.
void zcodingmatrix(HostPool* pool, VarRec* v, int32_t n);

void* zpoolget(HostPool* pool, int64_t size, int32_t ignored);
int32_t zpoolrelease(HostPool* pool, void* block, int64_t size, int32_t mode);
