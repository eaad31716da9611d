// The output data set writer: hostRecEncode, the view's write entry,
// hostDsClose, the completion of a failed write, and the step-end commit.
#include "vorn/data/ds_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include <nlohmann/json.hpp>

#include "host/ds_define.h"
#include "host/entries.h"
#include "host/msgarg.h"
#include "vorn/core/host.h"
#include "vorn/core/signal_cleanup.h"
#include "vorn/core/temp_file.h"
#include "vorn/data/data_view.h"
#include "vorn/data/library.h"
#include "vorn/data/member_lock.h"
#include "vorn/data/missing.h"
#include "vorn/data/pair_record.h"
#include "vorn/core/service_entry.h"

namespace vorn {
namespace {

constexpr int32_t kMsgWriteFailed = 122;   // catalogue 0
constexpr int32_t kMsgForeignValue = 123;
constexpr int32_t kMsgNotReplaced = 124;
constexpr int32_t kMsgCannotWrite = 125;
constexpr int32_t kMsgStaleRemoved = 126;
constexpr int32_t kMsgFailedGroups = 128;
constexpr int32_t kMsgEmptyAfterFailedFit = 129;
constexpr int32_t kWriteRefused = 3;       // status of a write the test hook refuses

struct OutputFile {
  std::string name;       // LIB.member for messages
  std::string libref, member;
  std::string csvPath, metaPath;
  std::string type;
  std::vector<VariableSpec> vars;
  OutputRowObject* row = nullptr;
  TempFile csv;
  std::vector<std::string> snapshot;  // the cells hostRecEncode took
  size_t datasetEntry = 0;
  int64_t rows = 0;
  int64_t defined = 0;    // sequence number of its definition
  int64_t lastWrite = 0;  // sequence number of the last write of the step
  bool openFailed = false;
  bool writeFailed = false;  // a row was refused
  std::vector<bool> unfilled;  // per variable: an error left it missing
  bool ioFailed = false;     // the file itself could not be written: it is never put in place
  bool foreignReported = false;
};

struct StepOutputs {
  std::map<const DataSet*, std::unique_ptr<OutputFile>> files;
  std::map<const DataSet*, std::string> types;
  int64_t sequence = 0;   // orders the definitions and writes of the step
  int64_t rowWrites = 0;  // writes of the step, for the test hooks
};

StepOutputs& outputs() {
  static StepOutputs s;
  return s;
}

OutputFile* fileOf(const DataSet* ds) {
  auto it = outputs().files.find(ds);
  return it == outputs().files.end() ? nullptr : it->second.get();
}

void say(int32_t number, std::initializer_list<HostMsgArg> args) {
  currentHost().issue(0, number, std::span<const HostMsgArg>(args.begin(), args.size()));
}

// The first failure to write the file is reported; the data set will not be
// put in place.
void ioFailure(OutputFile& f, const std::string& why) {
  if (f.ioFailed) return;
  f.ioFailed = true;
  const std::string text = why + "; its earlier files are kept";
  say(kMsgCannotWrite, {msgCStr(f.name.c_str()), msgCStr(text.c_str())});
}

// Test hook: a point a test waits for before it sends a signal.
[[noreturn]] void pauseAt(const std::string& point) {
  const std::string text = "vorn: paused at " + point + "\n";
  std::fflush(stderr);
  (void)!::write(2, text.data(), text.size());
  for (;;) ::pause();
}

bool needsQuotes(std::string_view t) {
  char code;
  if (parseMissingText(t, &code)) return true;
  if (t.front() == ' ' || t.front() == '\t') return true;
  return t.find_first_of(",\"\r\n") != std::string_view::npos;
}

std::string line(const std::vector<std::string>& cells) {
  std::string s;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) s += ',';
    s += cells[i];
  }
  s += '\n';
  return s;
}

// The value a copied variable takes: its source's current record, else the
// first record of the current BY group.
int64_t sourceObs(DataSet* from) {
  DataReader* r = readerOf(from->handle());
  if (!r) return -1;
  if (r->currentObs() >= 0) return r->currentObs();
  const ByGroup* g = r->group(r->currentGroup());
  return g ? g->first : (from->obsCount() > 0 ? 0 : -1);
}

std::string cellOf(OutputFile& f, const RowBinding& b, const VariableSpec& spec) {
  bool foreign = false;
  std::string cell;
  if (b.from) {
    const int64_t obs = sourceObs(b.from);
    if (spec.type == kVarNumeric) cell = csvNumberCell(obs >= 0 ? b.from->numValue(b.fromNumber, obs) : missingValue(), &foreign);
    else cell = csvTextCell(obs >= 0 ? b.from->charValue(b.fromNumber, obs) : std::string_view());
  } else if (spec.type == kVarNumeric) {
    double v = missingValue();
    if (b.value) std::memcpy(&v, b.value, sizeof v);
    cell = csvNumberCell(v, &foreign);
  } else {
    cell = csvTextCell(b.value ? std::string_view(static_cast<const char*>(b.value), static_cast<size_t>(b.length))
                               : std::string_view());
  }
  if (foreign && !f.foreignReported) {
    f.foreignReported = true;
    say(kMsgForeignValue, {msgCStr(f.name.c_str()), msgCStr(spec.name.c_str())});
  }
  return cell;
}

int32_t recEncode(HostDsRow* handle, int32_t) {
  auto* row = reinterpret_cast<OutputRowObject*>(handle);
  OutputFile* f = row ? fileOf(row->dataSet) : nullptr;
  if (!f) return 1;
  f->snapshot.clear();
  for (const RowBinding& b : row->bindings)
    f->snapshot.push_back(cellOf(*f, b, f->vars[static_cast<size_t>(b.number - 1)]));
  return 0;
}

int32_t dsClose(HostDataSet*, int32_t) { return 0; }

// The variables an error left missing, in data set order.
nlohmann::json unfilledNames(const OutputFile& f) {
  nlohmann::json names = nlohmann::json::array();
  for (size_t i = 0; i < f.vars.size(); ++i)
    if (f.unfilled[i]) names.push_back(f.vars[i].name);
  return names;
}

// Variables in data set order.
nlohmann::ordered_json metaOf(const OutputFile& f, const std::string& label) {
  nlohmann::ordered_json vars = nlohmann::ordered_json::object();
  for (const VariableSpec& v : f.vars) {
    nlohmann::ordered_json j = {{"type", v.type == kVarCharacter ? "character" : "numeric"}, {"length", v.length}};
    if (!v.label.empty()) j["label"] = v.label;
    if (!v.format.empty()) j["format"] = v.format;
    vars[v.name] = j;
  }
  nlohmann::ordered_json meta = nlohmann::ordered_json::object();
  if (!label.empty()) meta["label"] = label;
  if (!f.type.empty()) meta["type"] = f.type;
  meta["variables"] = vars;
  if (const nlohmann::json names = unfilledNames(f); !names.empty()) meta["unfilled"] = names;
  std::vector<std::string> header;
  for (const VariableSpec& v : f.vars) header.push_back(v.name);
  meta["csv"] = pairRecord(header, f.rows, f.csv.bytes());
  return meta;
}

bool isFolder(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Puts the CSV file and its sidecar in place under the data set's lock, so
// that no other writer's commit interleaves with ours and no reader sees one
// file of each. When the sidecar cannot follow the CSV file, the older CSV
// file is put back: the pair is the old one or the new one, never a mix.
// Terminating signals wait until the renames are done.
bool commitPair(Host& h, OutputFile& f) {
  std::string why;
  MemberLock lock;
  bool ok = f.csv.finish(why) && lock.acquire(f.csvPath, true, why);
  CleanupHold hold;  // taken once the lock is ours: a signal never waits for another run
  TempFile meta;
  for (const std::string* p : {&f.csvPath, &f.metaPath})
    if (ok && isFolder(*p)) {
      why = *p + " is a folder";
      ok = false;
    }
  if (ok) ok = meta.create(f.metaPath, why);
  if (ok && !meta.write(metaOf(f, "").dump(2) + "\n")) {
    why = meta.error();
    ok = false;
  }
  if (ok) ok = meta.finish(why);
  struct stat st{};
  const bool hadCsv = ::lstat(f.csvPath.c_str(), &st) == 0;
  std::string aside;
  if (ok && hadCsv) linkAside(f.csvPath, aside);
  if (ok) ok = f.csv.renameTo(f.csvPath, why);
  if (ok) {
    if (h.options().pauseDsCommit) pauseAt("commit of " + f.name);
    if (!meta.renameTo(f.metaPath, why)) {
      ok = false;
      if (!aside.empty()) ::rename(aside.c_str(), f.csvPath.c_str());
      else if (!hadCsv) ::unlink(f.csvPath.c_str());
      else why += "; the new CSV file is in place without its sidecar";
    }
  }
  if (!aside.empty()) ::unlink(aside.c_str());
  if (!ok) {
    f.csv.discard();
    ioFailure(f, why);
  }
  return ok;
}

// Puts the step's files in place, or drops them when the step ended early,
// and notes in the transcript where each data set went; the last data set
// written becomes the next step's default input. A step ran to its end when
// its walk over the groups came to the end of the data (or it ended with a
// code that is not an abort): it keeps the rows of the groups that were
// fitted, whatever its code.
void finishStep(Host& h) {
  StepOutputs& s = outputs();
  GroupWalk& walk = stepGroupWalk();
  const int32_t code = h.endingCode();
  const bool ranToEnd = walk.ended || !(code < 0 || code >= 100);
  if (ranToEnd && walk.byGroups && !walk.failed.empty() && !s.files.empty()) {
    std::string groups;
    for (const std::string& g : walk.failed) groups += (groups.empty() ? "" : "; ") + g;
    say(kMsgFailedGroups, {msgCStr(groups.c_str())});
  }
  // In the order the step defined them, so that the messages and the
  // transcript do not follow where the data sets happen to lie in memory.
  std::vector<OutputFile*> defined;
  for (auto& [ds, fp] : s.files) defined.push_back(fp.get());
  std::sort(defined.begin(), defined.end(),
            [](const OutputFile* a, const OutputFile* b) { return a->defined < b->defined; });
  const OutputFile* last = nullptr;
  for (OutputFile* fp : defined) {
    OutputFile& f = *fp;
    bool inPlace = false;
    if (!ranToEnd || f.openFailed || f.ioFailed) {
      f.csv.discard();
      if (!ranToEnd) say(kMsgNotReplaced, {msgCStr(f.name.c_str())});
    } else if (commitPair(h, f)) {
      inPlace = true;
      if (!walk.byGroups && !walk.failed.empty() && f.rows == 0)
        say(kMsgEmptyAfterFailedFit, {msgCStr(f.name.c_str())});
      if (!last || f.lastWrite > last->lastWrite) last = &f;
    }
    Transcript& t = h.transcript();
    if (t.inStep()) {
      nlohmann::json& entry = t.currentStep()["datasets"][f.datasetEntry];
      entry["path"] = f.csvPath;
      entry["obs"] = inPlace ? f.rows : 0;
      const nlohmann::json unfilled = unfilledNames(f);
      entry["written"] = inPlace && !f.writeFailed && unfilled.empty();
      if (inPlace && !unfilled.empty()) entry["unfilled"] = unfilled;
    }
  }
  if (last) dataLibrary().noteCreated(last->libref, last->libref.empty() ? last->csvPath : last->member);
  s.files.clear();
  s.types.clear();
  s.sequence = 0;
  s.rowWrites = 0;
  walk = GroupWalk{};
}

}  // namespace

std::string csvNumberCell(double v, bool* foreign) {
  *foreign = false;
  if (isMissing(v)) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const char code = missingCode(v);
    const bool ours = (bits >> 48) == 0xFFFF && (bits & 0xFFFFFFFFFFull) == 0 &&
                      (code == '.' || code == '-' || code == '_' || (code >= 'A' && code <= 'Z'));
    if (!ours) *foreign = true;
    if (!ours || code == '.' || code == '-') return ".";
    return std::string(".") + code;
  }
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string csvTextCell(std::string_view text) {
  size_t n = text.size();
  while (n > 0 && text[n - 1] == ' ') --n;
  text = text.substr(0, n);
  if (!needsQuotes(text)) return std::string(text);
  std::string s = "\"";
  for (char c : text) {
    if (c == '"') s += '"';
    s += c;
  }
  s += '"';
  return s;
}

void startOutput(OutputRowObject* row, const std::vector<VariableSpec>& vars, size_t datasetEntry) {
  DataSet* ds = row->dataSet;
  StepOutputs& s = outputs();
  auto f = std::make_unique<OutputFile>();
  f->name = ds->displayName();
  f->libref = ds->libref();
  f->member = ds->member();
  f->csvPath = ds->path();
  f->metaPath = sidecarPathOf(f->csvPath);
  auto t = s.types.find(ds);
  if (t != s.types.end()) f->type = t->second;
  f->vars = vars;
  f->unfilled.assign(vars.size(), false);
  f->row = row;
  f->datasetEntry = datasetEntry;
  f->defined = f->lastWrite = ++s.sequence;
  for (const std::string* target : {&f->csvPath, &f->metaPath})
    removeStaleTemps(*target, [](const std::string& path) { say(kMsgStaleRemoved, {msgCStr(path.c_str())}); });
  std::string why;
  if (!f->csv.create(f->csvPath, why)) {
    f->openFailed = true;
    say(kMsgCannotWrite, {msgCStr(f->name.c_str()), msgCStr(why.c_str())});
  } else {
    std::vector<std::string> header;
    for (const VariableSpec& v : vars) header.push_back(csvTextCell(v.name));
    if (!f->csv.write(line(header))) ioFailure(*f, f->csv.error());
  }
  s.files[ds] = std::move(f);
}

void setOutputType(DataSet* ds, std::string_view type) {
  size_t n = type.size();
  while (n > 0 && type[n - 1] == ' ') --n;
  outputs().types[ds] = std::string(type.substr(0, n));
  if (OutputFile* f = fileOf(ds)) f->type = outputs().types[ds];
}

int32_t viewWrite(HostDataView* view, RecRequest*) {
  DataSet* ds = dataLibrary().fromHandle(hostDataSetOf(view));
  OutputFile* f = ds ? fileOf(ds) : nullptr;
  if (!f) return 1;
  StepOutputs& s = outputs();
  const int64_t k = ++s.sequence;
  const HostOptions& o = currentHost().options();
  const int64_t write = ++s.rowWrites;
  if (write == o.pauseDsWriteAt) pauseAt("row " + std::to_string(write) + " of " + f->name);
  view->flags &= ~static_cast<uint32_t>(kViewWriteError);
  if (f->openFailed || f->ioFailed || write == o.failDsWriteAt) {
    view->flags |= kViewWriteError;
    return kWriteRefused;
  }
  if (!f->csv.write(line(f->snapshot))) {
    ioFailure(*f, f->csv.error());
    view->flags |= kViewWriteError;
    return kWriteRefused;
  }
  ++f->rows;
  f->lastWrite = k;
  return 0;
}

void failedWrite(HostDataView* view, int32_t status) {
  DataSet* ds = dataLibrary().fromHandle(hostDataSetOf(view));
  OutputFile* f = ds ? fileOf(ds) : nullptr;
  if (!f || f->writeFailed) return;
  f->writeFailed = true;
  if (f->ioFailed) return;  // said when the file failed
  say(kMsgWriteFailed, {msgCStr(f->name.c_str()), msgInt(status)});
}

bool markUnfilled(HostDataView* view, std::string_view variable) {
  DataSet* ds = view ? dataLibrary().fromHandle(hostDataSetOf(view)) : nullptr;
  OutputFile* f = ds ? fileOf(ds) : nullptr;
  if (!f) return false;
  for (size_t i = 0; i < f->vars.size(); ++i)
    if (sameVarName(f->vars[i].name, variable)) {
      f->unfilled[i] = true;
      return true;
    }
  return false;
}

void registerWriteServices(Host& h) {
  outputs().files.clear();
  outputs().types.clear();
  installSignalCleanup();
  setCountedTempNames(h.options().countedTempNames);
  h.setEntry(HostDataSets, hostentry::kDsRecEncode, VORN_SERVICE(HostRecEncodeFn, recEncode));
  h.setEntry(HostDataSetOut, hostentry::kDsClose, VORN_SERVICE(HostDsCloseFn, dsClose));
  h.addStepEndHook([&h] { finishStep(h); });
}

}  // namespace vorn
