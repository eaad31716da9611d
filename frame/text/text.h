// Text and key utilities over the host's conventions: blank-padded fields,
// NUL-terminated strings, 16-bit strings, NameLists and typed sort keys.
// None allocates, keeps state or calls back into the procedure.
#pragma once
#include <cstdint>

int64_t zsafestrlen(const char* s);
int64_t zwcslen(const char16_t* s);
uint64_t zlentrim(const char* text, uint64_t length);

// NameList of a parsed statement: 0 and the name's text and length when found, else 1.
int32_t znameget(const void* list, int32_t index, const char** text, int32_t* length);

// mode 'L'/'l', 'R'/'r', 'C'/'c' moves the text; any other mode only measures.
void zjustify(char* field, int32_t length, char mode, int32_t* textLength, int32_t* start);

// Field length L >= 0: exactly L bytes, blank-filled; L < 0: NUL-terminated in -L bytes.
int32_t zcopyfield(const char* source, int32_t sourceLength, char* field, int32_t fieldLength);
// count pairs (const char* piece, int32_t length) follow; separator < 0 writes none.
int32_t zcatpieces(char* field, int32_t fieldLength, int32_t separator, int32_t count, ...);
int32_t zitoafield(int32_t value, char* field, int32_t width);

inline constexpr int32_t kFieldOverflow = static_cast<int32_t>(0x8000200Du);

int64_t zcmppad(const char* a, uint64_t la, const char* b, uint64_t lb);
int64_t zcmpnocase(const char* a, uint64_t la, const char* b, uint64_t lb, int64_t arg);
// type < 0: double with host missing values; 0: i32; > 0: that many unsigned bytes.
int32_t zkeycmp(const void* a, const void* b, int32_t type, int32_t offset);

int32_t zindexc(const char* buffer, int32_t length, int c);
int64_t zverify(const char* buffer, int64_t length, const char* set, int64_t setLength);
int32_t zallchar(int c, const char* buffer, int32_t length);
// patternLength < 0: NUL-terminated pattern.
int32_t zindexstr(const char* buffer, int32_t length, const char* pattern, int32_t patternLength);
