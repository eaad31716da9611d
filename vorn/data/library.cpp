/*
 * Resolves data set names and file paths to DataSet objects and owns those objects in step_ until
 * the step ends. The open calls find the CSV file, load it, report what the load noted and only
 * then add the entry; the declare calls add an entry without loading anything. A call that can
 * fail returns null or false and puts the reason in why. Assigned directories, the last created
 * name and the counter for generated names outlast the step.
 */
#include "vorn/data/library.h"
#include "vorn/data/define.h"
#include "vorn/data/access_services.h"

#include <cctype>
#include <filesystem>
#include <map>
#include <variant>
#include <vector>

#include "vorn/core/host.h"
#include "vorn/data/data_view.h"
#include "vorn/data/pair_record.h"

namespace vorn {

namespace {

constexpr int32_t kMsgSidecarSetAside = 127;  // catalogue 0

// Librefs are stored and looked up in this form, so they match in either case. The cast to
// unsigned char is needed because toupper is undefined for a negative char.
std::string upper(std::string_view s) {
  std::string u(s);
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

// Accepts 1 to 32 letters, digits or underscores, not starting with a digit. A name that passes
// holds no dot or slash, so joining it to a directory stays inside that directory.
bool plainName(std::string_view s) {
  if (s.empty() || s.size() > 32) return false;
  if (!(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

}  // namespace

// An empty directory would read as "not assigned" in directory(), so WORK falls back to the
// current folder.
DataLibrary::DataLibrary(std::string workDir) { libs_["WORK"] = workDir.empty() ? "." : workDir; }

bool DataLibrary::checkFileName(std::string_view name, std::string& why) {
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    // Bytes from 0x80 up pass, so UTF-8 names are accepted.
    if (u >= 0x20 && u != 0x7F) continue;
    why = std::string("its name holds ") +
          (u == 0 ? "a NUL byte" : u == '\n' || u == '\r' ? "a line end" : "a control character");
    return false;
  }
  return true;
}

std::string DataLibrary::shownText(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string s;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    // A backslash already in the text is kept as it is, so the result is for display and cannot be
    // turned back. Byte 0x1B has halves 1 and 11 and comes out as \x1B.
    if (u >= 0x20 && u != 0x7F) s += c;
    else if (u == 0) s += "\\0";
    else if (u == '\n') s += "\\n";
    else if (u == '\r') s += "\\r";
    else if (u == '\t') s += "\\t";
    else s += std::string("\\x") + kHex[u >> 4] + kHex[u & 15];
  }
  return s;
}

bool DataLibrary::assign(const std::string& libref, const std::string& dir, std::string& why) {
  if (!plainName(libref) || libref.size() > 8) {
    why = "\"" + shownText(libref) + "\" is not a library name (a name of at most 8 characters)";
    return false;
  }
  // This runs before the directory test because a NUL would cut the path that the system call
  // sees.
  if (!checkFileName(dir, why)) {
    // The right side is built in full before the assignment, so the reason from checkFileName can
    // be read from why and wrapped here.
    why = "the directory \"" + shownText(dir) + "\" of library " + upper(libref) + " cannot be used: " + why;
    return false;
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) {
    why = "the directory \"" + dir + "\" of library " + upper(libref) + " does not exist";
    return false;
  }
  // Assigning a libref again replaces its directory; entries already in step_ are not touched.
  libs_[upper(libref)] = dir;
  return true;
}

std::string DataLibrary::directory(const std::string& libref) const {
  auto it = libs_.find(upper(libref));
  return it == libs_.end() ? std::string() : it->second;
}

// "sales.May" gives SALES and May, and "May" gives WORK and May. The split is at the first dot, so
// "a.b.c" leaves "b.c" as the member, which plainName refuses. On failure libref and member keep
// their old values.
bool DataLibrary::splitName(std::string_view text, std::string& libref, std::string& member, std::string& why) {
  const size_t dot = text.find('.');
  std::string_view lib = dot == std::string_view::npos ? std::string_view("WORK") : text.substr(0, dot);
  std::string_view mem = dot == std::string_view::npos ? text : text.substr(dot + 1);
  if (!plainName(lib) || !plainName(mem)) {
    why = "\"" + std::string(text) + "\" is not a data set name";
    return false;
  }
  libref = upper(lib);
  member = std::string(mem);
  return true;
}

// The member's file: its name as written, else in lower case, else any file
// whose name matches ignoring case.
std::string DataLibrary::pathOf(const std::string& dir, const std::string& member) const {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (const std::string& m : {member, [&] {
         std::string l = member;
         for (char& c : l) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
         return l;
       }()}) {
    fs::path p = fs::path(dir) / (m + ".csv");
    if (fs::is_regular_file(p, ec)) return p.string();
  }
  const std::string want = upper(member) + ".CSV";
  // The error_code overloads end the scan instead of throwing when the directory cannot be read.
  // If several files differ only in case, the first one the directory yields wins.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (upper(it->path().filename().string()) == want && it->is_regular_file(ec)) return it->path().string();
  // With no file found, this is the path a new data set gets; openInput tests it again and reports
  // it as not existing.
  return (fs::path(dir) / (member + ".csv")).string();
}

namespace {
// What reading the data set found worth saying, and why the sidecar was set
// aside.
void reportReadNotes(const DataSet& ds) {
  if (!haveHost()) return;
  if (!ds.sidecarSetAside().empty()) {
    const std::string sidecar = sidecarPathOf(ds.path());
    const HostMsgArg args[] = {msgCStr(sidecar.c_str()), msgCStr(ds.path().c_str()),
                               msgCStr(ds.sidecarSetAside().c_str())};
    currentHost().issue(0, kMsgSidecarSetAside, args);
  }
  for (const DataSet::ReadNote& n : ds.readNotes()) {
    std::vector<HostMsgArg> args;
    for (const auto& a : n.args)
      args.push_back(std::holds_alternative<int64_t>(a) ? msgInt(std::get<int64_t>(a))
                                                        : msgCStr(std::get<std::string>(a).c_str()));
    currentHost().issue(0, n.number, args);
  }
}
}  // namespace

// An entry of the step with the same name is reused if it has variables, so opening a name twice
// gives the same pointer. An entry without variables, such as an output not yet defined, is passed
// over and the file is read.
DataSet* DataLibrary::openInput(const std::string& libref, const std::string& member, std::string& why) {
  for (auto& d : step_)
    if (d->libref() == upper(libref) && upper(d->member()) == upper(member) && d->varCount() > 0) return d.get();
  const std::string dir = directory(libref);
  if (dir.empty()) {
    why = "the library " + upper(libref) + " is not assigned";
    return nullptr;
  }
  const std::string path = pathOf(dir, member);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    why = "the data set " + upper(libref) + "." + member + " does not exist (no file " + path + ")";
    return nullptr;
  }
  auto ds = std::make_unique<DataSet>(upper(libref), member, path);
  // A failed load destroys ds here, so step_ never holds a half-read input.
  if (!ds->load(why)) return nullptr;
  reportReadNotes(*ds);
  // step_ holds pointers to the data sets, so the address returned stays good when the vector
  // grows.
  step_.push_back(std::move(ds));
  return step_.back().get();
}

// Each call adds a new entry, even when the name is already open as input, so reading and writing
// one name use separate objects. Because pathOf looks for an existing file first, declaring MAY
// where may.csv exists takes the path of may.csv.
DataSet* DataLibrary::declareOutput(const std::string& libref, const std::string& member, std::string& why) {
  const std::string dir = directory(libref);
  if (dir.empty()) {
    why = "the library " + upper(libref) + " is not assigned";
    return nullptr;
  }
  step_.push_back(std::make_unique<DataSet>(upper(libref), member, pathOf(dir, member)));
  return step_.back().get();
}

namespace {
// "d/x" becomes "d/x.csv" and "d/x.csv" stays. The ending is compared by exact case.
std::string csvPath(const std::string& path) {
  return path.size() >= 4 && path.compare(path.size() - 4, 4, ".csv") == 0 ? path : path + ".csv";
}
std::string memberOf(const std::string& path) {
  std::string m = std::filesystem::path(path).stem().string();
  return m.empty() ? path : m;
}
}  // namespace

DataSet* DataLibrary::openFile(const std::string& path, std::string& why) {
  if (!checkFileName(path, why)) return nullptr;
  const std::string p = csvPath(path);
  // The match is on the path text, so "x" and "x.csv" share an entry but "./x.csv" gets its own.
  for (auto& d : step_)
    if (d->path() == p && d->varCount() > 0) return d.get();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(p, ec)) {
    why = "the data set file " + p + " does not exist";
    return nullptr;
  }
  auto ds = std::make_unique<DataSet>("", memberOf(p), p);
  if (!ds->load(why)) return nullptr;
  reportReadNotes(*ds);
  step_.push_back(std::move(ds));
  return step_.back().get();
}

DataSet* DataLibrary::declareFile(const std::string& path, std::string& why) {
  if (!checkFileName(path, why)) return nullptr;
  const std::string p = csvPath(path);
  step_.push_back(std::make_unique<DataSet>("", memberOf(p), p));
  return step_.back().get();
}

DataSet* DataLibrary::adopt(std::unique_ptr<DataSet> ds) {
  step_.push_back(std::move(ds));
  return step_.back().get();
}

// Only compares addresses and never reads through the handle, so a pointer that is not the step's
// gives null.
DataSet* DataLibrary::fromHandle(const HostDataSet* handle) const {
  for (const auto& d : step_)
    if (d->handle() == handle) return d.get();
  return nullptr;
}

void DataLibrary::noteCreated(const std::string& libref, const std::string& member) {
  lastLib_ = upper(libref);
  lastMember_ = member;
}

bool DataLibrary::lastCreated(std::string& libref, std::string& member) const {
  if (lastMember_.empty()) return false;
  libref = lastLib_;
  member = lastMember_;
  return true;
}

std::string DataLibrary::nextGeneratedMember() {
  const std::string dir = directory("WORK");
  std::error_code ec;
  for (;;) {
    // The counter moves on before the test, so a number is not tried twice. With DATA1.csv
    // present, the first call returns DATA2. pathOf ignores case, so data1.csv takes the number as
    // well.
    std::string m = "DATA" + std::to_string(++generated_);
    if (!std::filesystem::exists(pathOf(dir, m), ec)) return m;
  }
}

// Destroys the step's data sets, so every pointer the open, declare and adopt calls returned is
// dead after this.
void DataLibrary::endStep() { step_.clear(); }

// One library per host; a new host starts with a fresh one.
namespace {
std::map<const Host*, std::unique_ptr<DataLibrary>>& libraries() {
  static std::map<const Host*, std::unique_ptr<DataLibrary>> m;
  return m;
}
}  // namespace

DataLibrary& dataLibrary() {
  Host& h = currentHost();
  auto& lib = libraries()[&h];
  if (!lib) lib = std::make_unique<DataLibrary>(h.options().workDir);
  return *lib;
}

void registerDataServices(Host& h) {
  // One host at a time: a new host starts with a fresh library, and no
  // reader of the old one's data sets.
  libraries().clear();
  clearReaders();
  libraries()[&h] = std::make_unique<DataLibrary>(h.options().workDir);
  // The hook looks the library up when it runs, through the current host, and holds no pointer to
  // it.
  h.addStepEndHook([] { dataLibrary().endStep(); });
  registerDataSetServices(h);
  registerDataAccessServices(h);
  registerDefineServices(h);
}

}  // namespace vorn
