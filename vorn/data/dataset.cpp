/*
 * Turns a CSV file, and a sidecar that belongs to it, into typed columns that callers read by
 * variable number and observation. A load holds the shared lock while it checks the header,
 * applies the sidecar's settings, reads the cells and only then replaces the variables and values.
 * If the sidecar turns out to describe another file, the read starts again without it. Variable
 * numbers start at 1 and observations at 0, and lookups outside those ranges give null, missing or
 * empty results instead of failing.
 */
#include "vorn/data/dataset.h"

#include <sys/stat.h>

#include <cctype>
#include <charconv>
#include <fstream>

#include <nlohmann/json.hpp>

#include "vorn/data/csv_reader.h"
#include "vorn/data/member_lock.h"
#include "vorn/data/missing.h"
#include "vorn/data/pair_record.h"

namespace vorn {

namespace {

// The casts matter because toupper is undefined for negative char values, which bytes above 0x7F
// become where char is signed.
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
  // Compared as unsigned, so the bytes of UTF-8 letters pass; as signed chars they would be
  // negative and count as control characters.
  for (char c : s)
    if (static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}

}  // namespace

bool parseNumberText(std::string_view text, double& value) { return parseCsvNumber(text, value); }

// "$CHAR20." gives the name "$CHAR", width 20 and decimals 0; "8.2" gives an empty name, width 8
// and decimals 2. The dot is required, so "BEST12" is refused.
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
    // Checked after each digit, so the int cannot overflow on a long digit run and the result fits
    // int16_t.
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
  // Without a name there must be a width: "8." passes, "." alone does not.
  if (nameEnd == 0 && !haveW) return false;
  // The outputs are written only after every check has passed, so a refused text leaves the
  // caller's values as they were.
  name.clear();
  for (size_t k = 0; k < nameEnd; ++k) name += static_cast<char>(std::toupper(static_cast<unsigned char>(text[k])));
  width = static_cast<int16_t>(w);
  decimals = static_cast<int16_t>(d);
  return true;
}

DataSet::DataSet(std::string libref, std::string member, std::string path)
    : libref_(std::move(libref)), member_(std::move(member)), path_(std::move(path)) {}

void DataSet::addVariable(const VariableSpec& spec) {
  // The information record keeps raw pointers into these strings. A deque does not move its
  // elements on push_back, so records added earlier stay valid; a vector could leave them
  // dangling.
  owned_.push_back(Owned{spec.name, spec.label, std::string()});
  Owned& o = owned_.back();
  HostVarInfo v{};
  v.type = spec.type;
  // Numeric variables take 8 bytes whatever the spec asks for; a character length below 1 becomes
  // 1.
  v.length = spec.type == kVarNumeric ? 8 : (spec.length > 0 ? spec.length : 1);
  v.storedLength = v.length;
  v.name = o.name.c_str();
  v.nameLength = static_cast<int16_t>(o.name.size());
  v.label = o.label.c_str();
  v.labelLength = static_cast<int16_t>(o.label.size() > 256 ? 256 : o.label.size());
  // The number is the position plus one, which info() and the value getters undo when they index.
  v.number = static_cast<int32_t>(infos_.size()) + 1;
  int16_t w = 0, d = 0;
  // A format that does not parse is dropped quietly: the format words stay 0 and the name stays
  // empty.
  if (!spec.format.empty() && parseFormatText(spec.format, o.formatName, w, d)) {
    v.formatWord = 1;
    v.formatWord2 = 1;
    v.formatWidth = w;
    v.formatDecimals = d;
  }
  // Taken after the parse, because filling formatName may move its buffer.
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
  // With no observations the getters never index the columns, which are still empty here.
  nobs_ = 0;
}

bool DataSet::load(std::string& why) {
  MemberLock lock;
  if (!lock.acquire(path_, false, why)) return false;
  // Cleared here and not in readFiles, which calls itself after a mismatch and would otherwise
  // wipe the reason just recorded.
  setAside_.clear();
  return readFiles(true, why);
}

bool DataSet::readFiles(bool useSidecar, std::string& why) {
  notes_.clear();
  CsvReader csv;
  if (!csv.open(path_, why)) return false;
  const std::vector<std::string>& header = csv.header();
  std::vector<VariableSpec> specs(header.size());
  for (size_t c = 0; c < header.size(); ++c) {
    specs[c].name = std::string(trimBlanks(header[c]));
    if (!validName(specs[c].name)) {
      why = path_ + ": column " + std::to_string(c + 1) + " has no valid variable name (\"" + specs[c].name +
            "\": a name has 1 to 32 characters and no control characters)";
      return false;
    }
    // Names differing only in case count as duplicates, since find() ignores case and could reach
    // just the first.
    for (size_t k = 0; k < c; ++k)
      if (equalNoCase(specs[k].name, specs[c].name)) {
        why = path_ + ": the variable name " + specs[c].name + " occurs twice";
        return false;
      }
  }

  // Types by content unless the sidecar gives them.
  std::vector<CsvColumn> columns(header.size());
  // Needed because a spec already starts with length 8, which cannot be told apart from an 8 given
  // by the sidecar.
  std::vector<bool> lengthGiven(header.size(), false);
  label_.clear();
  const std::string metaPath = sidecarPathOf(path_);
  std::ifstream metaIn;
  // On the second pass the stream stays closed and meta stays null, so neither mismatch check can
  // run again and the recursion is one level deep.
  if (useSidecar) metaIn.open(metaPath);
  nlohmann::json meta;
  if (metaIn.is_open()) {
    // The false argument turns exceptions off; bad JSON comes back as a discarded value.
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
          // Only validates here; the text itself is kept and addVariable parses it again.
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
          // Tested as a 64-bit value, before the cast could cut it down.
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
  int64_t nrows = 0;
  // The sidecar's types must be in columns by now. A failure up to this point leaves the previous
  // variables and values in place, though the label and notes have already been reset.
  if (!csv.read(columns, nrows, why)) {
    if (csv.failedColumn() >= 0) why += " (" + specs[static_cast<size_t>(csv.failedColumn())].name + " is numeric)";
    return false;
  }
  // The row count is known only after reading. Sidecar settings already applied sit in locals and
  // label_, so the restart drops them all.
  if (!meta.is_null() && !pairFitsRows(meta, nrows, setAside_)) return readFiles(false, why);
  for (size_t c = 0; c < specs.size(); ++c) {
    CsvColumn& col = columns[c];
    specs[c].type = col.type == CsvType::Character ? kVarCharacter : kVarNumeric;
    // The longest cell sets the length, held to 1..32767: a column of empty cells gets 1, one
    // whose longest cell has 12 bytes gets 12.
    if (col.type == CsvType::Character && !lengthGiven[c])
      specs[c].length = static_cast<int32_t>(std::min<size_t>(std::max<size_t>(col.longest, 1), 32767));
    if (!col.firstText.empty() && looksLikeForeignMissing(col.firstText))
      notes_.push_back(ReadNote{specs[c].name, col.firstText, col.firstTextLine});
  }
  // Must come before the moves below, as it replaces all columns with empty ones and sets the
  // observation count to 0.
  define(specs);
  nobs_ = nrows;
  for (size_t c = 0; c < specs.size(); ++c) {
    if (specs[c].type == kVarNumeric) num_[c] = std::move(columns[c].numbers);
    else chr_[c] = std::move(columns[c].text);
  }
  return true;
}

// The result can go straight to info(), which answers null for the 0 of an absent name.
int32_t DataSet::find(std::string_view name) const {
  for (const HostVarInfo& v : infos_)
    if (equalNoCase(std::string_view(v.name, v.nameLength), name)) return v.number;
  return 0;
}

// The pointer is good until the variables are next defined or loaded.
const HostVarInfo* DataSet::info(int32_t number) const {
  if (number < 1 || number > varCount()) return nullptr;
  return &infos_[number - 1];
}

std::string_view DataSet::name(int32_t number) const {
  const HostVarInfo* v = info(number);
  return v ? std::string_view(v->name, v->nameLength) : std::string_view();
}

double DataSet::numValue(int32_t number, int64_t obs) const {
  // isNumeric also rejects numbers out of range, so the index below is valid.
  if (!isNumeric(number) || obs < 0 || obs >= nobs_) return missingValue('.');
  return num_[number - 1][obs];
}

std::string_view DataSet::charValue(int32_t number, int64_t obs) const {
  const HostVarInfo* v = info(number);
  if (!v || v->type != kVarCharacter || obs < 0 || obs >= nobs_) return std::string_view();
  const std::string_view t = chr_[number - 1].at(obs);
  // Cells longer than the variable are cut by bytes: with length 5, "Boston" reads as "Bosto".
  return t.size() > static_cast<size_t>(v->storedLength) ? t.substr(0, static_cast<size_t>(v->storedLength)) : t;
}

}  // namespace vorn
