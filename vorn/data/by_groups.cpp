// BY groups: runs of observations with equal BY values, checked against the
// order the BY statement states (ascending unless DESCENDING; any order with
// NOTSORTED).
#include <atomic>
#include <map>
#include <memory>

#include "host/grammar.h"
#include "host/model_parse.h"
#include "host/parse.h"
#include "vorn/core/host.h"
#include "vorn/data/data_view.h"
#include "vorn/data/library.h"
#include "vorn/data/missing.h"
#include "vorn/data/value_format.h"
#include "vorn/output/objects.h"
#include "vorn/output/records.h"
#include "vorn/parser/parser_host.h"

namespace vorn {
namespace {

// Missing values first, ordered by their code (._ . .A ... .Z).
int missingRank(double d) {
  const char c = missingCode(d);
  // Gives 0 for '_', 1 for '.', 2 for 'A' up to 27 for 'Z'; an unexpected code ranks with '.'.
  return c == '_' ? 0 : c == '.' ? 1 : (c >= 'A' && c <= 'Z') ? 2 + (c - 'A') : 1;
}

// A missing value sorts below every number, and two missing values compare by rank, so different
// missing codes form different BY groups.
int compareNumbers(double x, double y) {
  const bool xm = isMissing(x), ym = isMissing(y);
  if (xm || ym) {
    if (xm && ym) return missingRank(x) < missingRank(y) ? -1 : missingRank(x) > missingRank(y) ? 1 : 0;
    return xm ? -1 : 1;
  }
  return x < y ? -1 : x > y ? 1 : 0;
}

std::string_view trimRight(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return std::string_view(s.data(), n);
}

// Only a's column type is looked at, so both columns must have the same type; findGroupLike checks
// this before it compares across data sets. Trailing blanks do not count: "AB" equals "AB  ".
int compareCell(const DataSet& a, int32_t va, int64_t oa, const DataSet& b, int32_t vb, int64_t ob) {
  if (a.isNumeric(va)) return compareNumbers(a.numValue(va, oa), b.numValue(vb, ob));
  const int c = trimRight(a.charValue(va, oa)).compare(trimRight(b.charValue(vb, ob)));
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// The step's BY statement when ds is the step's DATA= data set.
bool stepBy(DataSet& ds, std::vector<ByVar>& by, bool& notSorted) {
  Host& h = currentHost();
  auto* state = static_cast<ModelParseState*>(h.procRecord().modelParseState);
  // The BY statement belongs to one data set of the step; for another handle the outputs stay
  // untouched and the caller goes on without BY variables.
  if (state == nullptr || state->stmtList == nullptr || state->dataSet != ds.handle()) return false;
  const StmtSlot* slot = stmtSlot(state->stmtList, 0);
  if (slot == nullptr || stmtSlotContent(slot) != kSlotVars || slot->items == nullptr) return false;
  const auto* numbers = static_cast<const int32_t*>(slot->items);
  const ByMarks& marks = parserState().by;
  // The descending marks may be fewer than the variables; a variable without a mark is ascending.
  for (int32_t i = 0; i < slot->v.list.count; ++i)
    by.push_back(ByVar{numbers[i], i < static_cast<int32_t>(marks.descending.size()) && marks.descending[i]});
  notSorted = marks.notSorted;
  return true;
}

}  // namespace

// Drops the grouping made so far, so the next ensureGroups builds it anew, and byGiven_ keeps the
// step's BY statement from replacing these variables.
void DataReader::setBy(std::vector<ByVar> by, bool notSorted) {
  by_ = std::move(by);
  notSorted_ = notSorted;
  byGiven_ = true;
  grouped_ = false;
  group_ = -1;
  walkEnded_ = false;
}

// The first differing variable decides. Its sign is turned for DESCENDING, so a positive result
// means a belongs after b in the stated order, whichever direction that is.
int DataReader::compareBy(int64_t a, int64_t b) const {
  for (const ByVar& v : by_) {
    const int c = compareCell(ds_, v.number, a, ds_, v.number, b);
    if (c != 0) return v.descending ? -c : c;
  }
  return 0;
}

// Builds the groups once, on first need. Without BY variables compareBy gives 0 throughout and all
// observations form one group; an empty data set has no groups.
void DataReader::ensureGroups() {
  if (grouped_) return;
  if (!byGiven_) {
    std::vector<ByVar> by;
    bool notSorted = false;
    if (stepBy(ds_, by, notSorted)) {
      by_ = std::move(by);
      notSorted_ = notSorted;
      stepGroups_ = !by_.empty();
    }
  }
  grouped_ = true;
  groups_.clear();
  unsortedAt_ = -1;
  const int64_t n = ds_.obsCount();
  if (n == 0) return;
  // The last group stays open to n until a change closes it: values 1 1 2 start as {0,3} and end
  // as {0,2} and {2,3}.
  groups_.push_back(ByGroup{0, n});
  for (int64_t i = 1; i < n; ++i) {
    const int c = compareBy(i - 1, i);
    if (c == 0) continue;
    groups_.back().end = i;
    groups_.push_back(ByGroup{i, n});
    // Only the first break in the order is kept, as the index of the group that starts there:
    // values 1 2 1 give 2. The variable kept with it is the one that decided the comparison.
    if (c > 0 && !notSorted_ && unsortedAt_ < 0) {
      unsortedAt_ = static_cast<int64_t>(groups_.size()) - 1;
      for (const ByVar& v : by_)
        if (compareCell(ds_, v.number, i - 1, ds_, v.number, i) != 0) {
          unsortedVar_ = v.number;
          break;
        }
    }
  }
}

int64_t DataReader::groupCount() {
  ensureGroups();
  return static_cast<int64_t>(groups_.size());
}

// Does not build the groups, so ensureGroups must have run. The pointer goes into groups_ and
// lasts only until they are rebuilt.
const ByGroup* DataReader::group(int64_t g) const {
  return g >= 0 && g < static_cast<int64_t>(groups_.size()) ? &groups_[static_cast<size_t>(g)] : nullptr;
}

void DataReader::beforeFirstGroup() {
  ensureGroups();
  group_ = -1;
  walkEnded_ = false;
  // An empty range, so next() yields nothing until a group or a pass is started.
  cursor_ = passEnd_ = 0;
  curObs_ = -1;
}

void DataReader::setCurrentGroup(int64_t g) {
  group_ = g;
  const ByGroup* gr = group(g);
  cursor_ = gr ? gr->first : 0;
  passEnd_ = gr ? gr->end : 0;
  curObs_ = -1;
}

// One record shared by all readers: nextGroup adds the BY lines of failed groups and notes the end
// of the walk.
GroupWalk& stepGroupWalk() {
  static GroupWalk w;
  return w;
}

// The group's first observation supplies the values, since the BY values are equal throughout the
// group. Numbers count from 1, and the line reads like "A=1 B=x".
ByGroupInfo DataReader::groupInfo(int64_t g) const {
  const ByGroup* gr = group(g);
  ByGroupInfo info;
  if (gr == nullptr) return info;
  info.number = g + 1;
  for (const ByVar& v : by_) {
    const std::string name(ds_.name(v.number));
    const HostVarInfo* vi = ds_.info(v.number);
    std::string text;
    if (ds_.isNumeric(v.number)) {
      const double x = ds_.numValue(v.number, gr->first);
      info.values[name] = out::doubleJson(x);
      text = formatValue(*vi, x, {});
    } else {
      const std::string_view c = trimRight(ds_.charValue(v.number, gr->first));
      info.values[name] = std::string(c);
      text = formatValue(*vi, 0, c);
    }
    const size_t b = text.find_first_not_of(' '), e = text.find_last_not_of(' ');
    // Formatted values may be padded on either side; an all-blank one leaves just "name=".
    text = b == std::string::npos ? std::string() : text.substr(b, e - b + 1);
    info.line += (info.line.empty() ? "" : " ") + name + "=" + text;
  }
  return info;
}

void DataReader::announceGroup(int64_t g) const {
  // Groups set through setBy alone are internal to their caller and leave the output and
  // transcript as they are.
  if (!stepGroups_) return;
  // The group before is written out: its objects and strings go.
  if (out::OutputStep* step = out::OutputStep::existing()) step->releaseWritten();
  currentHost().startGroupStrings(group(g) != nullptr);
  Transcript& t = currentHost().transcript();
  if (group(g) == nullptr) t.setByGroup(std::nullopt);
  else t.setByGroup(groupInfo(g));
}

// The data must follow the BY order: a step on unsorted data stops before
// its first group, so that the order is the one error it reports.
bool DataReader::nextGroup() {
  ensureGroups();
  Host& host = currentHost();
  GroupWalk& walk = stepGroupWalk();
  const int64_t g = group_ + 1;
  if (walkEnded_) return false;
  // More error lines than at the group's start mean the group failed. This must come before group_
  // and errorsBefore_ move on to the next group.
  if (group_ >= 0 && host.errorLines() > errorsBefore_) walk.failed.push_back(groupInfo(group_).line);
  if (g >= static_cast<int64_t>(groups_.size())) {
    // group_ stays on the last group, so without this flag a further call would record that
    // group's failure again.
    walkEnded_ = true;
    walk.ended = true;
    walk.byGroups = !by_.empty();
    announceGroup(-1);
    return false;
  }
  if (unsortedAt_ >= 0) {
    const ByVar* bad = nullptr;
    for (const ByVar& v : by_)
      if (v.number == unsortedVar_) bad = &v;
    Host& h = currentHost();
    const std::string name(ds_.name(unsortedVar_));
    const std::string dsName = ds_.displayName();
    // The observation is reported counting from 1: for values 1 2 1 the group at index 2 starts at
    // offset 2, so observation 3 is named.
    const HostMsgArg args[] = {msgCStr(dsName.c_str()), msgCStr(bad && bad->descending ? "descending" : "ascending"),
                               msgCStr(name.c_str()), msgInt(groups_[static_cast<size_t>(unsortedAt_)].first + 1)};
    h.issue(0, 120, args);
    h.stepEnd(1008);
  }
  setCurrentGroup(g);
  errorsBefore_ = host.errorLines();
  announceGroup(g);
  return true;
}

// Rewinds to the start of the current group, so a group can be read several times; before the
// first group the pass covers the whole data set.
bool DataReader::startGroupPass() {
  ensureGroups();
  if (group_ < 0) {
    cursor_ = 0;
    passEnd_ = ds_.obsCount();
  } else {
    cursor_ = groups_[static_cast<size_t>(group_)].first;
    passEnd_ = groups_[static_cast<size_t>(group_)].end;
  }
  curObs_ = -1;
  return true;
}

bool DataReader::next() {
  if (cursor_ < passEnd_) {
    curObs_ = cursor_++;
    return true;
  }
  curObs_ = -1;
  return false;
}

// Walks the whole data set with its own cursor, regardless of groups. It shares curObs_ with
// next(), so a call to either changes the current observation for both.
bool DataReader::bufNext() {
  if (bufCursor_ < ds_.obsCount()) {
    curObs_ = bufCursor_++;
    return true;
  }
  curObs_ = -1;
  return false;
}

// Finds the group whose BY values equal those of observation obs in the other reader, matching
// variables by name. Status is 0 when found, 1 for a variable absent here, 2 for differing types,
// 3 for no groups and 4 for no match.
int64_t DataReader::findGroupLike(DataReader& of, int64_t obs, int32_t& status) {
  std::vector<ByVar> mine;
  for (const ByVar& v : of.by()) {
    const int32_t n = ds_.find(of.dataSet().name(v.number));
    if (n == 0) {
      status = 1;
      return -1;
    }
    if (ds_.isNumeric(n) != of.dataSet().isNumeric(v.number)) {
      status = 2;
      return -1;
    }
    mine.push_back(ByVar{n, v.descending});
  }
  // NOTSORTED, because the lookup needs runs of equal values but no order. When a value occurs in
  // several runs, the first run is returned.
  if (!byGiven_) setBy(mine, true);
  ensureGroups();
  if (groups_.empty()) {
    status = 3;
    return -1;
  }
  for (size_t g = 0; g < groups_.size(); ++g) {
    bool equal = true;
    for (size_t k = 0; k < mine.size() && equal; ++k)
      equal = compareCell(ds_, mine[k].number, groups_[g].first, of.dataSet(), of.by()[k].number, obs) == 0;
    if (equal) {
      status = 0;
      return static_cast<int64_t>(g);
    }
  }
  status = 4;
  return -1;
}

// ---- readers of the step's data sets ----------------------------------------
namespace {
std::map<const DataSet*, std::unique_ptr<DataReader>>& readers() {
  static std::map<const DataSet*, std::unique_ptr<DataReader>> m;
  return m;
}
}  // namespace

namespace {
// A step's data sets and their readers stay until the readers are cleared,
// so the reader last found is kept for the next request: a pass asks for it
// once a record.
std::atomic<uint64_t> gReaderEpoch{1};
// Valid only while epoch equals gReaderEpoch. That counter starts at 1, so the initial 0 never
// matches.
struct LastReader {
  const HostDataSet* handle = nullptr;
  DataReader* reader = nullptr;
  uint64_t epoch = 0;
};
thread_local LastReader tLastReader;
}  // namespace

DataReader* readerOf(HostDataSet* handle) {
  if (handle == nullptr) return nullptr;
  const uint64_t epoch = gReaderEpoch.load(std::memory_order_relaxed);
  // The handle alone is not enough: after clearReaders the same handle could still be remembered
  // with a destroyed reader.
  if (tLastReader.handle == handle && tLastReader.epoch == epoch) return tLastReader.reader;
  DataSet* ds = dataLibrary().fromHandle(handle);
  if (ds == nullptr) return nullptr;
  auto& r = readers()[ds];
  if (!r) r = std::make_unique<DataReader>(*ds);
  hostViewOf(handle)->host = r.get();
  tLastReader = LastReader{handle, r.get(), epoch};
  return r.get();
}

DataReader* readerOf(HostDataView* view) { return readerOf(hostDataSetOf(view)); }

// Destroys the readers, so pointers obtained from readerOf must not be used afterwards. Raising
// the epoch makes the reader remembered by each thread stale, which this thread could not reset
// directly.
void clearReaders() {
  readers().clear();
  ++gReaderEpoch;
}

}  // namespace vorn
