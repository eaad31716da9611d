// A host data set: the variables of a CSV file with its optional sidecar
// `<name>.meta.json`, and its values column by column.
//
// Sidecar shape (every field optional):
//   {"label": "data set label",
//    "variables": {"x": {"label": "...", "format": "8.2", "length": 8,
//                        "type": "numeric" | "character"}},
//    "csv": {"header": [...], "rows": 21, "bytes": 412}}
// Variable names in the sidecar match the header case-insensitively. "csv"
// ties the sidecar to its CSV file (vorn/data/pair_record.h): a sidecar
// whose record the file does not match is set aside.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "host/datasets.h"
#include "vorn/data/csv_reader.h"
#include "vorn/data/data_view.h"

namespace vorn {

struct VariableSpec {
  std::string name;
  std::string label;
  std::string format;  // as written, "" for none
  uint8_t type = kVarNumeric;
  int32_t length = 8;
};

class DataSet {
 public:
  DataSet(std::string libref, std::string member, std::string path);

  // Reads the CSV file (and the sidecar when present and its own), holding
  // the data set's shared lock. False with why set when the file is missing
  // or malformed.
  bool load(std::string& why);
  // Why the last load set the sidecar aside ("" when it did not).
  const std::string& sidecarSetAside() const { return setAside_; }
  // Sets the variables directly (for data sets built in memory).
  void define(const std::vector<VariableSpec>& vars);

  const std::string& libref() const { return libref_; }
  const std::string& member() const { return member_; }
  // LIB.member, or the file path of a data set named by its path.
  std::string displayName() const { return libref_.empty() ? path_ : libref_ + "." + member_; }
  const std::string& path() const { return path_; }
  const std::string& label() const { return label_; }

  int32_t varCount() const { return static_cast<int32_t>(infos_.size()); }
  // Variable number (from 1) of a name, ignoring case; 0 when absent.
  int32_t find(std::string_view name) const;
  const HostVarInfo* info(int32_t number) const;
  std::string_view name(int32_t number) const;
  bool isNumeric(int32_t number) const { return info(number) && info(number)->type == kVarNumeric; }

  int64_t obsCount() const { return nobs_; }
  // Values of observation `obs` (0-based) of a numeric / character variable.
  double numValue(int32_t number, int64_t obs) const;
  // The values of a numeric variable (obsCount() of them), or null.
  const double* numColumn(int32_t number) const {
    return isNumeric(number) && nobs_ > 0 ? num_[number - 1].data() : nullptr;
  }
  std::string_view charValue(int32_t number, int64_t obs) const;

  // Columns that the last load read as character because of a cell such as
  // "NA" or "inf" that other programs write for a missing value.
  struct ReadNote {
    std::string column, cell;
    int64_t line;
  };
  const std::vector<ReadNote>& readNotes() const { return notes_; }

  // The module's handle: the data view the record services step.
  HostDataSet* handle() { return hostDataSetOf(&view_); }

 private:
  struct Owned {  // texts the information record points into
    std::string name, label, formatName;
  };
  void addVariable(const VariableSpec& spec);
  bool readFiles(bool useSidecar, std::string& why);

  std::string libref_, member_, path_, label_, setAside_;
  std::deque<Owned> owned_;
  std::vector<HostVarInfo> infos_;
  std::vector<std::vector<double>> num_;
  std::vector<TextColumn> chr_;
  std::vector<ReadNote> notes_;
  int64_t nobs_ = 0;
  HostDataView view_ = makeDataView();
};

// Splits a format text such as "8.2", "BEST12.", "$CHAR20." or "DATE9." into
// name, width and decimals; false when it is not a format.
bool parseFormatText(std::string_view text, std::string& name, int16_t& width, int16_t& decimals);
// Parses a CSV cell as a number (blanks around it allowed).
bool parseNumberText(std::string_view text, double& value);

}  // namespace vorn
