/*
 * Reads the attribute records of a message by key and turns their values into C++ or JSON values.
 * The typed getters go through find and typed, and return nothing when a record is absent or
 * unusable. Problems do not throw: fail keeps the first one in the reader, and reject logs it and
 * returns its status. A caller can thus read several records in a row and look at the status
 * afterwards.
 */
#include "vorn/output/records.h"

#include <bit>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "vorn/core/host.h"
#include "vorn/core/host_string.h"
#include "vorn/output/status.h"

namespace vorn::out {

namespace {

// Keys whose meaning belongs to the output system and that the transcript
// keeps as they were sent.
constexpr uint16_t kUnnamedKeys[] = {akKey085, akKey094, akKey10B, akKey10E, akKey116, akKey118,
                                     akKey11E, akKey120, akKey136, akKey16E, akKey173, akKey189,
                                     akKey1B3, akKey9FE, akKeyA50};

bool isUnnamed(uint16_t key) {
  for (uint16_t k : kUnnamedKeys)
    if (k == key) return true;
  return false;
}

const char* typeName(uint16_t type) {
  switch (type) {
    case vtChar: return "vtChar";
    case vtInt: return "vtInt";
    case vtLong: return "vtLong";
    case vtDouble: return "vtDouble";
    case vtFixedChars: return "vtFixedChars";
    case vtVarRef: return "vtVarRef";
    case vtDoubleArray: return "vtDoubleArray";
    case vtObject: return "vtObject";
    case vtBool: return "vtBool";
    case vtBinding: return "vtBinding";
    case vtCountedText: return "vtCountedText";
    case vtObjectList: return "vtObjectList";
    case vtString: return "vtString";
    case vtPointer: return "vtPointer";
    default: return "an unknown type";
  }
}

}  // namespace

std::string stringText(const HostString* s) { return s ? s->text : std::string(); }

// A missing value is a NaN with its top 16 bits set and the complement of its character in the
// next byte: 0xBE there inverts to 0x41, 'A', giving ".A". Any other number gives an empty text.
std::string missingText(double v) {
  const uint64_t bits = std::bit_cast<uint64_t>(v);
  if ((bits >> 48) != 0xFFFFu) return "";
  const char code = static_cast<char>(~(bits >> 40) & 0xFFu);
  if (code == '.' || code == '-') return std::string(1, code);
  if ((code >= 'A' && code <= 'Z') || code == '_') return std::string(".") + code;
  return "";
}

nlohmann::json doubleJson(double v) {
  if (std::isfinite(v)) return v;
  // Must come before the NaN test, because missing values are NaNs too and would lose their code.
  std::string m = missingText(v);
  if (!m.empty()) return m;
  if (std::isnan(v)) return "NaN";
  return v > 0 ? "Inf" : "-Inf";
}

// A positive count without an array is recorded as a failure and the reader stays empty, so later
// lookups find nothing instead of reading through null.
RecordReader::RecordReader(const char* message, int32_t count, MsgAttr* records)
    : message_(message), records_(records && count > 0 ? std::span<MsgAttr>(records, count) : std::span<MsgAttr>()) {
  if (count > 0 && !records) fail(kOmBadValue, fmt::format("{} records given but no record array", count));
}

MsgAttr* RecordReader::find(uint16_t key, int nth) const {
  // nth counts from 0 and drops only on a matching key, since the key is compared first: nth 1
  // gives the second record of that key.
  for (MsgAttr& r : records_)
    if (r.key == key && nth-- == 0) return &r;
  return nullptr;
}

// Null means absent or of the wrong type. An absent record is a failure only when required; a
// wrong type is one even for an optional record.
MsgAttr* RecordReader::typed(uint16_t key, uint16_t type, bool required, int nth) {
  MsgAttr* r = find(key, nth);
  if (!r) {
    if (required) fail(kOmMissingRecord, fmt::format("the record of key 0x{:03X} is missing", key));
    return nullptr;
  }
  if (r->type != type) {
    fail(kOmWrongType, fmt::format("the record of key 0x{:03X} has {} where {} is expected", key, typeName(r->type),
                                   typeName(type)));
    return nullptr;
  }
  return r;
}

std::optional<std::string> RecordReader::text(uint16_t key, bool required) {
  MsgAttr* r = find(key);
  // Text comes in two forms: counted characters at data, or a string object at v.p. Counted text
  // is tried first because typed would reject it; a count of 0 needs no characters.
  if (r && r->type == vtCountedText) {
    if (r->v.s.count > 0 && !r->data) {
      fail(kOmBadValue, fmt::format("the counted text of key 0x{:03X} has no characters", key));
      return std::nullopt;
    }
    return std::string(static_cast<const char*>(r->data), r->v.s.count);
  }
  r = typed(key, vtString, required);
  if (!r) return std::nullopt;
  if (!r->v.p) {
    fail(kOmBadValue, fmt::format("the string of key 0x{:03X} is null", key));
    return std::nullopt;
  }
  return stringText(static_cast<const HostString*>(r->v.p));
}

std::optional<int32_t> RecordReader::integer(uint16_t key, bool required) {
  MsgAttr* r = find(key);
  // A vtLong record is accepted in place of vtInt, and both are read from the same 32-bit member.
  if (r && r->type == vtLong) return r->v.i;
  r = typed(key, vtInt, required);
  if (!r) return std::nullopt;
  return r->v.i;
}

std::optional<double> RecordReader::real(uint16_t key, bool required) {
  MsgAttr* r = typed(key, vtDouble, required);
  if (!r) return std::nullopt;
  return r->v.d;
}

std::optional<bool> RecordReader::boolean(uint16_t key, bool required) {
  MsgAttr* r = typed(key, vtBool, required);
  if (!r) return std::nullopt;
  return r->v.s.flag != 0;
}

std::optional<char> RecordReader::character(uint16_t key, bool required) {
  MsgAttr* r = typed(key, vtChar, required);
  if (!r) return std::nullopt;
  return static_cast<char>(r->v.c);
}

namespace {
// The value of a scalar or text record, or nullopt for another type or a null text.
std::optional<nlohmann::json> scalarJson(const MsgAttr& r) {
  // Reports nothing itself, so each caller decides: value records a failure, while unnamedAttrs
  // skips the record.
  switch (r.type) {
    case vtInt:
    case vtLong: return nlohmann::json(r.v.i);
    case vtDouble: return doubleJson(r.v.d);
    // Wrapped in a string because the JSON library would store a bare char as a number.
    case vtChar: return nlohmann::json(std::string(1, static_cast<char>(r.v.c)));
    case vtBool: return nlohmann::json(r.v.s.flag != 0);
    case vtString:
      if (!r.v.p) return std::nullopt;
      return nlohmann::json(stringText(static_cast<const HostString*>(r.v.p)));
    case vtCountedText:
      if (r.v.s.count > 0 && !r.data) return std::nullopt;
      return nlohmann::json(std::string(static_cast<const char*>(r.data), r.v.s.count));
    default: return std::nullopt;
  }
}
}  // namespace

std::optional<nlohmann::json> RecordReader::value(const MsgAttr& r) {
  std::optional<nlohmann::json> v = scalarJson(r);
  if (!v) fail(kOmWrongType, fmt::format("the value of key 0x{:03X} has {} or is null", r.key, typeName(r.type)));
  return v;
}

// Each name must be directly followed by its value record. A bad pair records a failure and the
// loop goes on, so the result can be partial; a repeated name keeps its last value.
nlohmann::json RecordReader::dynamics() {
  nlohmann::json d = nlohmann::json::object();
  for (size_t i = 0; i < records_.size(); ++i) {
    if (records_[i].key != akDynName) continue;
    // The end is tested first, so that a name in the last record does not read past the array.
    if (i + 1 == records_.size() || records_[i + 1].key != akValue) {
      fail(kOmMissingRecord, "a dynamic name is not followed by its value");
      continue;
    }
    MsgAttr& name = records_[i];
    if (name.type != vtString || !name.v.p) {
      fail(kOmWrongType, "a dynamic name is not a string object");
      continue;
    }
    if (std::optional<nlohmann::json> v = value(records_[i + 1]))
      d[stringText(static_cast<const HostString*>(name.v.p))] = *v;
  }
  return d;
}

// A value right after a dynamic name belongs to that name. Given the keys name, value, value, the
// third record is returned.
MsgAttr* RecordReader::plainValue() const {
  for (size_t i = 0; i < records_.size(); ++i)
    if (records_[i].key == akValue && (i == 0 || records_[i - 1].key != akDynName)) return &records_[i];
  return nullptr;
}

nlohmann::json RecordReader::unnamedAttrs() const {
  nlohmann::json a = nlohmann::json::object();
  for (const MsgAttr& r : records_) {
    if (!isUnnamed(r.key)) continue;
    // The key is padded to three hex digits, so 0x85 becomes "0x085". Values that cannot be read
    // are left out without a failure.
    if (std::optional<nlohmann::json> v = scalarJson(r)) a[fmt::format("0x{:03X}", r.key)] = *v;
  }
  return a;
}

void RecordReader::fail(int32_t status, const std::string& why) {
  // Keeps the first failure, so that later ones it may have caused do not hide it.
  if (status_ != 0) return;
  status_ = status;
  why_ = why;
}

// Meant for use after a failure: without one the reason is empty and the returned status is 0.
int32_t RecordReader::reject() const {
  currentHost().logLine('E', fmt::format("Output system: {} rejected: {}.", message_, why_));
  return status_;
}

}  // namespace vorn::out
