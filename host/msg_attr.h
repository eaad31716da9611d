// Builders of MsgAttr records, so that a message's record array reads as a list.
#pragma once
#include <cstring>

#include "host/msg.h"

// Builds message records by value, so that calls can be listed directly in an array initializer.
// Each builder starts from a braced-empty record, then sets the key, the type code and the storage
// that type uses; the pointer kinds all go through attrPtr. Text, slots and objects are stored as
// pointers and not copied, so they must stay valid while the record is in use.
inline MsgAttr attrInt(uint16_t key, int32_t v, uint16_t type = vtInt) {
  MsgAttr a{}; a.key = key; a.type = type; a.v.i = v; return a;
}
inline MsgAttr attrLong(uint16_t key, int32_t v) { return attrInt(key, v, vtLong); }
inline MsgAttr attrDouble(uint16_t key, double v) {
  MsgAttr a{}; a.key = key; a.type = vtDouble; a.v.d = v; return a;
}
inline MsgAttr attrChar(uint16_t key, char c) {
  MsgAttr a{}; a.key = key; a.type = vtChar; a.v.c = static_cast<uint8_t>(c); return a;
}
inline MsgAttr attrBool(uint16_t key, bool b) {
  MsgAttr a{}; a.key = key; a.type = vtBool; a.v.s.flag = b ? 1u : 0u; return a;
}
// The const_cast only fits the pointer into the non-const v.p; the caller picks a type whose value
// lives there.
inline MsgAttr attrPtr(uint16_t key, uint16_t type, const void* p) {
  MsgAttr a{}; a.key = key; a.type = type; a.v.p = const_cast<void*>(p); return a;
}
inline MsgAttr attrObject(uint16_t key, void* obj) { return attrPtr(key, vtObject, obj); }
inline MsgAttr attrString(uint16_t key, const void* hostString) { return attrPtr(key, vtString, hostString); }
inline MsgAttr attrBinding(const void* variable) { return attrPtr(akBinding, vtBinding, variable); }
inline MsgAttr attrText(uint16_t key, const char* text, uint16_t length) {
  MsgAttr a{}; a.key = key; a.type = vtCountedText; a.v.s.count = length; a.data = text; return a;
}
// Needs a non-null, NUL-terminated text of at most 65535 bytes, because the length is stored in 16
// bits.
inline MsgAttr attrText(uint16_t key, const char* text) {
  return attrText(key, text, static_cast<uint16_t>(std::strlen(text)));
}
inline MsgAttr attrObjectList(uint16_t key, void* const* slots, uint16_t count) {
  MsgAttr a{}; a.key = key; a.type = vtObjectList; a.v.s.count = count; a.data = slots; return a;
}
