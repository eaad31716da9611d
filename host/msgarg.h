// Typed arguments of numbered messages and formatted host strings.
#pragma once
#include <cstdint>
#include <cstring>

enum HostMsgArgType : int32_t {
  kMsgArgInt = 1,     // i64 in i
  kMsgArgDouble = 2,  // double in d
  kMsgArgText = 3,    // s with length bytes (no terminator needed)
  kMsgArgCStr = 4,    // NUL-terminated s
};

struct HostMsgArg {
  int32_t type;
  int32_t length;
  union {
    int64_t i;
    double d;
    const char* s;
  };
};
static_assert(sizeof(HostMsgArg) == 16);

inline HostMsgArg msgInt(int64_t v) { HostMsgArg a{}; a.type = kMsgArgInt; a.i = v; return a; }
inline HostMsgArg msgDouble(double v) { HostMsgArg a{}; a.type = kMsgArgDouble; a.d = v; return a; }
inline HostMsgArg msgText(const char* s, int32_t n) { HostMsgArg a{}; a.type = kMsgArgText; a.length = n; a.s = s; return a; }
inline HostMsgArg msgCStr(const char* s) {
  HostMsgArg a{}; a.type = kMsgArgCStr; a.s = s; a.length = s ? static_cast<int32_t>(std::strlen(s)) : 0; return a;
}
