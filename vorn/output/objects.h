// The host's output objects and the per-step state that owns them.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/msg.h"
#include "vorn/core/transcript.h"
#include "vorn/output/handle_slots.h"

namespace vorn {
class Host;
}

namespace vorn::out {

struct Node;
struct Manager;
class OutputStep;
class RecordReader;
class CompactRows;

enum class Kind { Root, Manager, Data, Factoid, Equation, Group, Handle };

// What every object is described by in the transcript.
struct Header {
  std::string name;
  std::string label;
  std::string templ;
  nlohmann::json dynamics = nlohmann::json::object();
  nlohmann::json attrs = nlohmann::json::object();
};

struct Node {
  Node(OutputStep& s, Kind k, Manager* m) : step(s), kind(k), manager(m) {}
  virtual ~Node() = default;
  OutObject* handle = nullptr;  // the module's handle, a slot of the step's
  OutputStep& step;
  Kind kind;
  Manager* manager;  // the manager that made it (itself for a manager; null for the root)
  Header header;
};

struct Manager : Node {
  using Node::Node;
  int32_t catalog = 0;
  std::vector<struct Group*> groups;  // open groups, outermost first
  nlohmann::json groupPath() const;
};

struct Group : Node {
  using Node::Node;
  bool open = true;
};

// Objects that omFinish completes (tables, plot data, factoids).
struct Content : Node {
  using Node::Node;
  virtual int32_t finish(RecordReader& r) = 0;
};

struct Column {
  Header header;
  int32_t type = 0;  // vtDouble, vtInt, vtFixedChars, vtChar, vtString or vtCountedText
  int32_t length = 0;
  std::optional<int32_t> width;
  const void* binding = nullptr;
  // Counted text sent as 16-byte cells (record 0x085 = 16): a 16-bit length
  // at byte 2 and a pointer to the characters at byte 8.
  bool countedCell16 = false;
};
inline constexpr int32_t kCountedCell16 = 16;

enum class DataState { Defining, ColumnsEnded, Opened, Finished, Closed };

struct Data : Content {
  using Content::Content;
  int32_t finish(RecordReader& r) override;
  std::vector<Column> columns;
  std::shared_ptr<CompactRows> rows;  // made when the columns end
  DataState state = DataState::Defining;
  bool plot = false;                           // opened as plot data
  // Plot data once closed: its transcript form with a placeholder for the
  // rows, kept with them for the graph requests that reference it.
  std::optional<nlohmann::json> published;
};

struct FactoidEntry {
  std::string label;
  nlohmann::json value;
  std::optional<nlohmann::json> value2;
  nlohmann::json attrs = nlohmann::json::object();
};

struct Factoid : Content {
  using Content::Content;
  int32_t finish(RecordReader& r) override;
  std::vector<FactoidEntry> entries;
  bool finished = false;
};

struct EquationTerm {
  double coef;
  std::string name;
};

struct EquationLine {
  std::string lhs;
  double lhsCoef = 0;
  std::vector<EquationTerm> terms;
};

struct Equation : Node {
  using Node::Node;
  std::vector<EquationLine> lines;
  bool published = false;
};

// The handle omOpenOutput returns for a data object.
struct OutputHandle : Node {
  using Node::Node;
  Data* data = nullptr;
};

// Every output object of a step. Lives as long as the step (kept by the host).
class OutputStep {
 public:
  explicit OutputStep(Host& host);
  ~OutputStep();
  OutputStep(const OutputStep&) = delete;
  OutputStep& operator=(const OutputStep&) = delete;

  // The state of the current host's step, made on first use.
  static OutputStep& current();
  // The step's state if it has been made; null otherwise.
  static OutputStep* existing();

  OutObject* root() { return root_->handle; }

  template <class T>
  T* make(Kind kind, const MsgClass* cls, Manager* manager) {
    auto n = std::make_unique<T>(*this, kind, manager);
    T* raw = n.get();
    nodes_.push_back(std::move(n));
    raw->handle = slots_.take(cls, raw);
    byHandle_[raw->handle] = raw;
    return raw;
  }
  // The node of one of our objects of this kind, or null.
  template <class T>
  T* find(const void* object, Kind kind) const {
    auto it = byHandle_.find(object);
    return it != byHandle_.end() && it->second->kind == kind ? static_cast<T*>(it->second) : nullptr;
  }
  // Adds a finished object to the transcript (and so to the listing);
  // sources: the rows its placeholders stand for.
  void publish(nlohmann::json object, const RowSources& sources = {});
  // Frees the objects that are written out and done with (closed data
  // objects and their handles, finished factoids, published equations,
  // closed groups): called when a BY group ends, as no later group refers
  // to an earlier group's objects. Their handles then name no object. The
  // rows a writer still holds stay with it.
  void releaseWritten();

  Host& host;

 private:
  std::vector<std::unique_ptr<Node>> nodes_;
  HandleSlots slots_;
  std::unordered_map<const void*, Node*> byHandle_;
  Node* root_ = nullptr;
};

}  // namespace vorn::out
