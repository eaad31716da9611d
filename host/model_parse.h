// The model grammar's side of the statement parse: the parse state shared with
// the host parser, the records the host hands to the semantic actions (parser
// data, tokens and parse items), the action routine and statement callback
// types, and the HostLanguage, setting, locale and log services the actions
// call.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/ctx.h"
#include "host/entries.h"
#include "host/grammar.h"

struct ModelGrammarCtx;  // the module's (model/grammar/)
struct HostDataSet;      // host/datasets.h

// ---- the parse state ---------------------------------------------------------
// 328 bytes, kept at byte 0xA0 of the host's procedure record. The host parser
// keeps its statement list, current statement, status, data set and effect
// slot here; the module keeps its grammar context, its action routine and the
// DEBUG flags. Bytes not named are the host's.
struct ModelParseState {
  StmtNode* stmtList;              // 0x00 host: head of the statement list (the PROC node first)
  uint8_t host08[0x10 - 0x08];
  StmtNode* curStmt;               // 0x10 host: node of the statement being parsed
  int16_t parseStatus;             // 0x18 0 while sound; 2000 or 1012 after an error
  uint8_t host1A[0x48 - 0x1A];
  HostDataSet* dataSet;            // 0x48 host: the PROC statement's input data set, or null
  int16_t effectSlot;              // 0x50 host: slot of the current node that takes its effects
  uint8_t host52[0xA0 - 0x52];
  ModelGrammarCtx* grammarCtx;     // 0xA0 module: current grammar context
  uint8_t hostA8[0xF0 - 0xA8];
  uint64_t hostValues[4];          // 0xF0..0x108 stored by zparseinit, never read by the module
  uint8_t host110[0x138 - 0x110];
  uint8_t debugSyn;                // 0x138 DEBUG holds "SYN"
  uint8_t debugSem;                // 0x139 DEBUG holds "SEM": the actions' trace output
  uint8_t host13A[0x140 - 0x13A];
  void* actionRoutine;             // 0x140 the semantic-action routine (zmodelact)
};
static_assert(sizeof(ModelParseState) == 328);
static_assert(offsetof(ModelParseState, stmtList) == 0x00);
static_assert(offsetof(ModelParseState, curStmt) == 0x10);
static_assert(offsetof(ModelParseState, parseStatus) == 0x18);
static_assert(offsetof(ModelParseState, dataSet) == 0x48);
static_assert(offsetof(ModelParseState, effectSlot) == 0x50);
static_assert(offsetof(ModelParseState, grammarCtx) == 0xA0);
static_assert(offsetof(ModelParseState, hostValues) == 0xF0);
static_assert(offsetof(ModelParseState, debugSyn) == 0x138);
static_assert(offsetof(ModelParseState, debugSem) == 0x139);
static_assert(offsetof(ModelParseState, actionRoutine) == 0x140);

// ---- tokens and parse items -----------------------------------------------------
// One record per token of the statement. The item passed to an action (the
// token that follows the event) and the records the look-ahead returns are the
// same records: one per token position, at a stable address for the whole
// statement, so the module may compare them by address. The module reads only
// `length` and `text`; the other fields are the host's.
struct HostToken {
  int32_t kind;              // 0x00 host: terminal number (1..470)
  int32_t line;              // 0x04 host: 1-based line of the token's first character
  int32_t column;            // 0x08 host: 1-based column
  int32_t position;          // 0x0C host: index of the token in its statement
  double number;             // 0x10 host: value of a numeric token
  uint8_t host18[0x2A - 0x18];
  uint16_t length;           // 0x2A length of the text
  uint8_t host2C[0x30 - 0x2C];
  const char* text;          // 0x30 the token as written (a name literal keeps its quotes and N)
  void* hostExt;             // 0x38 host's
};
static_assert(sizeof(HostToken) == 0x40);
static_assert(offsetof(HostToken, length) == 0x2A);
static_assert(offsetof(HostToken, text) == 0x30);

struct HostTokenizer;  // the host parser's look-ahead tokenizer

// The host parser's block for one action call. The host's own record may be
// longer; the module reads only the tokenizer.
struct HostParserData {
  void* engine;                        // 0x00 host: its parser
  uint8_t host08[0xF8 - 0x08];
  HostTokenizer* tokenizer;            // 0xF8 look-ahead over the current statement
};
static_assert(offsetof(HostParserData, tokenizer) == 0xF8);

// ---- the module's routines the host parser calls ------------------------------
// Semantic actions: called for every opcode-39 action with the token that
// follows it and the action record (event = args[0], argument = args[1]).
using ModelActionRoutine = void (*)(HostParserData* parser, HostToken* item, const ParseAction* action);
// Called before the actions of each statement.
using StmtCallbackRoutine = int32_t (*)();

// ---- name lists -------------------------------------------------------------------
// A list block for name-list expansion is laid out as a StmtSlot: count at
// 0x08, capacity at 0x0C, i32 variable numbers at 0x10.
using ModelListBlock = StmtSlot;

// Forms passed to hostNameListSize/hostNameListFill are VarListForm 2..8.
inline constexpr int32_t kNameListMode = 3;

// ---- HostLanguage services ------------------------------------------------------------
// The token after `token` (null: the first of the statement), or null at the
// end of the statement. ";" is returned like any token. Never consumes the
// parser's input.
using HostTokenNextFn = HostToken*(HostTokenizer* tokenizer, HostToken* token, HostParserData* parser);
// Steps over the token last returned by hostTokenNext: that same record then
// describes the token after it (the parser's own input is not touched).
using HostTokenSkipFn = void(HostTokenizer* tokenizer);
// Copies the name an item stands for (a name literal without its quotes and N),
// at most size bytes, then a NUL when room is left; the length copied, or -1.
using HostParseItemTextFn = int32_t(const HostToken* item, char* buffer, int32_t size, int32_t flags);
// The value of a numeric item; 0 on success.
using HostParseNumberFn = int32_t(const HostToken* item, double* value);
// Number of variables of a list form (names passed as text and length; an
// absent one as null and 0). 0 after the host has reported an error.
using HostNameListSizeFn = int32_t(HostDataSet* ds, ModelListBlock* list, int32_t mode, int32_t flags,
                                   const char* first, int32_t firstLength, const char* second,
                                   int32_t secondLength, int32_t form);
// Fills the list block with the variable numbers in data-set order. A list that
// cannot be expanded is reported by the host, which then sets the parse
// status to 2000 and leaves the list empty. 0 on success.
using HostNameListFillFn = int32_t(ModelParseState* state, HostDataSet* ds, int32_t flags, const char* first,
                                   int32_t firstLength, const char* second, int32_t secondLength,
                                   ModelListBlock* list, int32_t flags2, int32_t form, int32_t count);
// Appends one element of elemSize bytes at index count of the slot's list and
// counts it; the items beyond the count stay as they are. The new index, -1
// when the slot cannot take a list, another negative value without memory.
using HostListAddFn = int32_t(StmtSlot* slot, int32_t elemSize);

inline HostToken* hostTokenNext(HostTokenizer* tokenizer, HostToken* token, HostParserData* parser) {
  return zhostcall<HostTokenNextFn>(HostLanguage, hostentry::kLangTokenNext, tokenizer, token, parser);
}
inline void hostTokenSkip(HostTokenizer* tokenizer) {
  zhostcall<HostTokenSkipFn>(HostLanguage, hostentry::kLangTokenSkip, tokenizer);
}
inline int32_t hostParseItemText(const HostToken* item, char* buffer, int32_t size, int32_t flags) {
  return zhostcall<HostParseItemTextFn>(HostLanguage, hostentry::kLangParseItemText, item, buffer, size, flags);
}
inline int32_t hostParseNumber(const HostToken* item, double* value) {
  return zhostcall<HostParseNumberFn>(HostLanguage, hostentry::kLangParseNumber, item, value);
}
inline int32_t hostNameListSize(HostDataSet* ds, ModelListBlock* list, int32_t mode, int32_t flags,
                                const char* first, int32_t firstLength, const char* second, int32_t secondLength,
                                int32_t form) {
  return zhostcall<HostNameListSizeFn>(HostLanguage, hostentry::kLangNameListSize, ds, list, mode, flags, first,
                                       firstLength, second, secondLength, form);
}
inline int32_t hostNameListFill(ModelParseState* state, HostDataSet* ds, int32_t flags, const char* first,
                                int32_t firstLength, const char* second, int32_t secondLength,
                                ModelListBlock* list, int32_t flags2, int32_t form, int32_t count) {
  return zhostcall<HostNameListFillFn>(HostLanguage, hostentry::kLangNameListFill, state, ds, flags, first,
                                       firstLength, second, secondLength, list, flags2, form, count);
}
inline int32_t hostListAdd(StmtSlot* slot, int32_t elemSize) {
  return zhostcall<HostListAddFn>(HostLanguage, hostentry::kLangListAdd, slot, elemSize);
}

// ---- settings and locale ---------------------------------------------------------------
// The NUL-terminated text of a host setting ("DEBUG"), or null; its length out.
using HostSettingTextFn = const char*(const char* name, int32_t* length);
// Upper-cases length bytes of text in place by the host's locale.
using HostUpcaseLocaleFn = void(char* text, int32_t length, HostLocale* locale);

inline const char* hostSettingText(const char* name, int32_t* length) {
  return zhostcall<HostSettingTextFn>(HostKernel, hostentry::kKernSettingText, name, length);
}
inline void hostUpcaseLocale(char* text, int32_t length, HostLocale* locale) {
  zhostcall<HostUpcaseLocaleFn>(HostCore, hostentry::kCoreUpcaseLocale, text, length, locale);
}

// ---- log output of the trace -------------------------------------------------------------
// Stream 0 is the log. Text is gathered into the current line until
// hostLogPutLine ends it. hostLogPrintf adds its text to the line and ends it;
// it knows %n (end of line), %p, %d and %s, each with an optional width, and
// takes one value.
using HostLogPrintfFn = void(int32_t stream, const char* format, const void* value);
// indent: the text starts at least at that column (0-based) of the line.
using HostLogPutTextFn = void(int32_t stream, const char* text, int32_t length, int32_t indent);
// The value right-aligned in a field of width characters (pad < 0: blanks).
using HostLogPutIntFn = void(int32_t stream, int64_t value, int32_t width, int32_t pad);
using HostLogPutCStrFn = void(int32_t stream, const char* text);
using HostLogPutLineFn = void(int32_t stream);

inline void hostLogPrintf(int32_t stream, const char* format, const void* value) {
  zhostcall<HostLogPrintfFn>(HostLog, hostentry::kLogPrintf, stream, format, value);
}
inline void hostLogPutText(int32_t stream, const char* text, int32_t length, int32_t indent) {
  zhostcall<HostLogPutTextFn>(HostLog, hostentry::kLogPutText, stream, text, length, indent);
}
inline void hostLogPutInt(int32_t stream, int64_t value, int32_t width, int32_t pad) {
  zhostcall<HostLogPutIntFn>(HostLog, hostentry::kLogPutInt, stream, value, width, pad);
}
inline void hostLogPutCStr(int32_t stream, const char* text) {
  zhostcall<HostLogPutCStrFn>(HostLog, hostentry::kLogPutCStr, stream, text);
}
inline void hostLogPutLine(int32_t stream) {
  zhostcall<HostLogPutLineFn>(HostLog, hostentry::kLogPutLine, stream);
}
