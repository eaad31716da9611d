// Leverage analysis through vorn: reading the MCD objects and messages of
// a step's transcript.
#pragma once
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_fixture.h"

// The stack-loss rows as airflow, [watertemp,] stackloss and `twice`,
// 2 airflow + 3: a regressor aliased by the first.
inline std::string stacklossWithTwice(bool waterTemp) {
  std::string csv = waterTemp ? "airflow,watertemp,stackloss,twice\n" : "airflow,stackloss,twice\n";
  std::stringstream in(readData("stackloss.csv"));
  std::string line;
  // Drops the source header; csv already starts with its own.
  std::getline(in, line);
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::stringstream cells(line);
    std::string a, w, c, s;
    std::getline(cells, a, ',');
    std::getline(cells, w, ',');
    // The third cell is read only to reach stackloss, the fourth.
    std::getline(cells, c, ',');
    std::getline(cells, s, ',');
    // An airflow of 80 gives a `twice` of 163. std::stoi drops any fraction, so the alias is exact
    // only for whole airflow values.
    csv += a + "," + (waterTemp ? w + "," : "") + s + "," + std::to_string(2 * std::stoi(a) + 3) + "\n";
  }
  return csv;
}

class McdRun : public VornRun {
 protected:
  // Runs one step on the stack-loss data (set as WORK.sl).
  void runStackloss(const std::string& statements) {
    writeFile("sl.csv", readData("stackloss.csv"));
    run("proc durafit data=sl; " + statements + " run;");
  }
  // The nth object of that name, counted from 0, or null if there are fewer. nth drops only on a
  // name match, so with BY groups nth = 1 finds the second group's table.
  const nlohmann::json* object(const std::string& name, size_t step = 0, int nth = 0) const {
    for (const auto& o : stepAt(step)["objects"])
      if (o["name"] == name && nth-- == 0) return &o;
    return nullptr;
  }
  // The factoid's entry values in order.
  std::vector<double> profile(size_t step = 0, int nth = 0) const {
    // Stays empty without a profile, so check the size before indexing.
    std::vector<double> v;
    const nlohmann::json* f = object("MCDProfile", step, nth);
    if (f)
      for (const auto& e : (*f)["entries"]) v.push_back(e["value"].get<double>());
    return v;
  }
  // Catalog 724 only, in transcript order with repeats kept: tests compare positions and count
  // occurrences.
  std::vector<int> numbers(size_t step = 0) const {
    std::vector<int> out;
    for (auto [c, n] : messages(step))
      if (c == 724) out.push_back(n);
    return out;
  }
  bool has(int number, size_t step = 0) const {
    for (int n : numbers(step))
      if (n == number) return true;
    return false;
  }
  // Arguments of the first match only.
  const nlohmann::json& args(int number, size_t step = 0) const {
    for (const auto& m : stepAt(step)["messages"])
      if (m["catalog"] == 724 && m["number"] == number) return m["args"];
    // Static, so the returned reference outlives the call.
    static const nlohmann::json none = nlohmann::json::array();
    return none;
  }
  // Takes the last cell because CLASS level columns may precede Center. The table must exist: the
  // pointer is dereferenced unchecked.
  double center(size_t row = 0, size_t step = 0) const {
    return (*object("MCDCenter", step))["rows"].at(row).back().get<double>();
  }
  double cov(size_t i, size_t k, size_t step = 0) const {
    return (*object("McdCov", step))["values"].at(i).at(k).get<double>();
  }
};
