// Names and labels of the design columns, made in a temporary catalogue of
// fixed-width, blank-padded records.
#pragma once
#include <cstdint>

#include "model/model_desc.h"

inline constexpr int32_t kNameWidth = 32;
inline constexpr int32_t kLabelWidth = 256;

struct LevelNameRec;

// One per constructed effect and per CLASS variable.
struct NameRec {
  char name[kNameWidth];
  char composeBuf[kLabelWidth];  // labels are put together here
  char label[kLabelWidth];       // the variable's label, or its name
  int32_t fmtWidth;              // kept free for the level text under an automatic prefix
  int32_t cprefix;               // -1 automatic
  int32_t lprefix;               // -1 automatic
  LevelNameRec* levels;
};

// One per level, chained in level order.
struct LevelNameRec {
  LevelNameRec* next;
  char levName[kNameWidth];
  char levLabel[kLabelWidth];
  char parmName[kNameWidth];
  char parmLabel[kLabelWidth];
  NameRec* owner;
  char validName[kNameWidth];
};

struct ContNameRec {
  char name[kNameWidth];
  char label[kLabelWidth];
};

struct ColNameRec {
  char name[kNameWidth];
  char label[kLabelWidth];
  LevelNameRec** levelParts;  // constructed parts, then crossed, then nested CLASS parts
  ContNameRec** contParts;
  int32_t nLevelParts;
  int32_t nContParts;
  int32_t nCrossedParts;      // leading level parts that are constructed or crossed
};

// The VALIDVARNAME rule, read afresh on every call: 8 under V6, else 32.
int32_t znamelimit();
// 1 when VALIDVARNAME is ANY.
int32_t zvalidvarany();
// Characters of the record's name that prefix its level names.
int32_t znameprefix(const NameRec* r, int32_t limit);

NameRec* znamerecsnew(int32_t count, HostPool* pool);
void zvalidnames(NameRec* recs, int32_t count);
void zvalidnames2(ColNameRec* cols, int32_t count);
int32_t zcolnamesall(DesignCtx* c);
