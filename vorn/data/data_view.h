// The reader behind a data set handle: the data view the module steps
// directly, its BY groups and its current record.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/records.h"
#include "vorn/core/transcript.h"

namespace vorn {

class DataSet;

// A fresh view: the read method installed, no record, nothing counted.
HostDataView makeDataView();

struct ByVar {
  int32_t number;  // variable number in the data set
  bool descending;
};

// Runs of observations with equal BY values.
struct ByGroup {
  int64_t first;  // first observation
  int64_t end;    // one past the last
};

class DataReader {
 public:
  explicit DataReader(DataSet& ds) : ds_(ds) {}

  DataSet& dataSet() { return ds_; }

  // BY variables; without a call the step's BY statement is used for the
  // step's DATA= data set, and none for others.
  void setBy(std::vector<ByVar> by, bool notSorted);
  const std::vector<ByVar>& by() const { return by_; }

  // hostDsPosition 70 / 66, hostDsNextGroup.
  void beforeFirstGroup();
  bool startGroupPass();
  bool nextGroup();
  int64_t currentGroup() const { return group_; }
  const ByGroup* group(int64_t g) const;
  int64_t groupCount();

  // The next record of the pass; false at its end.
  bool next();
  // The buffered pass over the whole data set.
  void bufRewind() { bufCursor_ = 0; }
  bool bufNext();

  // Observation whose values a decode reads, -1 when none.
  int64_t currentObs() const { return curObs_; }
  void* recordPointer() { return &curObs_; }

  // First group whose BY values equal those of observation obs of `of`
  // (by the names of of's BY variables); -1 when none.
  int64_t findGroupLike(DataReader& of, int64_t obs, int32_t& status);
  void setCurrentGroup(int64_t g);

 private:
  void ensureGroups();
  // 0 when obs a and b have equal BY values; else the sign of a vs b in the
  // BY order (descending variables reversed).
  int compareBy(int64_t a, int64_t b) const;
  // Group g's BY values, number and BY line ("Region=3 Period=2").
  ByGroupInfo groupInfo(int64_t g) const;
  // The transcript's BY group: group g of the step's BY statement.
  void announceGroup(int64_t g) const;

  DataSet& ds_;
  std::vector<ByVar> by_;
  bool byGiven_ = false;
  bool notSorted_ = false;
  bool grouped_ = false;
  bool stepGroups_ = false;     // the BY groups of the step's BY statement
  std::vector<ByGroup> groups_;
  int64_t unsortedAt_ = -1;     // first group that breaks the BY order
  int32_t unsortedVar_ = 0;     // the BY variable that breaks it
  int64_t group_ = -1;
  int64_t cursor_ = 0;
  int64_t passEnd_ = 0;
  int64_t bufCursor_ = 0;
  int64_t curObs_ = -1;
  int64_t errorsBefore_ = 0;  // ERROR lines logged before the current group began
  bool walkEnded_ = false;     // nextGroup came to the end: the last group is counted once
};

// What the step's walk over its groups (hostDsNextGroup) saw: whether it
// handed out the last group and came to the end of the data, and the groups
// during which an ERROR line was logged, by their BY values ("" for the one
// group of a step without BY).
struct GroupWalk {
  bool ended = false;
  bool byGroups = false;  // the walk was over BY groups
  std::vector<std::string> failed;
};
GroupWalk& stepGroupWalk();

// The reader of a data set handle of the step, or null.
DataReader* readerOf(HostDataView* view);
DataReader* readerOf(HostDataSet* handle);
// Forgets the readers of the step's data sets (at the end of a step).
void clearReaders();

}  // namespace vorn
