// The statement grammar block the module hands to the host parser, the parse
// actions it names, and the statement nodes and slots the host parser builds.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/ctx.h"
#include "host/entries.h"

// ---- symbols ---------------------------------------------------------------
// Terminals are 1..470, nonterminals follow from 471 (the start symbol). In a
// rule body -a stands for parse action a (1-based); 0 is not a symbol.
inline constexpr int kGramTerminalCount = 470;
inline constexpr int kGramStartSymbol = 471;
inline constexpr int kGramValueClassCount = 19;  // tokens 1..19 are not words
inline constexpr int kGramFirstWordToken = 20;
inline constexpr int kGramWordCount = 450;       // tokens 20..469
inline constexpr int kGramMaxCost = 127;
inline constexpr int kGramMaxCheapLen = 8;       // longest cheapest terminal string
inline constexpr int kGramTableCount = 15;

enum GramToken : int {
  kTokEndStmt = 1,    // "ENDJB", the semicolon
  kTokName = 2,       // "NAMEX"
  kTokQs = 3,         // "QS", quoted string
  kTokInt = 4,        // "INT"
  kTokNbr = 5,        // "NBR"
  kTokCompound = 6,   // "COMPOUND", e.g. a two-level data set name
  kTokFmt = 7,        // "FMT"
  kTokDate = 8,
  kTokTime = 9,
  kTokDateTime = 10,
  kTokMissing = 11,   // missing-value literal
  kTokVLiteral = 12,  // name literal 'x'n
  kTokCatName = 13,
  kTokVrxDs = 14,
  kTokReserved1 = 15,
  kTokReserved5 = 19,
  kTokEnd = 470,      // "$$$", end marker
};

// ---- the block ---------------------------------------------------------------
// 328 bytes, little-endian; every byte not named here is zero.
struct StmtGrammar {
  uint16_t one;                      // 0x00: constant 1
  uint16_t startSymbol;              // 0x02: 471
  uint16_t terminalCount;            // 0x04: 470
  uint16_t parseEntryCount;          // 0x06: entries of table 4
  const int16_t* ruleBodies;         // 0x08 table 1: per rule, n then its n symbols reversed
  const uint16_t* ruleStarts;        // 0x10 table 2: index in table 1 of rule r's length word
  const uint16_t* ruleLeft;          // 0x18 table 3: left side of rule r, nonterminal index
  const int16_t* parseTable;         // 0x20 table 4: +(r+1) by FIRST, -(r+1) by FOLLOW
  const int16_t* rowBase;            // 0x28 table 5: displacement of nonterminal n's row
  const uint16_t* actionOpcode;      // 0x30 table 6: opcode of action a at a-1
  const int16_t* actionArgIndex;     // 0x38 table 7: index in table 8, or -1
  const int16_t* actionArgs;         // 0x40 table 8: count then values
  const uint8_t* termNames;          // 0x48 table 9: length byte + characters, token order
  const uint16_t* termNameOffset;    // 0x50 table 10: offset in table 9 per terminal
  const uint16_t* termToken;         // 0x58 table 11: 1..470
  const uint8_t* deleteCost;         // 0x60 table 12: per terminal
  const uint8_t* insertCost;         // 0x68 table 13: per symbol s at s-1
  const uint16_t* cheapIndex;        // 0x70 table 14: per nonterminal, index in table 15
  const uint16_t* cheapStrings;      // 0x78 table 15: count then tokens; index 0 empty
  uint16_t maxCost;                  // 0x80: 127
  uint16_t const63;                  // 0x82: 63, meaning is the host's
  uint16_t cheapWordCount;           // 0x84: words of table 15
  uint8_t zero0[0xC0 - 0x86];
  uint16_t valueClassCount;          // 0xC0: 19
  uint8_t zero1[0x148 - 0xC2];
};
static_assert(sizeof(StmtGrammar) == 328);
static_assert(offsetof(StmtGrammar, one) == 0x00);
static_assert(offsetof(StmtGrammar, startSymbol) == 0x02);
static_assert(offsetof(StmtGrammar, terminalCount) == 0x04);
static_assert(offsetof(StmtGrammar, parseEntryCount) == 0x06);
static_assert(offsetof(StmtGrammar, ruleBodies) == 0x08);
static_assert(offsetof(StmtGrammar, ruleStarts) == 0x10);
static_assert(offsetof(StmtGrammar, ruleLeft) == 0x18);
static_assert(offsetof(StmtGrammar, parseTable) == 0x20);
static_assert(offsetof(StmtGrammar, rowBase) == 0x28);
static_assert(offsetof(StmtGrammar, actionOpcode) == 0x30);
static_assert(offsetof(StmtGrammar, actionArgIndex) == 0x38);
static_assert(offsetof(StmtGrammar, actionArgs) == 0x40);
static_assert(offsetof(StmtGrammar, termNames) == 0x48);
static_assert(offsetof(StmtGrammar, termNameOffset) == 0x50);
static_assert(offsetof(StmtGrammar, termToken) == 0x58);
static_assert(offsetof(StmtGrammar, deleteCost) == 0x60);
static_assert(offsetof(StmtGrammar, insertCost) == 0x68);
static_assert(offsetof(StmtGrammar, cheapIndex) == 0x70);
static_assert(offsetof(StmtGrammar, cheapStrings) == 0x78);
static_assert(offsetof(StmtGrammar, maxCost) == 0x80);
static_assert(offsetof(StmtGrammar, const63) == 0x82);
static_assert(offsetof(StmtGrammar, cheapWordCount) == 0x84);
static_assert(offsetof(StmtGrammar, valueClassCount) == 0xC0);

// ---- parse actions -------------------------------------------------------------
// Opcodes of the actions the procedure's statements use.
enum ParseOpcode : uint16_t {
  kOpProcBegin = 1,       // first action of the PROC statement
  kOpProcCurrent = 2,     // PROC node current again (CLASS, WEIGHT, ID, BY)
  kOpNodeStart = 3,       // (n): new node with slots 0..n, named after the keyword
  kOpNodeEnd = 4,         // ends the current node
  kOpFlag = 5,            // (k): sets flag k
  kOpNumber = 6,          // (k) or (k, 1): the number that follows into slot k
  kOpString = 7,          // (k, 5): the quoted string that follows into slot k
  kOpList = 8,            // (k, kind): the list that follows into slot k
  kOpVarName = 9,         // precedes each variable name of a variable list
  kOpListForm = 10,       // (m): form of the variable list item just read
  kOpDataSet = 15,        // precedes a data set name
  kOpEffectVar = 16,      // (1, 1): precedes each variable name of a model effect
  kOpDataSetStore = 17,   // (k, dir, 1|0, 2, 2, mode, 0): data set just named into slot k
  kOpDataSetDefault = 18, // as 17, at the end of the statement when none was named
  kOpNumList = 19,        // (m) or (5, n): items of a number list
  kOpRange = 20,          // (lo) or (lo, hi): range check of the number that follows
  kOpLabel = 23,          // (k, 1, 1): the statement label into slot k
  kOpNewNameBegin = 25,   // (1): before a new variable name
  kOpNewNameEnd = 26,     // (1): after a new variable name
  kOpByMark = 29,         // (m): BY marks 3 NOTSORTED, 2 DESCENDING, 1 next item, 0 end
  kOpScanMode = 30,       // (code): scanner mode switch
  kOpIdKeyword = 32,      // (3): precedes the "ID" keyword
  kOpConst = 33,          // (k, c): constant c into slot k
  kOpTwoLevelName = 35,   // (11, 12): one- or two-level name into two slots
  kOpDsOptParen = 36,     // (1 or 2): around "(" of a data set option list
  kOpHostFlag = 38,       // (k, 1): sets flag k
  kOpModelEvent = 39,     // (event) or (event, arg): passed to the model grammar's action routine
  kOpProcEnd = 57,        // (1, 3): last action of the PROC statement
  kOpDebug = 60,          // (n): host debugging switch n on, n + 100 off
};

// Item kinds of opcode 8.
enum StmtListKind : int16_t {
  kListNumericVars = 1,
  kListAnyVars = 3,
  kListNumbers = 4,
  kListNewNames = 9,
};

// Forms of a variable list item (opcode 10), also the host's list forms.
enum VarListForm : int16_t {
  kFormSingle = 1,     // a
  kFormRange = 2,      // a-b
  kFormDoubleDash = 3, // a--b
  kFormNumRange = 4,   // a-NUMERIC-b
  kFormCharRange = 5,  // a-CHARACTER-b
  kFormPrefix = 6,     // a:
  kFormNumeric = 7,    // _NUMERIC_
  kFormCharacter = 8,  // _CHARACTER_
  kFormAll = 9,        // _ALL_
};

// Events of opcode 39 for the model grammar's action routine.
enum ModelEvent : int16_t {
  kEvTermStart = 0,
  kEvCrossName = 1,
  kEvNestName = 2,
  kEvTermEnd = 5,
  kEvEffectEnd = 6,
  kEvStmtKind = 7,   // arg 0 MODEL, 1 TEST
  kEvEffectStart = 8,
  kEvListOp = 10,    // arg: 0 "|", 1 "-", 2 "--", 3 -NUMERIC-, 4 -CHARACTER-, 5 ":", 6 _NUMERIC_, 7 _CHARACTER_
  kEvClassStmt = 11,
  kEvOrderLimit = 12,
  kEvEffectStmt = 14,
};

// The action record the host passes to the model grammar's action routine:
// the opcode, the argument count, the arguments; an opcode-39 event is thus
// the third i16 field and its argument the fourth (0 when absent).
inline constexpr int kParseActionMaxArgs = 7;
struct ParseAction {
  int16_t opcode;
  int16_t argCount;
  int16_t args[kParseActionMaxArgs];
};
static_assert(sizeof(ParseAction) == 18);
static_assert(offsetof(ParseAction, opcode) == 0);
static_assert(offsetof(ParseAction, argCount) == 2);
static_assert(offsetof(ParseAction, args) == 4);  // third and fourth i16 fields

// ---- statement nodes -------------------------------------------------------------
// A slot. Items by kind: variable lists i32 variable numbers (count at 0x08,
// capacity at 0x0C); number lists doubles; new names a NameList chain; a
// quoted string its characters with count = length + 1; a statement label an
// i16 length followed by the characters.
struct StmtSlot {
  uint8_t present;  // 0x00: nonzero when an action filled the slot
  uint8_t pad[7];
  union {
    double number;      // a number or a constant
    void* handle;       // a data set handle
    struct {
      int32_t count;
      int32_t capacity;
    } list;
  } v;              // 0x08
  void* items;      // 0x10
};
static_assert(sizeof(StmtSlot) == 24);
static_assert(offsetof(StmtSlot, present) == 0x00);
static_assert(offsetof(StmtSlot, v) == 0x08);
static_assert(offsetof(StmtSlot, v.list.count) == 0x08);
static_assert(offsetof(StmtSlot, v.list.capacity) == 0x0C);
static_assert(offsetof(StmtSlot, items) == 0x10);

inline constexpr int kStmtFlagBytes = 0x20;  // flags 0..255

struct StmtNode {
  StmtNode* next;                 // 0x00: next node of the statement list
  char name[8];                   // 0x08: blank-padded statement name
  uint8_t hostPrivate[0x18];      // 0x10: the host's
  uint8_t flags[kStmtFlagBytes];  // 0x28: flag k is bit 7 - k%8 of byte k/8
  int32_t maxSlot;                // 0x48: slots 0..maxSlot
  int32_t hostPrivate2;           // 0x4C: the host's
  StmtSlot* slots;                // 0x50
};
static_assert(sizeof(StmtNode) == 0x58);
static_assert(offsetof(StmtNode, next) == 0x00);
static_assert(offsetof(StmtNode, name) == 0x08);
static_assert(offsetof(StmtNode, flags) == 0x28);
static_assert(offsetof(StmtNode, maxSlot) == 0x48);
static_assert(offsetof(StmtNode, slots) == 0x50);

inline constexpr uint8_t stmtFlagMask(int k) { return static_cast<uint8_t>(0x80u >> (k % 8)); }
inline bool stmtFlag(const StmtNode* node, int k) {
  return (node->flags[k / 8] & stmtFlagMask(k)) != 0;
}
inline void stmtFlagSet(StmtNode* node, int k) { node->flags[k / 8] |= stmtFlagMask(k); }
// Slot k when the node has it and an action filled it, else null.
inline const StmtSlot* stmtSlot(const StmtNode* node, int k) {
  if (k < 0 || k > node->maxSlot || node->slots == nullptr) return nullptr;
  const StmtSlot* s = &node->slots[k];
  return s->present ? s : nullptr;
}

// ---- host service ------------------------------------------------------------------
using HostGrammarTraceFn = void(int32_t valueClasses, int32_t terminals, int32_t nameBytes,
                                const StmtGrammar* grammar);
inline void hostGrammarTrace(int32_t valueClasses, int32_t terminals, int32_t nameBytes,
                             const StmtGrammar* grammar) {
  zhostcall<HostGrammarTraceFn>(HostLanguage, hostentry::kLangGrammarTrace, valueClasses, terminals,
                                nameBytes, grammar);
}
