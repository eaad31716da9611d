#include "vorn/data/dataset.h"

#include <sys/stat.h>

#include <cctype>
#include <charconv>
#include <fstream>
#include <new>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "vorn/core/utf8.h"
#include "vorn/data/csv_reader.h"
#include "vorn/data/member_lock.h"
#include "vorn/data/missing.h"
#include "vorn/data/pair_record.h"

namespace vorn {

namespace {

std::string nameKey(std::string_view s) {
  std::string k(s);
  for (char& c : k) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return k;
}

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

// Any header text of 1 to 32 bytes names a variable; names that are not plain
// names are written as name literals ('my var'n) in statements.
bool validName(std::string_view s) {
  if (s.empty() || s.size() > 32) return false;
  for (char c : s)
    if (static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}

// The sidecar's labels, formats, types and lengths.
bool applySidecar(const nlohmann::json& meta, const std::string& metaPath, std::vector<VariableSpec>& specs,
                  std::vector<CsvColumn>& columns, std::vector<bool>& lengthGiven, std::string& label,
                  std::string& why) {
  if (meta.contains("label") && meta["label"].is_string()) label = meta["label"].get<std::string>();
  if (!meta.contains("variables") || !meta["variables"].is_object()) return true;
  std::unordered_map<std::string, size_t> column;
  column.reserve(specs.size() * 2);
  for (size_t c = 0; c < specs.size(); ++c) column.emplace(nameKey(specs[c].name), c);
  for (auto& [key, v] : meta["variables"].items()) {
    const auto it = column.find(nameKey(key));
    if (it == column.end() || !v.is_object()) {
      why = metaPath + ": " + key + " is not a variable of the data set";
      return false;
    }
    const size_t c = it->second;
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
      columns[c].type = t == "numeric" ? CsvType::Numeric : CsvType::Character;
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
  return true;
}

}  // namespace

bool parseNumberText(std::string_view text, double& value) { return parseCsvNumber(text, value); }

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
  v.storedLength = spec.type == kVarNumeric || spec.storedLength <= 0 ? v.length : spec.storedLength;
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
  chr_.assign(infos_.size(), TextColumn{std::string(), {0}});
  nobs_ = 0;
}

bool DataSet::load(std::string& why) {
  MemberLock lock;
  if (!lock.acquire(path_, false, why)) return false;
  setAside_.clear();
  try {
    return readFiles(true, why);
  } catch (const std::bad_alloc&) {
    why = path_ + ": there is not enough memory to read it";
  } catch (const std::system_error& e) {  // a thread of the reader could not run
    why = path_ + ": " + e.what();
  }
  notes_.clear();
  return false;
}

// The variables' names from the header, blanks around them dropped. An
// empty name becomes VAR<k> (k the column's number), or the next free
// VAR<k>_<j> when that is taken.
bool DataSet::nameColumns(const std::vector<std::string>& header, std::vector<VariableSpec>& specs,
                          std::vector<bool>& unnamed, std::string& why) {
  std::unordered_set<std::string> taken;
  taken.reserve(header.size() * 2);
  unnamed.assign(header.size(), false);
  for (size_t c = 0; c < header.size(); ++c) {
    std::string name = std::string(trimBlanks(header[c]));
    if (firstNonUtf8(name) != std::string::npos) {
      name = utf8FromLatin1Bytes(name);
      notLatin1Noted_ = true;
    }
    specs[c].name = std::move(name);
    if (specs[c].name.empty()) {
      unnamed[c] = true;
      continue;
    }
    if (!validName(specs[c].name)) {
      why = path_ + ": column " + std::to_string(c + 1) + " has no valid variable name (\"" + specs[c].name +
            "\": a name has 1 to 32 characters and no control characters)";
      return false;
    }
    if (!taken.insert(nameKey(specs[c].name)).second) {
      why = path_ + ": the variable name " + specs[c].name + " occurs twice";
      return false;
    }
  }
  for (size_t c = 0; c < header.size(); ++c) {
    if (!unnamed[c]) continue;
    const std::string base = "VAR" + std::to_string(c + 1);
    std::string name = base;
    for (int j = 1; !taken.insert(nameKey(name)).second; ++j) name = base + "_" + std::to_string(j);
    specs[c].name = name;
  }
  return true;
}

bool DataSet::readFiles(bool useSidecar, std::string& why) {
  notes_.clear();
  notLatin1Noted_ = false;
  CsvReader csv;
  if (!csv.open(path_, why)) return false;
  const std::vector<std::string>& header = csv.header();
  std::vector<VariableSpec> specs(header.size());
  std::vector<bool> unnamed;
  if (!nameColumns(header, specs, unnamed, why)) return false;

  // Types by content unless the sidecar gives them.
  std::vector<CsvColumn> columns(header.size());
  std::vector<bool> lengthGiven(header.size(), false);
  label_.clear();
  const std::string metaPath = sidecarPathOf(path_);
  std::ifstream metaIn;
  if (useSidecar) metaIn.open(metaPath);
  nlohmann::json meta;
  if (metaIn.is_open()) {
    meta = nlohmann::json::parse(metaIn, nullptr, false);
    if (meta.is_discarded() || !meta.is_object()) {
      why = metaPath + ": not a JSON object";
      return false;
    }
    std::vector<std::string> names;
    for (const VariableSpec& s : specs) names.push_back(s.name);
    struct stat st{};
    const uint64_t bytes = ::stat(path_.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    if (!pairFitsFile(meta, names, bytes, setAside_)) return readFiles(false, why);
    if (!applySidecar(meta, metaPath, specs, columns, lengthGiven, label_, why)) return false;
  }
  int64_t nrows = 0;
  if (!csv.read(columns, nrows, why)) {
    if (csv.failedColumn() >= 0) why += " (" + specs[static_cast<size_t>(csv.failedColumn())].name + " is numeric)";
    return false;
  }
  if (!meta.is_null() && !pairFitsRows(meta, nrows, setAside_)) return readFiles(false, why);
  const std::string ds = displayName();
  if (!specs.empty() && unnamed.back() && !lengthGiven.back() && nrows > 0 &&
      (columns.back().type == CsvType::Character ? columns.back().longest == 0 : !columns.back().filled)) {
    // A spreadsheet's trailing separator: a column without name or values.
    specs.pop_back();
    columns.pop_back();
    unnamed.pop_back();
    notes_.push_back(ReadNote{281, {ds}});
  }
  for (size_t c = 0; c < specs.size(); ++c)
    if (unnamed[c]) notes_.push_back(ReadNote{280, {static_cast<int64_t>(c + 1), ds, specs[c].name}});
  if (specs.size() == 1 && specs[0].name.find(';') != std::string::npos)
    notes_.push_back(ReadNote{288, {ds, specs[0].name}});
  if (csv.shortRows() > 0 && static_cast<size_t>(csv.fewestCells()) < specs.size())
    notes_.push_back(ReadNote{282, {ds, csv.firstShortLine(), static_cast<int64_t>(csv.firstShortCells()),
                                    static_cast<int64_t>(specs.size()), csv.shortRows()}});
  int64_t latin1Obs = 0;
  for (size_t c = 0; c < specs.size(); ++c) {
    CsvColumn& col = columns[c];
    specs[c].type = col.type == CsvType::Character ? kVarCharacter : kVarNumeric;
    if (col.type == CsvType::Character) {
      const int64_t obs = takeAsUtf8(col);
      if (obs > 0 && latin1Obs == 0) latin1Obs = obs;
      const int32_t longest = static_cast<int32_t>(std::min<size_t>(std::max<size_t>(col.longest, 1), 32767));
      if (!lengthGiven[c]) specs[c].length = longest;
      // A declared length bounds the texts; a record holds the longest.
      specs[c].storedLength = std::min(longest, specs[c].length);
      noteCut(specs[c], col, nrows);
    } else if (!col.firstTiny.empty()) {
      notes_.push_back(ReadNote{287, {specs[c].name, ds, "\"" + col.firstTiny + "\"", col.firstTinyLine}});
    }
    if (!col.firstText.empty()) noteMadeCharacter(specs[c], col);
  }
  if (latin1Obs > 0 || notLatin1Noted_)
    notes_.push_back(ReadNote{289, {ds, notLatin1Noted_ ? std::string("in the header")
                                                        : "in observation " + std::to_string(latin1Obs)}});
  define(specs);
  nobs_ = nrows;
  for (size_t c = 0; c < specs.size(); ++c) {
    if (specs[c].type == kVarNumeric) num_[c] = std::move(columns[c].numbers);
    else chr_[c] = std::move(columns[c].text);
  }
  return true;
}

// A character column's texts as UTF-8: bytes that are not UTF-8 are taken
// as Latin-1. The first observation (from 1) that held such bytes, 0 for none.
int64_t DataSet::takeAsUtf8(CsvColumn& col) {
  TextColumn& t = col.text;
  if (firstNonUtf8(t.bytes) == std::string::npos) return 0;
  TextColumn out;
  out.offsets.reserve(t.offsets.size());
  out.offsets.push_back(0);
  int64_t first = 0;
  col.longest = 0;
  for (size_t r = 0; r + 1 < t.offsets.size(); ++r) {
    const std::string_view cell = t.at(static_cast<int64_t>(r));
    if (first == 0 && firstNonUtf8(cell) != std::string::npos) first = static_cast<int64_t>(r) + 1;
    const size_t before = out.bytes.size();
    out.bytes += utf8FromLatin1Bytes(cell);
    col.longest = std::max(col.longest, out.bytes.size() - before);
    out.offsets.push_back(out.bytes.size());
  }
  t = std::move(out);
  return first;
}

// A note when the variable's length cuts some of its texts, naming the
// first one cut.
void DataSet::noteCut(const VariableSpec& spec, const CsvColumn& col, int64_t rows) {
  if (col.longest <= static_cast<size_t>(spec.length)) return;
  for (int64_t r = 0; r < rows; ++r) {
    const std::string_view t = col.text.at(r);
    if (t.size() <= static_cast<size_t>(spec.length)) continue;
    std::string start(t.substr(0, std::min<size_t>(t.size(), 20)));
    notes_.push_back(ReadNote{283, {spec.name, displayName(), static_cast<int64_t>(spec.length), r + 1,
                                    static_cast<int64_t>(t.size()), "\"" + start + "...\""}});
    return;
  }
}

// Why a column whose type the content decides is character: a text other
// programs write for a missing value, or (when other cells are numbers) the
// first cell that is not one.
void DataSet::noteMadeCharacter(const VariableSpec& spec, const CsvColumn& col) {
  const std::string cell = "\"" + col.firstText + "\"";
  const std::string ds = displayName();
  if (looksLikeForeignMissing(col.firstText)) {
    notes_.push_back(ReadNote{290, {spec.name, ds, col.firstTextLine, cell}});
    return;
  }
  double v = 0;
  bool numbers = false;
  for (size_t r = 0; !numbers && r + 1 < col.text.offsets.size(); ++r)
    numbers = parseCsvNumber(col.text.at(static_cast<int64_t>(r)), v);
  if (!numbers) return;  // a column of texts
  int32_t number = 284;
  if (classifyCsvNumber(col.firstText, v) == NumberText::Overflow) {
    number = 286;
  } else if (col.firstText.find(',') != std::string::npos) {
    std::string plain;
    for (char ch : col.firstText)
      if (ch != ',') plain.push_back(ch);
    if (parseCsvNumber(plain, v)) number = 285;
  }
  notes_.push_back(ReadNote{number, {spec.name, ds, col.firstTextLine, cell}});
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

std::string_view DataSet::charValue(int32_t number, int64_t obs) const {
  const HostVarInfo* v = info(number);
  if (!v || v->type != kVarCharacter || obs < 0 || obs >= nobs_) return std::string_view();
  const std::string_view t = chr_[number - 1].at(obs);
  return t.size() > static_cast<size_t>(v->storedLength) ? t.substr(0, static_cast<size_t>(v->storedLength)) : t;
}

}  // namespace vorn
