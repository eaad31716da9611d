// The stack-loss data in a fresh WORK directory, and look-ups of the last
// step's tables and messages, for the diagnostics and output data set tests.
#pragma once
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_fixture.h"

namespace diagtest {

#include "data/diag_expected.inc"

// The stack-loss rows with extra columns: header names and, per record
// (0-based), the cells.
template <class Fn>
std::string withColumns(const std::string& csv, const std::string& names, Fn cells) {
  std::stringstream in(csv), out;
  std::string line;
  int record = -1;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    out << line << ',' << (record < 0 ? names : cells(record)) << '\n';
    ++record;
  }
  return out.str();
}

// The rows with an offset o = (record + 1) / 4 and ymo = y - o, y the last
// column.
inline std::string withOffset(const std::string& csv) {
  return withColumns(csv, "o,ymo", [&csv](int r) {
    std::stringstream in(csv);
    std::string line;
    for (int i = 0; i <= r + 1; ++i) std::getline(in, line);
    const double y = std::stod(line.substr(line.rfind(',') + 1));
    const double o = 0.25 * (r + 1);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g,%.17g", o, y - o);
    return std::string(buf);
  });
}

inline const std::string kModel = "model stackloss = airflow watertemp acidconc";

// A CSV file as the writer writes it: rows of cells, quotes removed.
inline std::vector<std::vector<std::string>> readCsv(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::vector<std::string>> rows(1);
  std::string cell;
  bool quoted = false, any = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') cell += text[++i];
      else if (c == '"') quoted = false;
      else cell += c;
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      rows.back().push_back(cell);
      cell.clear();
    } else if (c == '\n') {
      rows.back().push_back(cell);
      cell.clear();
      rows.emplace_back();
    } else {
      cell += c;
    }
    any = true;
  }
  if (!rows.back().empty() || !cell.empty()) rows.back().push_back(cell);
  if (rows.back().empty()) rows.pop_back();
  if (!any) rows.clear();
  return rows;
}

inline double number(const std::string& cell) { return cell == "." ? std::nan("") : std::strtod(cell.c_str(), nullptr); }

}  // namespace diagtest

class DiagRun : public VornRun {
 protected:
  void SetUp() override {
    VornRun::SetUp();
    csv_ = readData("stackloss.csv");
    writeFile("sl.csv", csv_);
  }
  const nlohmann::json& lastStep() const { return stepAt(doc_["steps"].size() - 1); }
  nlohmann::json object(const std::string& name) const {
    for (const auto& o : lastStep()["objects"])
      if (o["name"] == name) return o;
    return nlohmann::json();
  }
  std::vector<std::pair<int, int>> lastMessages() const { return messages(doc_["steps"].size() - 1); }
  bool issued(int catalog, int number) const {
    for (const auto& m : lastMessages())
      if (m == std::make_pair(catalog, number)) return true;
    return false;
  }
  int returnCode() const { return lastStep()["returnCode"].get<int>(); }
  // Column index of a table by name; -1 when absent.
  static int column(const nlohmann::json& table, const std::string& name) {
    for (size_t i = 0; i < table["columns"].size(); ++i)
      if (table["columns"][i]["name"] == name) return static_cast<int>(i);
    return -1;
  }
  // The Obs numbers of the rows whose Outlier cell is 1.
  static std::vector<int> outlierObs(const nlohmann::json& table) {
    std::vector<int> out;
    const int o = column(table, "Outlier");
    for (const auto& r : table["rows"])
      if (r[o].get<double>() == 1.0) out.push_back(r[0].get<int>());
    return out;
  }
  std::string csv_;
};
