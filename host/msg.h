// Output-object messages: the attribute record, its keys and type codes, the
// message numbers, and the class layout the dispatch reads.
#pragma once
#include <cstddef>
#include <cstdint>

// Lays out the binary form in which numbered messages reach output objects. A message carries an
// array of MsgAttr records, each pairing a key with a type code that tells where in the record the
// value sits. An object's first word leads to its class, which holds chains of entries tying a
// message number to a method and a bound pointer, and a parent class that continues the chain;
// three fixed methods sit directly in the class. A handler gets the object, a bound pointer, an op
// and the records. The asserts pin the offsets, so moving or resizing a checked field stops the
// build.
struct MsgAttr {
  uint16_t key;
  uint16_t type;
  uint32_t reserved;
  union {
    uint8_t c;        // vtChar
    int32_t i;        // vtInt, vtLong
    double d;         // vtDouble
    void* p;          // vtVarRef, vtDoubleArray, vtObject, vtBinding, vtString, vtPointer
    struct {
      uint16_t pad0;
      uint16_t count;  // vtCountedText length, vtObjectList count (at 0x0A)
      uint32_t flag;   // vtBool (at 0x0C)
    } s;
  } v;
  const void* data;  // vtCountedText text, vtObjectList slots (at 0x10)
};
// The union starts at 8, so count after the 2-byte pad0 falls at 8 + 2 = 0x0A and flag at 8 + 4 =
// 0x0C.
static_assert(sizeof(MsgAttr) == 24);
static_assert(offsetof(MsgAttr, key) == 0x00);
static_assert(offsetof(MsgAttr, type) == 0x02);
static_assert(offsetof(MsgAttr, v) == 0x08);
static_assert(offsetof(MsgAttr, v.s.count) == 0x0A);
static_assert(offsetof(MsgAttr, v.s.flag) == 0x0C);
static_assert(offsetof(MsgAttr, data) == 0x10);

// The code selects the storage: vtInt and vtLong both use the 32-bit v.i, while vtCountedText and
// vtObjectList split their value between v.s.count and data.
enum MsgType : uint16_t {
  vtChar = 1,
  vtInt = 3,
  vtLong = 4,
  vtDouble = 5,
  vtFixedChars = 6,
  vtVarRef = 7,
  vtDoubleArray = 0x0B,
  vtObject = 0x0C,
  vtBool = 0x0D,
  vtBinding = 0x11,
  vtCountedText = 0x14,
  vtObjectList = 0x1B,
  vtString = 0x42,
  vtPointer = 0x43,
};

enum MsgKey : uint16_t {
  akArg = 0x000,
  akDataType = 0x067,
  akMatrixForm = 0x069,
  akKey085 = 0x085,
  akName = 0x08A,
  akClassFamily = 0x08F,
  akNewObject = 0x090,
  akClassName = 0x092,
  akKey094 = 0x094,
  akTermCount = 0x0D3,
  akKey10B = 0x10B,
  akKey10E = 0x10E,
  akWidth = 0x110,
  akJustify = 0x111,
  akKey116 = 0x116,
  akKey118 = 0x118,
  akBinding = 0x11D,
  akKey11E = 0x11E,
  akValue = 0x11F,
  akKey120 = 0x120,
  akLength = 0x121,
  akLabel = 0x128,
  akTermNames = 0x12B,
  akKey136 = 0x136,
  akDynName = 0x137,
  akTemplate = 0x153,
  akEqName = 0x16B,
  akEqCoef = 0x16C,
  akTermCoefs = 0x16D,
  akKey16E = 0x16E,
  akKey173 = 0x173,
  akValueColumn = 0x178,
  akCatalog = 0x17F,
  akMatrixData = 0x185,
  akRows = 0x186,
  akCols = 0x187,
  akKey189 = 0x189,
  akKey18F = 0x18F,
  akKey199 = 0x199,
  akKey1B3 = 0x1B3,
  akDataObject = 0x1F8,
  akText = 0x241,
  akDataRefOut = 0x310,
  akGraphicsOn = 0x536,
  akFromVariable = 0x8B0,
  akKey9FE = 0x9FE,
  akKeyA50 = 0xA50,
  akGraphData = 0xB0D,
};

enum MsgNumber : uint32_t {
  omCreate = 147,
  omAddEntry = 164,
  omEndColumns = 298,
  omFinish = 299,
  omOpenGroup = 300,
  omSetDynamic = 316,
  omAddRow = 329,
  omAddColumn = 338,
  omAddNote = 358,
  omBeginEquation = 362,
  omMatrixTable = 388,
  omOpenOutput = 422,
  omCloseOutput = 428,
  omAddTitle = 439,
  omGraphRequest = 2826,
};

// Status of a message that no class in the chain handles.
inline constexpr int32_t kMsgNotHandled = static_cast<int32_t>(0x80008001u);

using MsgHandler = int32_t (*)(void* object, void* bound, int32_t op, int32_t count, MsgAttr* records);

struct MsgMethod {
  MsgHandler handler;
  void* reserved;
  int32_t op;
  int32_t pad;
};
static_assert(offsetof(MsgMethod, handler) == 0x00);
static_assert(offsetof(MsgMethod, op) == 0x10);
static_assert(sizeof(MsgMethod) == 24);

// Entries form a singly linked chain through next; each keeps its own number because one chain can
// hold entries for different messages.
struct MsgEntry {
  MsgEntry* next;
  void* bound;
  const MsgMethod* method;
  int32_t number;
  int32_t pad;
};
static_assert(offsetof(MsgEntry, next) == 0x00);
static_assert(offsetof(MsgEntry, bound) == 0x08);
static_assert(offsetof(MsgEntry, method) == 0x10);
static_assert(offsetof(MsgEntry, number) == 0x18);
static_assert(sizeof(MsgEntry) == 32);

// Carries no number, unlike MsgEntry: a fixed method is found by its position in MsgClass.
struct MsgMethodPair {
  const MsgMethod* method;
  void* bound;
};

// With 8-byte pointers the four leading words put setAttrs at 0x20 and getAttrs at 0x30; the two
// private words at 0x40 fill one pair's space, which puts release at 0x50. Keep the private
// fields, as they hold the later ones in place.
struct MsgClass {
  void* hostPrivate0;
  const MsgClass* parent;
  MsgEntry* const* buckets;
  void* hostPrivate1;
  MsgMethodPair setAttrs;  // fixed method 1, op 1
  MsgMethodPair getAttrs;  // fixed method 2, op 2
  void* hostPrivate2[2];
  MsgMethodPair release;   // fixed method 4, op 4
  void* hostPrivate3[4];
  int32_t bucketMask;
  int32_t pad;
};
static_assert(offsetof(MsgClass, parent) == 0x08);
static_assert(offsetof(MsgClass, buckets) == 0x10);
static_assert(offsetof(MsgClass, setAttrs) == 0x20);
static_assert(offsetof(MsgClass, getAttrs) == 0x30);
static_assert(offsetof(MsgClass, release) == 0x50);
static_assert(offsetof(MsgClass, bucketMask) == 0x80);

// An output object: its first word is its class.
struct MsgObject {
  const MsgClass* cls;
};

