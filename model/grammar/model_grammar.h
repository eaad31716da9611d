// The model grammar: the semantic actions that turn the effects of MODEL and
// TEST statements into EffectSpec records, their working context, the effect
// chain with crossing, nesting and bar expansion, and variable lookup.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "host/model_parse.h"
#include "host/kernel.h"
#include "host/msgarg.h"
#include "host/pool.h"
#include "host/services.h"

// A sorted list of 32-bit ids (zeffaddvar keeps the order).
struct IdList {
  int32_t count;
  int32_t capacity;
  int32_t* ids;
};

inline constexpr int32_t kNestvValueWidth = 16;
struct NestvValues {
  int32_t count;
  int32_t capacity;
  char (*values)[kNestvValueWidth];
};

// One parsed model effect (a term while it is being built).
struct EffectSpec {
  EffectSpec* next;    // bar list, local expansion chain or effect chain
  IdList cont;         // continuous variables: positions in the PROC numeric list
  IdList cross;        // crossed CLASS positions; constructed effects as -10000000 - k
  IdList nest;         // nesting CLASS positions
  IdList nestv;        // nested-by-value variables (no action fills them)
  NestvValues nestvValues;
  int32_t lastNest;    // position of the last nesting variable added
  int32_t kind;        // 0: an ordinary effect
  char* name;          // NUL-terminated effect name
  int32_t nameLen;
  uint8_t reserved[128 - 108];
};
static_assert(sizeof(EffectSpec) == 128);

inline constexpr int32_t kOpCountSlots = 8;

// Working state of the semantic actions for one MODEL statement and the TEST
// statements after it.
struct ModelGrammarCtx {
  int32_t nameWidth;      // widest effect name (NAMELEN=)
  int32_t defaultRole;    // role of a variable in neither PROC list: 1, continuous
  int32_t stmtKind;       // 0 MODEL effects, 1 TEST effects
  EffectSpec* curEffect;  // the term being built; after a chain search, the effect found
  EffectSpec* barHead;    // terms of the current effect
  EffectSpec** barTail;   // address of the last link (&barHead when empty)
  EffectSpec* chainHead;  // distinct effects of the MODEL statement
  EffectSpec** chainTail;
  int32_t effNamesDone;
  int32_t effNameCount;
  char** effNames;        // EFFECT statement names, NUL-terminated, in statement order
  int32_t maxOrder;       // "@" limit of the current effect; 0 none
  int32_t numListMark;    // PROC numeric list count when the current effect began
  int32_t actionCode;
  int32_t opCount[kOpCountSlots];  // list operators met in the current effect
  HostToken* prefixItem;  // the name a ":" follows
  HostToken* afterStar;   // the token after a "*" after a crossed name
  double chainPos;        // running count of ADDEFF's last chain walk
};

// Variable roles.
enum ModelRole : int32_t {
  kRoleCont = 1,         // into cont
  kRoleClass = 2,        // into cross
  kRoleNest = 3,         // into nest
  kRoleConstructed = 6,  // into cross
};

inline constexpr int32_t kConstructedBase = -10000000;  // id of EFFECT statement k: base - k
inline constexpr int16_t kParseStatementError = 2000;
inline constexpr int16_t kParseNoDataSet = 1012;
inline constexpr int32_t kModelCatalog = 174;
inline constexpr int32_t kProcNumericSlot = 1;
inline constexpr int32_t kProcClassSlot = 2;
inline constexpr int32_t kEffectNameSlot = 1;  // EFFECT statement's name list

// ---- parse state and contexts (parse_state.cpp) ----
void zparseinit();
void zmodelctxnew(int32_t nameWidth, int32_t defaultRole);
ModelGrammarCtx* zgrammarctxmake(int32_t nameWidth, int32_t defaultRole);
ModelParseState* zparsestate();

// ---- the action routine (model_act.cpp) ----
void zmodelact(HostParserData* parser, HostToken* item, const ParseAction* action);
void zgathereffnames(ModelParseState* state, ModelGrammarCtx* ctx);
// End of an effect (action code 6).
void zeffectend(ModelParseState* state, ModelGrammarCtx* ctx);

// ---- effect chain and bar expansion ----
void zeffaddvar(int32_t id, EffectSpec* effect, int32_t role);
void zeffcmp(const EffectSpec* a, const EffectSpec* b, int32_t contrast, int32_t* result);
int32_t ADDEFF(EffectSpec** efa, EffectSpec** head, EffectSpec*** tail, EffectSpec** found, void** tree,
               double* pos, int32_t stmtKind);
int32_t AddBarEffects();
int32_t CrossEffects(EffectSpec* term, EffectSpec* first, EffectSpec* last, EffectSpec** head,
                     EffectSpec*** tail, double* pos);
int32_t zaddeffect(EffectSpec* effect, int32_t variable);
void zstmteffects(StmtNode* node, int32_t slot, EffectSpec* effect);
void zeffectname(EffectSpec* effect);

// ---- variable lookup and bookkeeping ----
int32_t zvarfind(const HostToken* item, int32_t unused1, int32_t unused2, int32_t* flag);
int32_t zvarclassify(int32_t v, int32_t defaultRole, int32_t* position, int32_t flag);
int32_t zvarinfo(const EffectSpec* term, const char** name, int32_t* nameLength, int32_t* number,
                 int32_t* position);
void zvarforget(const EffectSpec* term, int32_t position, int32_t number);
void zeffectfree(void* ignored, EffectSpec* effect);
EffectSpec* zalloc128(HostPool* pool);
ModelListBlock* zalloc24(HostPool* pool);
// A new effect with its own copies of the source's lists and kind (no name).
EffectSpec* zeffcopy(const EffectSpec* source);
void zeffectdump(const EffectSpec* effect);
// SEM trace: the effect's name at column 50.
void zeffectlogname(const EffectSpec* effect);

// ---- shared helpers (grammar_support.cpp) ----
// A zero-filled block of the general pool; exhausted memory ends the step (1016).
void* zgramalloc(int64_t size);
// Grows an array of the general pool to newCount elements, keeping its contents.
void* zgramgrow(void* block, int64_t newBytes);
HostPool* zgrampool();
// Name buffer of a term: max(nameWidth + 1, 25) bytes.
char* zeffnamebuf(const ModelGrammarCtx* ctx);
// PROC statement's slot k (null when there is no PROC node or no such slot).
StmtSlot* zprocslot(int32_t k);
// 1 when the current statement's name begins with the text.
bool zstmtnameis(const StmtNode* node, const char* prefix);
// Ends the parse with a statement error after a catalogue-174 message.
void zgramerror(int32_t number, std::initializer_list<HostMsgArg> args = {});
void zclearops(ModelGrammarCtx* ctx);
void zbarclear(ModelGrammarCtx* ctx);
// The item's text without the name-literal form 'x'N.
void zitemname(const HostToken* item, const char** text, int32_t* length);
bool ztokenis(const HostToken* token, char c);
int32_t zidcount(const EffectSpec* e);
