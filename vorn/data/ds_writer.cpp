// The output data set writer: hostRecEncode, the view's write entry,
// hostDsClose, the completion of a failed write, and the step-end commit.
#include "vorn/data/ds_writer.h"

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include <nlohmann/json.hpp>

#include "host/ds_define.h"
#include "host/entries.h"
#include "host/msgarg.h"
#include "vorn/core/host.h"
#include "vorn/data/data_view.h"
#include "vorn/data/library.h"
#include "vorn/data/missing.h"
#include "vorn/core/service_entry.h"

namespace vorn {
namespace {

constexpr int32_t kMsgWriteFailed = 122;   // catalogue 0
constexpr int32_t kMsgForeignValue = 123;
constexpr int32_t kMsgNotReplaced = 124;
constexpr int32_t kMsgCannotWrite = 125;
constexpr int32_t kWriteRefused = 3;       // status of a write the test hook refuses

struct OutputFile {
  std::string name;       // LIB.member for messages
  std::string libref, member;
  std::string csvPath, metaPath, csvTemp, metaTemp;
  std::string type;
  std::vector<VariableSpec> vars;
  OutputRowObject* row = nullptr;
  std::ofstream out;
  std::vector<std::string> snapshot;  // the cells hostRecEncode took
  size_t datasetEntry = 0;
  int64_t rows = 0;
  int64_t lastWrite = 0;  // sequence number of the last write of the step
  bool openFailed = false;
  bool writeFailed = false;
  bool foreignReported = false;
};

struct StepOutputs {
  std::map<const DataSet*, std::unique_ptr<OutputFile>> files;
  std::map<const DataSet*, std::string> types;
  int64_t sequence = 0;   // orders the definitions and writes of the step
  int64_t rowWrites = 0;  // writes of the step, for the test hook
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
  return meta;
}

// Puts the step's files in place (or drops them after an abort) and notes
// in the transcript where each data set went; the last data set written
// becomes the next step's default input.
void finishStep(Host& h) {
  StepOutputs& s = outputs();
  const int32_t code = h.endingCode();
  const bool aborted = code < 0 || code >= 100;
  const OutputFile* last = nullptr;
  for (auto& [ds, fp] : s.files) {
    OutputFile& f = *fp;
    bool inPlace = false;
    if (f.out.is_open()) f.out.close();
    std::error_code ec;
    if (aborted || f.openFailed) {
      std::filesystem::remove(f.csvTemp, ec);
      if (aborted) say(kMsgNotReplaced, {msgCStr(f.name.c_str())});
    } else {
      std::ofstream meta(f.metaTemp, std::ios::binary | std::ios::trunc);
      meta << metaOf(f, "").dump(2) << '\n';
      meta.close();
      std::filesystem::rename(f.csvTemp, f.csvPath, ec);
      if (!ec && meta) std::filesystem::rename(f.metaTemp, f.metaPath, ec);
      if (ec || !meta) {
        say(kMsgCannotWrite, {msgCStr(f.name.c_str()), msgCStr(ec ? ec.message().c_str() : "the sidecar")});
        std::filesystem::remove(f.csvTemp, ec);
      } else {
        inPlace = true;
        if (!last || f.lastWrite > last->lastWrite) last = &f;
      }
    }
    std::filesystem::remove(f.metaTemp, ec);
    Transcript& t = h.transcript();
    if (t.inStep()) {
      nlohmann::json& entry = t.currentStep()["datasets"][f.datasetEntry];
      entry["path"] = f.csvPath;
      entry["obs"] = inPlace ? f.rows : 0;
      entry["written"] = inPlace && !f.writeFailed;
    }
  }
  if (last) dataLibrary().noteCreated(last->libref, last->libref.empty() ? last->csvPath : last->member);
  s.files.clear();
  s.types.clear();
  s.sequence = 0;
  s.rowWrites = 0;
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
  f->metaPath = f->csvPath.substr(0, f->csvPath.size() - 4) + ".meta.json";
  const std::string tag = ".tmp" + std::to_string(::getpid());
  f->csvTemp = f->csvPath + tag;
  f->metaTemp = f->metaPath + tag;
  auto t = s.types.find(ds);
  if (t != s.types.end()) f->type = t->second;
  f->vars = vars;
  f->row = row;
  f->datasetEntry = datasetEntry;
  f->lastWrite = ++s.sequence;
  f->out.open(f->csvTemp, std::ios::binary | std::ios::trunc);
  if (!f->out) {
    f->openFailed = true;
    const std::string why = "cannot create " + f->csvTemp;
    say(kMsgCannotWrite, {msgCStr(f->name.c_str()), msgCStr(why.c_str())});
  } else {
    std::vector<std::string> header;
    for (const VariableSpec& v : vars) header.push_back(csvTextCell(v.name));
    f->out << line(header);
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
  const int64_t failAt = currentHost().options().failDsWriteAt;
  view->flags &= ~static_cast<uint32_t>(kViewWriteError);
  if (f->openFailed || (failAt > 0 && ++s.rowWrites == failAt)) {
    view->flags |= kViewWriteError;
    return kWriteRefused;
  }
  f->out << line(f->snapshot);
  if (!f->out) {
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
  say(kMsgWriteFailed, {msgCStr(f->name.c_str()), msgInt(status)});
}

void registerWriteServices(Host& h) {
  outputs().files.clear();
  outputs().types.clear();
  h.setEntry(HostDataSets, hostentry::kDsRecEncode, VORN_SERVICE(recEncode));
  h.setEntry(HostDataSetOut, hostentry::kDsClose, VORN_SERVICE(dsClose));
  h.addStepEndHook([&h] { finishStep(h); });
}

}  // namespace vorn
