// Every statement option through the host parser: the statements of
// data/statement_cases.txt go through zstmtgrammar and hostParseStmts, and
// the nodes' flags and slots must be exactly those the case names.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "frame/grammar/zstmtgrammar.h"
#include "host/parse.h"
#include "support/host_fixture.h"
#include "vorn/data/dataset.h"
#include "vorn/data/library.h"
#include "vorn/parser/parser_host.h"

namespace {

// Runs the statements of a case file through the host parser and compares the resulting nodes with
// the expected ones. readCases turns the file into Case records, fixtureVariables gathers the
// variable names they need, and writeDataSets puts those into small CSV files. parse then runs one
// text in a step and leaves its result in state_, from which the test walks the node list.
// slotValue also reads state_ to name variables, so slots must be compared before the next parse.
struct ExpectedNode {
  std::string name;
  std::set<int> flags;
  std::map<int, std::string> slots;
};

// line is where the first stmt line stood, for failure messages. An empty error means the text
// must parse; grammarOnly cases are skipped by the node comparison.
struct Case {
  int line = 0;
  std::string text;
  std::vector<ExpectedNode> nodes;
  std::string error;
  bool grammarOnly = false;
};

std::string upper(std::string s) {
  // The cast to unsigned char matters because toupper is undefined for negative values other than
  // EOF.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t");
  const size_t b = s.find_last_not_of(" \t\r");
  // For a lone "\r", a is 0 and b is npos, so b - a + 1 wraps to 0 and the result is still empty.
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// Blanks separate the parts, so a value cannot contain one. "MODEL flags=1,4 3=[X1,X2]" gives name
// MODEL, flags 1 and 4, and slot 3 with the text "[X1,X2]". A key other than flags must be a
// number, or stoi throws.
ExpectedNode parseNode(const std::string& text) {
  std::istringstream in(text);
  ExpectedNode n;
  in >> n.name;
  std::string part;
  while (in >> part) {
    // Only the first '=' splits, so a value may hold further ones.
    const size_t eq = part.find('=');
    const std::string key = part.substr(0, eq), value = part.substr(eq + 1);
    if (key == "flags") {
      std::istringstream fl(value);
      std::string f;
      while (std::getline(fl, f, ',')) n.flags.insert(std::stoi(f));
    } else {
      n.slots[std::stoi(key)] = value;
    }
  }
  return n;
}

// A case is one or more stmt lines followed by its outcome, given as node or error lines. It
// closes at a blank or comment line, at the next stmt line, or at the end of the file.
std::vector<Case> readCases(const std::string& path) {
  std::ifstream in(path);
  std::vector<Case> cases;
  Case cur;
  bool open = false;
  // Closes a case only once it has an outcome. A blank or comment line between the stmt lines and
  // their nodes therefore does not split the case.
  auto finish = [&] {
    if (open && (!cur.nodes.empty() || !cur.error.empty())) {
      cases.push_back(cur);
      cur = Case{};
      open = false;
    }
  };
  std::string line;
  // n counts blank and comment lines too, so it matches the line number in the case file.
  for (int n = 1; std::getline(in, line); ++n) {
    line = trim(line);
    if (line.empty() || line[0] == '#') {
      finish();
      continue;
    }
    const size_t colon = line.find(':');
    // The first colon splits, so "node: OUTPUT 1=ds:FIX" keeps its second colon in rest. Without a
    // colon the whole line is the key, which lets "only" stand by itself.
    const std::string key = line.substr(0, colon), rest = trim(line.substr(colon + 1));
    if (key == "stmt") {
      // A stmt line after an outcome starts the next case; before one it extends the current text,
      // so a case can span several lines.
      if (open && (!cur.nodes.empty() || !cur.error.empty())) finish();
      if (!open) cur.line = n;
      open = true;
      cur.text += rest + "\n";
    } else if (key == "node") {
      cur.nodes.push_back(parseNode(rest));
    } else if (key == "error") {
      cur.error = rest;
    } else if (key == "only") {
      cur.grammarOnly = true;
    }
  }
  finish();
  return cases;
}

// The variables of every fixture data set: each name the cases list, and
// the ends of their ranges.
std::vector<std::string> fixtureVariables(const std::vector<Case>& cases) {
  // The set drops duplicates and fixes the column order.
  std::set<std::string> names = {"X1", "X2", "X3", "P", "Q", "R", "S", "T", "U", "V", "W"};
  for (const Case& c : cases)
    for (const ExpectedNode& n : c.nodes)
      for (const auto& [k, v] : n.slots)
        if (!v.empty() && v[0] == '[') {
          // Takes off the brackets, then keeps the items that begin with a letter: "[X1,2.5]" adds
          // X1 and passes over 2.5.
          std::istringstream items(v.substr(1, v.size() - 2));
          std::string item;
          while (std::getline(items, item, ','))
            if (!item.empty() && std::isalpha(static_cast<unsigned char>(item[0]))) names.insert(item);
        }
  return {names.begin(), names.end()};
}

class NodeDump : public HostTest {
 protected:
  void SetUp() override {
    // Next to this file; the build passes sources by absolute path.
    casesPath_ = (std::filesystem::path(__FILE__).parent_path() / "data" / "statement_cases.txt").string();
    // The process id keeps test processes running side by side out of each other's directory.
    work_ = std::filesystem::temp_directory_path() / ("durafit_nodes_" + std::to_string(::getpid()));
    // Clears what an earlier process with the same id may have left behind.
    std::filesystem::remove_all(work_);
    std::filesystem::create_directories(work_);
    vorn::HostOptions o;
    o.workDir = work_.string();
    start(o);
  }
  void TearDown() override {
    // The host fixture is torn down first, and only then are the files under its work directory
    // removed.
    HostTest::TearDown();
    std::filesystem::remove_all(work_);
  }

  // All six data sets get the same header and a single row of ones, so a case can use any of the
  // member names with any of the variables.
  void writeDataSets(const std::vector<std::string>& vars) {
    std::string header, row;
    for (const std::string& v : vars) {
      header += (header.empty() ? "" : ",") + v;
      row += (row.empty() ? "" : ",") + std::string("1");
    }
    for (const char* member : {"fix", "d", "abc", "ie", "xd", "mydata"})
      std::ofstream(work_ / (std::string(member) + ".csv")) << header << "\n" << row << "\n";
  }

  // Runs one text in a step of its own and returns the parser's status. Status starts at -1, so a
  // step that ends before the parser returns still reads as a failure.
  int32_t parse(const std::string& text) {
    vorn::setStepStatements(text);
    // Starts from an empty state, so no nodes or data set carry over from the previous text.
    state_ = ModelParseState{};
    int32_t status = -1;
    runStep([&] { status = hostParseStmts(zstmtgrammar(), &state_, 0, 0, nullptr, nullptr, result_, 1, nullptr); });
    return status;
  }

  std::vector<int> messages() { return stepMessages(); }

  // Maps the handle back to its data set and gives LIBREF.MEMBER in upper case, or "?" when the
  // library does not know the handle.
  std::string dataSetName(const void* handle) const {
    const vorn::DataSet* ds = vorn::dataLibrary().fromHandle(static_cast<const HostDataSet*>(handle));
    return ds ? upper(ds->libref() + "." + ds->member()) : std::string("?");
  }

  // The slot's value in the notation of the case table.
  std::string slotValue(const StmtSlot* s) const {
    // Used by the text, number list and variable list cases below; the other kinds do not look at
    // it.
    const auto count = s->v.list.count;
    std::string out;
    switch (stmtSlotContent(s)) {
      case kSlotNumber: {
        std::ostringstream o;
        // Seventeen significant digits identify a double, so reading the text back in sameNumber
        // gives the same value.
        o.precision(17);
        o << s->v.number;
        return o.str();
      }
      case kSlotDataSet:
        return "ds:" + dataSetName(s->v.handle);
      case kSlotText:
        // The count includes one trailing byte that is not part of the text: a count of 4 gives
        // three characters.
        return "\"" + std::string(static_cast<const char*>(s->items), count - 1) + "\"";
      case kSlotLabel: {
        const auto* p = static_cast<const uint8_t*>(s->items);
        int16_t len;
        // The label starts with a two-byte length; memcpy reads it without requiring alignment.
        std::memcpy(&len, p, 2);
        return "\"" + std::string(reinterpret_cast<const char*>(p + 2), len) + "\"";
      }
      case kSlotNames: {
        // Names are numbered across the chain; a block ends at its lastIndex.
        int index = 0;
        for (auto* b = static_cast<const NameListBlock*>(s->items); b; b = b->next) {
          const uint8_t* p = b->names;
          // index is not reset between blocks, while p restarts at each block's names. With
          // lastIndex 2 and then 4, the first block yields names 0 to 2 and the second yields 3
          // and 4.
          for (; index <= b->lastIndex; ++index) {
            out += (out.empty() ? "" : ",") + upper(std::string(reinterpret_cast<const char*>(p + 1), *p));
            p += 1 + *p;
          }
        }
        return "[" + out + "]";
      }
      case kSlotNumbers:
        for (int i = 0; i < count; ++i) {
          std::ostringstream o;
          o.precision(17);
          o << static_cast<const double*>(s->items)[i];
          out += (i ? "," : "") + o.str();
        }
        return "[" + out + "]";
      case kSlotVars: {
        // Variable slots hold numbers, which take on a name only through the data set of the
        // current parse. Without one, the number itself is printed.
        const vorn::DataSet* ds = vorn::dataLibrary().fromHandle(state_.dataSet);
        for (int i = 0; i < count; ++i) {
          const int32_t v = static_cast<const int32_t*>(s->items)[i];
          out += (i ? "," : "") + (ds ? upper(std::string(ds->name(v))) : std::to_string(v));
        }
        return "[" + out + "]";
      }
      default:
        return "?";
    }
  }

  // Both texts must be numbers to their last character, so a name never matches by a numeric
  // prefix. The tolerance is absolute up to magnitude 1 and relative above it.
  static bool sameNumber(const std::string& want, const std::string& got) {
    char* end = nullptr;
    const double w = std::strtod(want.c_str(), &end);
    if (*end != '\0') return false;
    const double g = std::strtod(got.c_str(), &end);
    if (*end != '\0') return false;
    // Decimal text to double: both sides are correctly rounded conversions.
    return std::fabs(w - g) <= 1e-15 * std::max(1.0, std::fabs(w));
  }

  // The order of the checks matters: the wildcard and effect lists come first because slotValue
  // gives only "?" for an effect list.
  static bool valueMatches(const std::string& want, const StmtSlot* s, const std::string& got) {
    if (want == "*") return true;
    if (stmtSlotContent(s) == kSlotEffects) return true;  // the model grammar fills effect lists
    if (want == "ds:*") return stmtSlotContent(s) == kSlotDataSet && s->v.handle != nullptr;
    if (want.rfind("ds:", 0) == 0) {
      const std::string name = want.substr(3);
      // A name without a libref is taken from WORK, so "ds:FIX" matches "ds:WORK.FIX". The
      // expected name must be in upper case, as dataSetName returns it.
      return got == "ds:" + (name.find('.') == std::string::npos ? "WORK." + name : name);
    }
    if (want[0] == '"') return want == got;
    if (want[0] == '[') {
      if (got.empty() || got[0] != '[') return false;
      std::istringstream w(want.substr(1, want.size() - 2)), g(got.substr(1, got.size() - 2));
      std::string a, b;
      while (true) {
        const bool ha = static_cast<bool>(std::getline(w, a, ','));
        const bool hb = static_cast<bool>(std::getline(g, b, ','));
        // One list ended before the other. Two empty lists end together at once and match.
        if (ha != hb) return false;
        if (!ha) return true;
        // Names must agree exactly; numbers may be written differently, such as 0.1 against
        // 0.10000000000000001.
        if (a != b && !sameNumber(a, b)) return false;
      }
    }
    return sameNumber(want, got);
  }

  std::string casesPath_;
  std::filesystem::path work_;
  ModelParseState state_{};
  uint8_t result_[64] = {};
};

TEST_F(NodeDump, EveryCaseOfTheOptionTable) {
  const std::vector<Case> cases = readCases(casesPath_);
  ASSERT_FALSE(cases.empty()) << casesPath_;
  writeDataSets(fixtureVariables(cases));
  // The default input data set of a step that names none.
  ASSERT_EQ(parse("DURAFIT DATA=fix;\n"), 0);

  for (const Case& c : cases) {
    // These cases are not parsed here, though their variables are already in the data sets.
    if (c.grammarOnly) continue;
    SCOPED_TRACE("case at line " + std::to_string(c.line) + ": " + c.text);
    const int32_t status = parse(c.text);
    if (!c.error.empty()) {
      EXPECT_NE(status, 0);
      const std::vector<int> msgs = messages();
      // Messages 102 and 103 both count as a range error; any error word other than "range" in the
      // case file expects message 100.
      const bool range = std::count(msgs.begin(), msgs.end(), 102) + std::count(msgs.begin(), msgs.end(), 103) > 0;
      const bool syntax = std::count(msgs.begin(), msgs.end(), 100) > 0;
      EXPECT_TRUE(c.error == "range" ? range : syntax) << "messages: " << ::testing::PrintToString(msgs);
      continue;
    }
    // A fatal check: a text that fails to parse ends the whole test, and later cases are not run.
    ASSERT_EQ(status, 0) << ::testing::PrintToString(messages());
    const StmtNode* n = state_.stmtList;
    for (const ExpectedNode& want : c.nodes) {
      ASSERT_NE(n, nullptr) << "missing node " << want.name;
      // The name is a field of eight characters padded with blanks, so it is copied by length and
      // then trimmed.
      std::string name(n->name, 8);
      name = trim(name);
      EXPECT_EQ(name, want.name);
      std::set<int> flags;
      // Tests every flag bit of the node, so a flag that is set but not expected fails as well.
      for (int k = 0; k < kStmtFlagBytes * 8; ++k)
        if (stmtFlag(n, k)) flags.insert(k);
      EXPECT_EQ(flags, want.flags) << want.name;
      std::set<int> filled, expected;
      for (const auto& [k, v] : want.slots) expected.insert(k);
      for (int k = 0; k <= n->maxSlot; ++k)
        if (const StmtSlot* s = stmtSlot(n, k)) {
          filled.insert(k);
          auto it = want.slots.find(k);
          // A filled slot the case does not name has no value to compare; the comparison of the
          // two sets below reports it.
          if (it == want.slots.end()) continue;
          const std::string got = slotValue(s);
          EXPECT_TRUE(valueMatches(it->second, s, got)) << want.name << " slot " << k << ": " << got;
        }
      EXPECT_EQ(filled, expected) << want.name;
      n = n->next;
    }
    EXPECT_EQ(n, nullptr) << "more nodes than expected";
  }
}

// The node sizes of the statements the procedure reads.
TEST_F(NodeDump, SlotCountsPerStatement) {
  // The variables the statements below refer to; the effect name e is defined by the EFFECT
  // statement itself.
  writeDataSets({"A", "X", "Y"});
  ASSERT_EQ(parse("DURAFIT DATA=fix; MODEL y = x; TEST x; OUTPUT; PERFORMANCE$; EFFECT e = COLLECTION(a);\n"), 0);
  const std::vector<std::pair<std::string, int>> want = {
      {"DURAFIT", 51}, {"MODEL", 20}, {"TEST", 2}, {"OUTPUT", 24}, {"PERFORMA", 3}, {"EFFECT", 25}};
  const StmtNode* n = state_.stmtList;
  for (const auto& [name, slots] : want) {
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(trim(std::string(n->name, 8)), name);
    // maxSlot is the highest index, so 51 means slots 0 to 51. PERFORMA is PERFORMANCE cut to the
    // eight characters of the name field.
    EXPECT_EQ(n->maxSlot, slots) << name;
    n = n->next;
  }
}

}  // namespace
