// The host statement parser's own services and the formats of the slots it
// fills. The parse state, tokens, parser data and the HostLanguage services
// the model grammar calls are in host/model_parse.h. Of those, the host parser
// (vorn/parser) serves hostTokenNext and hostTokenSkip itself, over its own
// HostTokenizer, as well as hostParseCurItem and hostParseItemInfo below.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/ctx.h"
#include "host/datasets.h"
#include "host/entries.h"
#include "host/grammar.h"
#include "host/model_parse.h"

// The content byte of a slot the host filled (byte 1 of the slot).
enum StmtSlotContent : uint8_t {
  kSlotNumber = 1,    // v.number
  kSlotDataSet = 2,   // v.handle
  kSlotText = 5,      // items: the characters and a NUL; count = length + 1
  kSlotLabel = 7,     // items: i16 length then the characters; count = length
  kSlotNames = 9,     // items: the first NameList block; count = number of names
  kSlotNumbers = 10,  // items: doubles
  kSlotVars = 11,     // items: i32 variable numbers
  kSlotEffects = 12,  // items: the model grammar's effect pointers (MODEL and TEST effect lists)
};
inline uint8_t stmtSlotContent(const StmtSlot* s) { return s->pad[0]; }

// A block of a NameList chain (names numbered from 0 across the chain).
struct NameListBlock {
  uint8_t host0[8];
  NameListBlock* next;  // 0x08
  uint8_t host1[4];
  int32_t lastIndex;    // 0x14 number of the last name in this block
  uint8_t names[232];   // 0x18 length byte + characters, one after another
};
static_assert(offsetof(NameListBlock, next) == 0x08);
static_assert(offsetof(NameListBlock, lastIndex) == 0x14);
static_assert(offsetof(NameListBlock, names) == 0x18);
static_assert(sizeof(NameListBlock) == 256);

// ---- HostStmtParser -------------------------------------------------------------
// Parses the step's statements; returns the parse state's status (0 when sound).
using HostParseStmtsFn = int32_t(const StmtGrammar* grammar, ModelParseState* state, int64_t a0, int64_t a1,
                                 ModelActionRoutine action, StmtCallbackRoutine callback, void* result,
                                 int32_t mode, void* stmtBuffer);
inline int32_t hostParseStmts(const StmtGrammar* grammar, ModelParseState* state, int64_t a0, int64_t a1,
                              ModelActionRoutine action, StmtCallbackRoutine callback, void* result, int32_t mode,
                              void* stmtBuffer) {
  return zhostcall<HostParseStmtsFn>(HostStmtParser, hostentry::kParseStmts, grammar, state, a0, a1, action,
                                     callback, result, mode, stmtBuffer);
}

// ---- HostLanguage: the statement being parsed -------------------------------------
// The keyword token of the statement being parsed (after its label, if any),
// or null outside a parse.
using HostParseCurItemFn = HostToken*();
// Token number of an item; *text and *length (either may be null) get its
// text upper-cased for a word or name, without quotes for a string or name
// literal.
using HostParseItemInfoFn = int32_t(const HostToken* item, const char** text, int32_t* length);

inline HostToken* hostParseCurItem() {
  return zhostcall<HostParseCurItemFn>(HostLanguage, hostentry::kLangParseCurItem);
}
inline int32_t hostParseItemInfo(const HostToken* item, const char** text, int32_t* length) {
  return zhostcall<HostParseItemInfoFn>(HostLanguage, hostentry::kLangParseItemInfo, item, text, length);
}
