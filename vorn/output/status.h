// Statuses with which the output objects reject a message. All negative, none
// of them the form that zrccheck tolerates.
#pragma once
#include <cstdint>

namespace vorn::out {

inline constexpr int32_t kOmMissingRecord = static_cast<int32_t>(0x80008002u);  // a required record is absent
inline constexpr int32_t kOmWrongType = static_cast<int32_t>(0x80008003u);      // a record has the wrong type code
inline constexpr int32_t kOmUnknownClass = static_cast<int32_t>(0x80008004u);   // omCreate of a class we do not make
inline constexpr int32_t kOmWrongState = static_cast<int32_t>(0x80008005u);     // the message comes out of order
inline constexpr int32_t kOmUnknownObject = static_cast<int32_t>(0x80008006u);  // a record names no object of ours
inline constexpr int32_t kOmBadValue = static_cast<int32_t>(0x80008007u);       // a value out of range (null, bad count)

}  // namespace vorn::out
