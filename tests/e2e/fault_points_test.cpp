// The fault points a step survives: every allocation of the step fails in
// turn (--fail-alloc k for each k), and wherever the step goes on after the
// failure, the ERROR lines name what is missing, a data set with a variable
// left missing is put in place but listed as unfilled (written false), and
// every other data set and table is whole. Every run whose log has an ERROR
// line exits 1, and none ends on a signal.
//
// The numbers of the fault points are found by the sweep (they shift
// whenever a step allocates differently); the table gives what each kind of
// fault point must show.
#include <sys/wait.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "e2e_fixture.h"

namespace {

using Message = std::pair<int, int>;

// One kind of fault point: the error messages the step then issues, in
// order, with their arguments, and the variables left missing in WORK.o.
struct Kind {
  std::vector<Message> errors;
  std::vector<nlohmann::json> args;  // per error message
  std::vector<std::string> unfilled;
};

struct Case {
  const char* name;
  std::string program;
  std::vector<Kind> kinds;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const std::string kModel = "model stackloss = airflow watertemp acidconc";
const std::string kOutput = "output out=o p=p r=r w=w sr=sr md=md rd=rd outlier=ol leverage=lv stdp=sp";

const Message kNoMemory{0, 2};
const Message kUnfilled{724, 491};
const Message kTablesNotMade{724, 520};
const Message kIdColumnsLeftOut{724, 521};

// The outlier classification fails: its tables are not made, and the
// OUTLIER= variable of WORK.o is left missing.
Kind classification(const std::string& tables) {
  return {{kNoMemory, kTablesNotMade, kUnfilled},
          {nullptr, nlohmann::json::array({tables}), nlohmann::json::array({"WORK.o", "ol"})},
          {"ol"}};
}
// The ID values of one table cannot be read: it is made without them.
Kind idColumns(const std::string& table) {
  return {{kNoMemory, kIdColumnsLeftOut}, {nullptr, nlohmann::json::array({table})}, {}};
}

std::vector<Case> cases() {
  const std::string m = "proc durafit data=d seed=1 outest=e";
  return {
      {"M_OUTPUT_OUTEST", m + "; " + kModel + " / leverage; " + kOutput + "; run;", {classification("DiagSummary")}},
      {"S", m + " method=s; " + kModel + " / leverage; " + kOutput + "; run;", {classification("DiagSummary")}},
      {"S_NOREFINE", m + " method=s(norefine); " + kModel + "; " + kOutput + "; run;",
       {classification("DiagSummary")}},
      {"MM_LTS_start", m + " method=mm; " + kModel + " / leverage; " + kOutput + "; run;",
       {classification("DiagSummary")}},
      {"MM_S_start", m + " method=mm(initest=s); " + kModel + " / leverage; " + kOutput + "; run;",
       {classification("DiagSummary")}},
      {"MCD_ID_FWLS_plots",
       "proc durafit data=d seed=1 fwls plots=rdplot; id airflow; " + kModel +
           " / leverage(mcdinfo) diagnostics(all); output out=o p=p rd=rd outlier=ol; run;",
       {classification("DiagSummary, Diagnostics, ParameterEstimatesF"), idColumns("Diagnostics"),
        idColumns("PlotData")}},
      {"SPLINE_EFFECT",
       m + "; effect sp = spline(airflow / details); model stackloss = sp watertemp; "
           "output out=o p=p r=r outlier=ol stdp=sp; run;",
       {classification("DiagSummary")}},
      {"TEST", m + "; " + kModel + "; test watertemp acidconc / rho rn2; output out=o p=p r=r; run;",
       {{{kNoMemory, kTablesNotMade}, {nullptr, nlohmann::json::array({"DiagSummary"})}, {}}}},
      {"BY", "proc durafit data=d outest=e; by g; " + kModel + "; output out=o p=p outlier=ol; run;",
       {classification("DiagSummary")}},
  };
}

// Stack loss, and for the BY case the same rows in two groups.
std::string data(bool groups) {
  std::stringstream in(readData("stackloss.csv"));
  std::string line, out;
  for (int i = 0; std::getline(in, line); ++i) out += line + (groups ? (i == 0 ? ",g" : i <= 11 ? ",1" : ",2") : "") + "\n";
  return out;
}

// The messages and the arguments the kind gives (null: any).
bool matches(const Kind& want, const Kind& seen) {
  if (want.errors != seen.errors || want.args.size() != seen.args.size()) return false;
  for (size_t m = 0; m < want.args.size(); ++m)
    if (!want.args[m].is_null() && want.args[m] != seen.args[m]) return false;
  return true;
}

using Rows = std::vector<std::vector<std::string>>;

Rows csvRows(const std::string& text) {
  Rows rows;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> cells;
    std::stringstream cs(line);
    for (std::string cell; std::getline(cs, cell, ',');) cells.push_back(cell);
    rows.push_back(cells);
  }
  return rows;
}

bool missingCell(const std::string& c) { return c.empty() || c[0] == '.'; }

// The variables that have a missing value in `got` where `want` has one.
std::vector<std::string> unfilledColumns(const Rows& got, const Rows& want) {
  std::set<size_t> columns;
  for (size_t r = 1; r < got.size() && r < want.size(); ++r)
    for (size_t c = 0; c < got[r].size() && c < want[r].size(); ++c)
      if (missingCell(got[r][c]) && !missingCell(want[r][c])) columns.insert(c);
  std::vector<std::string> names;
  for (size_t c : columns) names.push_back(want[0][c]);
  return names;
}

struct Baseline {
  std::map<std::string, Rows> files;              // data set name -> rows
  std::map<std::string, nlohmann::json> objects;  // object name -> its columns
};

class FaultPoints : public VornRun, public ::testing::WithParamInterface<Case> {
 protected:
  Rows dataSetRows(const nlohmann::json& entry) {
    return csvRows(slurpFile(work_ / std::filesystem::path(entry["path"].get<std::string>()).filename()));
  }
  void removeOutputs() {
    for (const char* f : {"o.csv", "o.meta.json", "e.csv", "e.meta.json"}) std::filesystem::remove(work_ / f);
  }
  Baseline baseline() {
    removeOutputs();
    Baseline b;
    EXPECT_EQ(run(GetParam().program), 0) << log_;
    for (const auto& ds : stepAt(0)["datasets"]) b.files[ds["name"]] = dataSetRows(ds);
    for (const auto& o : stepAt(0)["objects"])
      if (o.contains("columns")) b.objects[o["name"]] = o["columns"];
    return b;
  }
  // The error messages of the step, and their arguments.
  void errors(std::vector<Message>* ids, std::vector<nlohmann::json>* args) const {
    for (const auto& m : stepAt(0)["messages"])
      if (m["severity"] == "error") {
        ids->emplace_back(m["catalog"].get<int>(), m["number"].get<int>());
        args->push_back(m["args"]);
      }
  }
  // A step that went on after the failure: its data sets and tables are
  // whole, or named as missing; returns the kind seen.
  Kind survived(int k, const Baseline& b) {
    Kind seen;
    errors(&seen.errors, &seen.args);
    for (const auto& ds : stepAt(0)["datasets"]) {
      const std::string name = ds["name"];
      SCOPED_TRACE(name);
      const Rows rows = dataSetRows(ds);
      EXPECT_EQ(rows.size(), b.files.at(name).size());
      const std::vector<std::string> missing = unfilledColumns(rows, b.files.at(name));
      const nlohmann::json listed = ds.value("unfilled", nlohmann::json::array());
      EXPECT_EQ(listed, nlohmann::json(missing)) << "allocation " << k;
      EXPECT_EQ(ds["written"].get<bool>(), missing.empty()) << "allocation " << k;
      const std::string meta = slurpFile(work_ / std::filesystem::path(ds["path"].get<std::string>())
                                                     .filename()
                                                     .replace_extension(".meta.json"));
      EXPECT_EQ(nlohmann::json::parse(meta).value("unfilled", nlohmann::json::array()), listed);
      if (name == "WORK.o") seen.unfilled = missing;
    }
    // A table of the normal run is made with all its columns, or named.
    std::string named;
    for (const auto& a : seen.args)
      for (const auto& v : a)
        if (v.is_string()) named += v.get<std::string>() + ";";
    std::set<std::string> made;
    for (const auto& o : stepAt(0)["objects"]) {
      if (!o.contains("columns")) continue;
      made.insert(o["name"]);
      const auto want = b.objects.find(o["name"]);
      if (want != b.objects.end() && want->second != o["columns"])
        EXPECT_NE(named.find(o["name"].get<std::string>()), std::string::npos)
            << "allocation " << k << ": " << o["name"] << " lost columns silently";
    }
    for (const auto& [name, columns] : b.objects)
      if (!made.count(name))
        EXPECT_NE(named.find(name), std::string::npos) << "allocation " << k << ": " << name << " left out silently";
    return seen;
  }
};

TEST_P(FaultPoints, EverySurvivedFailureNamesWhatIsMissing) {
  const Case& c = GetParam();
  writeFile("d.csv", data(std::string(c.name) == "BY"));
  const Baseline b = baseline();
  std::map<size_t, std::vector<int>> found;  // kind -> the allocations that show it
  int clean = 0, k = 1;
  // Past the step's last allocation every run is clean; a few clean runs
  // also come earlier, where a failed request has a fallback.
  for (; clean < 30 && k < 3000; ++k) {
    removeOutputs();
    const int exit = run(c.program, "--fail-alloc " + std::to_string(k));
    ASSERT_FALSE(WIFSIGNALED(status_)) << "allocation " << k;
    const bool error = log_.find("ERROR") != std::string::npos;
    ASSERT_EQ(exit, error ? 1 : 0) << "allocation " << k << "\n" << log_;
    clean = error ? 0 : clean + 1;
    if (!error || stepAt(0)["abortCode"] != 0) continue;
    const Kind seen = survived(k, b);
    size_t i = 0;
    while (i < c.kinds.size() && !matches(c.kinds[i], seen)) ++i;
    ASSERT_LT(i, c.kinds.size()) << "allocation " << k << ": an unexpected fault point\n" << log_;
    EXPECT_EQ(seen.unfilled, c.kinds[i].unfilled) << "allocation " << k;
    found[i].push_back(k);
  }
  EXPECT_LT(k, 3000) << "no run got through";
  for (size_t i = 0; i < c.kinds.size(); ++i)
    EXPECT_FALSE(found[i].empty()) << "fault point " << i << " (" << ::testing::PrintToString(c.kinds[i].errors)
                                   << ") not met";
}

INSTANTIATE_TEST_SUITE_P(Steps, FaultPoints, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
