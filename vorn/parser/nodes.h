// Statement nodes and slot items as the host parser builds them, in memory
// that lives until the step ends.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/parse.h"

namespace vorn {

class DataLibrary;

// Zero-filled blocks freed together.
class Arena {
 public:
  void* alloc(size_t bytes);
  void clear() { blocks_.clear(); }

 private:
  std::vector<std::unique_ptr<uint64_t[]>> blocks_;
};

class NodeBuilder {
 public:
  explicit NodeBuilder(Arena& arena) : arena_(arena) {}

  // A node with slots 0..maxSlot named (blank-padded or cut to 8) after name,
  // appended to the list that starts at *head.
  StmtNode* start(StmtNode** head, std::string_view name, int maxSlot);

  void setNumber(StmtSlot* s, double v);
  void setHandle(StmtSlot* s, void* handle);
  void setText(StmtSlot* s, std::string_view text);   // count = length + 1
  void setLabel(StmtSlot* s, std::string_view text);  // i16 length + characters
  // Marks the slot as a list of the given content, empty if it was not one.
  void beginList(StmtSlot* s, uint8_t content);
  // A new element of elemSize bytes at index count; returns it, or null when
  // the slot holds no list.
  void* addElement(StmtSlot* s, int32_t elemSize, int32_t* index);
  void addVars(StmtSlot* s, const std::vector<int32_t>& numbers);
  void addNumber(StmtSlot* s, double v);
  void addName(StmtSlot* s, std::string_view name);  // NameList chain

 private:
  Arena& arena_;
};

// The statement list in the readable form of --dump-nodes: each node's name,
// its set flags and its filled slots with their values and items. Variable
// numbers are shown with their names when lib knows the data set.
std::string dumpStatementList(const StmtNode* head, const DataLibrary* lib, HostDataSet* dataSet);

}  // namespace vorn
