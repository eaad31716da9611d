#include "vorn/data/dataset.h"

#include <csv.h>

#include <cctype>
#include <charconv>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "vorn/data/missing.h"

namespace vorn {

namespace {

bool equalNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Rows of a CSV file as cells; a null cell (unquoted and empty) is kept as
// an empty string, which every type reads as missing.
struct CsvRows {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> current;
  static void onField(void* s, size_t n, void* self) {
    auto* r = static_cast<CsvRows*>(self);
    r->current.emplace_back(s ? std::string(static_cast<const char*>(s), n) : std::string());
  }
  static void onRow(int, void* self) {
    auto* r = static_cast<CsvRows*>(self);
    r->rows.push_back(std::move(r->current));
    r->current.clear();
  }
};

bool readCsv(const std::string& path, CsvRows& out, std::string& why) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    why = "cannot open " + path;
    return false;
  }
  std::stringstream buf;
  buf << in.rdbuf();
  const std::string text = buf.str();
  csv_parser p;
  if (csv_init(&p, CSV_STRICT | CSV_STRICT_FINI | CSV_EMPTY_IS_NULL) != 0) {
    why = "cannot start the CSV reader";
    return false;
  }
  bool ok = csv_parse(&p, text.data(), text.size(), &CsvRows::onField, &CsvRows::onRow, &out) == text.size();
  ok = ok && csv_fini(&p, &CsvRows::onField, &CsvRows::onRow, &out) == 0;
  if (!ok) why = path + ": " + csv_strerror(csv_error(&p));
  csv_free(&p);
  return ok;
}

// Any header text of 1 to 32 bytes names a variable; names that are not plain
// names are written as name literals ('my var'n) in statements.
bool validName(std::string_view s) {
  if (s.empty() || s.size() > 32) return false;
  for (char c : s)
    if (static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}

}  // namespace

bool parseNumberText(std::string_view text, double& value) {
  text = trimBlanks(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return false;
  const char* b = text.data();
  const char* e = b + text.size();
  auto r = std::from_chars(b, e, value, std::chars_format::general);
  if (r.ec != std::errc() || r.ptr != e) return false;
  return !isMissing(value) && value == value;  // "nan"/"inf" texts are not numbers here
}

bool parseFormatText(std::string_view text, std::string& name, int16_t& width, int16_t& decimals) {
  size_t i = 0;
  if (i < text.size() && text[i] == '$') ++i;
  while (i < text.size() && (std::isalpha(static_cast<unsigned char>(text[i])) || text[i] == '_')) ++i;
  const size_t nameEnd = i;
  // A trailing digit run belongs to the width, so names end at the first digit
  // after letters.
  int w = 0, d = 0;
  bool haveW = false;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    w = w * 10 + (text[i] - '0');
    if (w > 32767) return false;
    haveW = true;
    ++i;
  }
  if (i >= text.size() || text[i] != '.') return false;
  ++i;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    d = d * 10 + (text[i] - '0');
    if (d > 32767) return false;
    ++i;
  }
  if (i != text.size()) return false;
  if (nameEnd == 0 && !haveW) return false;
  name.clear();
  for (size_t k = 0; k < nameEnd; ++k) name += static_cast<char>(std::toupper(static_cast<unsigned char>(text[k])));
  width = static_cast<int16_t>(w);
  decimals = static_cast<int16_t>(d);
  return true;
}

DataSet::DataSet(std::string libref, std::string member, std::string path)
    : libref_(std::move(libref)), member_(std::move(member)), path_(std::move(path)) {}

void DataSet::addVariable(const VariableSpec& spec) {
  owned_.push_back(Owned{spec.name, spec.label, std::string()});
  Owned& o = owned_.back();
  HostVarInfo v{};
  v.type = spec.type;
  v.length = spec.type == kVarNumeric ? 8 : (spec.length > 0 ? spec.length : 1);
  v.storedLength = v.length;
  v.name = o.name.c_str();
  v.nameLength = static_cast<int16_t>(o.name.size());
  v.label = o.label.c_str();
  v.labelLength = static_cast<int16_t>(o.label.size() > 256 ? 256 : o.label.size());
  v.number = static_cast<int32_t>(infos_.size()) + 1;
  int16_t w = 0, d = 0;
  if (!spec.format.empty() && parseFormatText(spec.format, o.formatName, w, d)) {
    v.formatWord = 1;
    v.formatWord2 = 1;
    v.formatWidth = w;
    v.formatDecimals = d;
  }
  v.formatName = o.formatName.c_str();
  v.formatNameLength = static_cast<int16_t>(o.formatName.size());
  infos_.push_back(v);
}

void DataSet::define(const std::vector<VariableSpec>& vars) {
  infos_.clear();
  owned_.clear();
  infos_.reserve(vars.size());
  for (const VariableSpec& s : vars) addVariable(s);
  num_.assign(infos_.size(), {});
  chr_.assign(infos_.size(), {});
  nobs_ = 0;
}

bool DataSet::load(std::string& why) {
  CsvRows csv;
  if (!readCsv(path_, csv, why)) return false;
  if (csv.rows.empty() || csv.rows[0].empty()) {
    why = path_ + ": no header row";
    return false;
  }
  const std::vector<std::string>& header = csv.rows[0];
  std::vector<VariableSpec> specs(header.size());
  for (size_t c = 0; c < header.size(); ++c) {
    specs[c].name = std::string(trimBlanks(header[c]));
    if (!validName(specs[c].name)) {
      why = path_ + ": column " + std::to_string(c + 1) + " has no valid variable name (\"" + specs[c].name + "\")";
      return false;
    }
    for (size_t k = 0; k < c; ++k)
      if (equalNoCase(specs[k].name, specs[c].name)) {
        why = path_ + ": the variable name " + specs[c].name + " occurs twice";
        return false;
      }
  }
  const size_t nrows = csv.rows.size() - 1;
  for (size_t r = 1; r <= nrows; ++r)
    if (csv.rows[r].size() > header.size()) {
      why = path_ + ": line " + std::to_string(r + 1) + " has more cells than the header";
      return false;
    }
  auto cell = [&](size_t r, size_t c) -> std::string_view {
    const std::vector<std::string>& row = csv.rows[r + 1];
    return c < row.size() ? std::string_view(row[c]) : std::string_view();
  };

  // Types by content: numeric when every present value parses as a number.
  std::vector<bool> typeGiven(header.size(), false);
  std::vector<bool> lengthGiven(header.size(), false);
  label_.clear();
  const std::string metaPath = path_.substr(0, path_.size() - 4) + ".meta.json";
  std::ifstream metaIn(metaPath);
  if (metaIn) {
    nlohmann::json meta = nlohmann::json::parse(metaIn, nullptr, false);
    if (meta.is_discarded() || !meta.is_object()) {
      why = metaPath + ": not a JSON object";
      return false;
    }
    if (meta.contains("label") && meta["label"].is_string()) label_ = meta["label"].get<std::string>();
    if (meta.contains("variables") && meta["variables"].is_object()) {
      for (auto& [key, v] : meta["variables"].items()) {
        size_t c = 0;
        while (c < specs.size() && !equalNoCase(specs[c].name, key)) ++c;
        if (c == specs.size() || !v.is_object()) {
          why = metaPath + ": " + key + " is not a variable of the data set";
          return false;
        }
        if (v.contains("label") && v["label"].is_string()) specs[c].label = v["label"].get<std::string>();
        if (v.contains("format") && v["format"].is_string()) {
          specs[c].format = v["format"].get<std::string>();
          std::string n;
          int16_t w, d;
          if (!parseFormatText(specs[c].format, n, w, d)) {
            why = metaPath + ": " + key + ": \"" + specs[c].format + "\" is not a format";
            return false;
          }
        }
        if (v.contains("type") && v["type"].is_string()) {
          const std::string t = v["type"].get<std::string>();
          if (t != "numeric" && t != "character") {
            why = metaPath + ": " + key + ": type must be \"numeric\" or \"character\"";
            return false;
          }
          specs[c].type = t == "numeric" ? kVarNumeric : kVarCharacter;
          typeGiven[c] = true;
        }
        if (v.contains("length") && v["length"].is_number_integer()) {
          const int64_t len = v["length"].get<int64_t>();
          if (len < 1 || len > 32767) {
            why = metaPath + ": " + key + ": length must lie in 1..32767";
            return false;
          }
          specs[c].length = static_cast<int32_t>(len);
          lengthGiven[c] = true;
        }
      }
    }
  }
  for (size_t c = 0; c < specs.size(); ++c) {
    if (!typeGiven[c]) {
      bool numeric = true;
      for (size_t r = 0; r < nrows && numeric; ++r) {
        char code;
        double v;
        std::string_view t = trimBlanks(cell(r, c));
        if (!parseMissingText(t, &code) && !parseNumberText(t, v)) numeric = false;
      }
      specs[c].type = numeric ? kVarNumeric : kVarCharacter;
    }
    if (specs[c].type == kVarCharacter && !lengthGiven[c]) {
      size_t longest = 1;
      for (size_t r = 0; r < nrows; ++r) longest = std::max(longest, cell(r, c).size());
      specs[c].length = static_cast<int32_t>(std::min<size_t>(longest, 32767));
    }
  }
  define(specs);
  nobs_ = static_cast<int64_t>(nrows);
  for (size_t c = 0; c < specs.size(); ++c) {
    if (specs[c].type == kVarNumeric) {
      num_[c].resize(nrows);
      for (size_t r = 0; r < nrows; ++r) {
        std::string_view t = trimBlanks(cell(r, c));
        char code;
        double v;
        if (parseMissingText(t, &code)) {
          num_[c][r] = missingValue(code);
        } else if (parseNumberText(t, v)) {
          num_[c][r] = v;
        } else {
          why = path_ + ": line " + std::to_string(r + 2) + ": \"" + std::string(t) + "\" is not a number (" +
                specs[c].name + " is numeric)";
          return false;
        }
      }
    } else {
      chr_[c].resize(nrows);
      for (size_t r = 0; r < nrows; ++r) {
        std::string_view t = cell(r, c);
        if (t.size() > static_cast<size_t>(specs[c].length)) t = t.substr(0, specs[c].length);
        chr_[c][r] = std::string(t);
      }
    }
  }
  return true;
}

int32_t DataSet::find(std::string_view name) const {
  for (const HostVarInfo& v : infos_)
    if (equalNoCase(std::string_view(v.name, v.nameLength), name)) return v.number;
  return 0;
}

const HostVarInfo* DataSet::info(int32_t number) const {
  if (number < 1 || number > varCount()) return nullptr;
  return &infos_[number - 1];
}

std::string_view DataSet::name(int32_t number) const {
  const HostVarInfo* v = info(number);
  return v ? std::string_view(v->name, v->nameLength) : std::string_view();
}

double DataSet::numValue(int32_t number, int64_t obs) const {
  if (!isNumeric(number) || obs < 0 || obs >= nobs_) return missingValue('.');
  return num_[number - 1][obs];
}

const std::string& DataSet::charValue(int32_t number, int64_t obs) const {
  static const std::string empty;
  const HostVarInfo* v = info(number);
  if (!v || v->type != kVarCharacter || obs < 0 || obs >= nobs_) return empty;
  return chr_[number - 1][obs];
}

}  // namespace vorn
