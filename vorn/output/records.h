// Reading a message's records by key. Callers send records in different
// orders, so nothing here looks at positions, except the value of a dynamic,
// which is by definition the record after its akDynName.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "host/msg.h"

struct HostString;

namespace vorn::out {

inline constexpr bool kRequired = true;
inline constexpr bool kOptional = false;

// The text of a host string object ("" for null).
std::string stringText(const HostString* s);
// A double as the JSON transcript holds it: a number, or for a non-finite
// value a string (".", ".A"-".Z", "._" and "-" for host missing values,
// "NaN", "Inf", "-Inf" otherwise).
nlohmann::json doubleJson(double v);
// The text of a host missing value ("." ...), or "" when v is not one.
std::string missingText(double v);

class RecordReader {
 public:
  RecordReader(const char* message, int32_t count, MsgAttr* records);

  std::span<MsgAttr> all() const { return records_; }
  // The nth record (0-based) with this key, or null.
  MsgAttr* find(uint16_t key, int nth = 0) const;

  // Typed reads; a required record that is missing, or a record of another
  // type, records a failure and gives nullopt / null.
  std::optional<std::string> text(uint16_t key, bool required);  // vtString or vtCountedText
  std::optional<int32_t> integer(uint16_t key, bool required);   // vtInt or vtLong
  std::optional<double> real(uint16_t key, bool required);       // vtDouble
  std::optional<bool> boolean(uint16_t key, bool required);      // vtBool
  std::optional<char> character(uint16_t key, bool required);    // vtChar
  // The record itself, checked for its type (vtObject, vtPointer, ...).
  MsgAttr* typed(uint16_t key, uint16_t type, bool required, int nth = 0);

  // akDynName/akValue pairs as an object of name -> value.
  nlohmann::json dynamics();
  // The value of a record that may hold several types (akValue).
  std::optional<nlohmann::json> value(const MsgAttr& r);
  // The first akValue that is not the value of a dynamic.
  MsgAttr* plainValue() const;
  // Records of the keys without a name, as "0x094": value.
  nlohmann::json unnamedAttrs() const;

  void fail(int32_t status, const std::string& why);
  bool ok() const { return status_ == 0; }
  // Logs the first failure and returns its status.
  int32_t reject() const;

 private:
  const char* message_;
  std::span<MsgAttr> records_;
  int32_t status_ = 0;
  std::string why_;
};

}  // namespace vorn::out
