// HostStrings: string objects for output-object attributes.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "host/ctx.h"
#include "host/entries.h"
#include "host/msgarg.h"

// The host's; the module never frees one. It lives for the rest of the step,
// or, made while a BY group is current, until the next group starts.
struct HostString;

using HostStrLiteralFn = HostString*(const char* text, int32_t length);
using HostStrMsgFn = HostString*(int32_t catalog, int32_t number);
using HostStrMsgArgsFn = HostString*(int32_t catalog, int32_t number, int32_t argc, const HostMsgArg* args);
using HostStrFormatFn = HostString*(const char* format, int32_t formatLength, int32_t argc, const HostMsgArg* args);
using HostStrContextFn = void*(int32_t arg);

// length -1: NUL-terminated.
inline HostString* hostStrLiteral(const char* text, int32_t length) {
  return zhostcall<HostStrLiteralFn>(HostStrings, hostentry::kStrLiteral, text, length);
}
inline HostString* hostStrMsg(int32_t catalog, int32_t number) {
  return zhostcall<HostStrMsgFn>(HostStrings, hostentry::kStrMsg, catalog, number);
}
inline HostString* hostStrMsgArgs(int32_t catalog, int32_t number, std::initializer_list<HostMsgArg> args = {}) {
  return zhostcall<HostStrMsgArgsFn>(HostStrings, hostentry::kStrMsgArgs, catalog, number,
                                     static_cast<int32_t>(args.size()), args.begin());
}
// printf-like: %d %i %g %s, %*s and %*v take a length then a text.
inline HostString* hostStrFormat(const char* format, int32_t formatLength, std::initializer_list<HostMsgArg> args = {}) {
  return zhostcall<HostStrFormatFn>(HostStrings, hostentry::kStrFormat, format, formatLength,
                                    static_cast<int32_t>(args.size()), args.begin());
}
inline void* hostStrContext(int32_t arg) {
  return zhostcall<HostStrContextFn>(HostStrings, hostentry::kStrContext, arg);
}
