// What a run of the host produced: per step, every published object and every
// message, and the step's codes. Each object goes to the listing and the JSON
// writer as it is published; the document keeps what a later reader needs.
#pragma once
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vorn {

// The BY group a step is in: its number in the step (from 1), the BY
// variables' values as typed (name -> number or text) and the line that
// names it ("Region=3 Period=2", formatted values in BY-statement order).
struct ByGroupInfo {
  int64_t number = 0;
  nlohmann::json values = nlohmann::json::object();
  std::string line;
};

// The log line that follows a warning or an error issued inside a BY group.
inline std::string byGroupLogText(const std::string& line) {
  return "The message above is for the BY group " + line + ".";
}

// Rows kept outside the JSON of an object (the plot data of many rows): the
// object holds a placeholder for them, and each writer takes them one by one.
class RowSource {
 public:
  virtual ~RowSource() = default;
  virtual size_t size() const = 0;
  virtual nlohmann::json row(size_t i) const = 0;
  // One cell of row i, as row(i) holds it (null past the row's end).
  virtual nlohmann::json cell(size_t i, size_t column) const {
    const nlohmann::json r = row(i);
    return column < r.size() ? r[column] : nlohmann::json();
  }
  // A cell as a number: NaN where it holds none (a missing value, a text,
  // past the row's end). Sources of many rows answer without making a JSON
  // value, for the graphs that read every row.
  virtual double number(size_t i, size_t column) const {
    const nlohmann::json v = cell(i, column);
    return v.is_number() ? v.get<double>() : std::numeric_limits<double>::quiet_NaN();
  }
  // A cell that holds a text (a text column's, or a missing number's as the
  // transcript writes it); "" for any other.
  virtual std::string text(size_t i, size_t column) const {
    const nlohmann::json v = cell(i, column);
    return v.is_string() ? v.get<std::string>() : std::string();
  }
};
using RowSources = std::vector<std::shared_ptr<const RowSource>>;

// The value that stands for the rows of sources[i] in a published object,
// and the i a value stands for (-1 for any other value).
nlohmann::json rowsPlaceholder(size_t i);
int64_t rowsPlaceholderIndex(const nlohmann::json& v);
// The number of rows of a "rows" member: an array's size or its source's.
size_t rowCount(const nlohmann::json& rows, const RowSources& sources);
// The object with every placeholder replaced by its rows.
nlohmann::json withRows(nlohmann::json object, const RowSources& sources);

// Takes the run's objects and messages as they come (the JSON file, the
// drawing of the graphs).
class TranscriptSink {
 public:
  virtual ~TranscriptSink() = default;
  // A graph about to be published, before the listing and any sink sees
  // it: a sink may add members to it (the file it was drawn into).
  virtual void graph(nlohmann::json& /*graph*/, const RowSources& /*sources*/) {}
  virtual void object(const nlohmann::json& object, const RowSources& sources) = 0;
  virtual void message(const nlohmann::json& message) = 0;
  // The step's other members (name, codes, data sets, macros).
  virtual void endStep(const nlohmann::json& step) = 0;
};

class Transcript {
 public:
  using Listener = std::function<void(const nlohmann::json& object, const RowSources& sources)>;

  void beginStep(const std::string& name);
  // The statements of the current step as the program file has them.
  void setStepProgram(const std::string& text) { currentStep()["program"] = text; }
  // sources: the rows its placeholders stand for.
  void addObject(nlohmann::json object, const RowSources& sources = {});
  void addMessage(int32_t catalog, int32_t number, char severity, nlohmann::json args, const std::string& text);
  void endStep(int32_t returnCode, int32_t abortCode);
  // Ends a step still open (the messages issued outside any step) with
  // the codes it has.
  void finish();

  // The BY group the step is in (none outside BY groups). Every object and
  // message added meanwhile carries it as "by", "byGroup" and "byLine".
  void setByGroup(std::optional<ByGroupInfo> g) { byGroup_ = std::move(g); }
  const std::optional<ByGroupInfo>& byGroup() const { return byGroup_; }
  // Adds the current BY group's fields to an object or message.
  void stamp(nlohmann::json& item) const;

  // Listing writer: told of each object as it is published.
  void setListener(Listener l) { listener_ = std::move(l); }
  // The writers (JSON, graphs): told of each object and message, and of
  // each step's end, in the order they were added.
  void addSink(TranscriptSink* sink) { sinks_.push_back(sink); }
  void removeSink(TranscriptSink* sink);
  // Whether the document keeps every object and message (for tests);
  // without it a step keeps only its name, codes, data sets and macros, and
  // the rest goes to the writers alone.
  void keepDocument(bool keep) { keep_ = keep; }

  const nlohmann::json& document() const { return doc_; }
  nlohmann::json& currentStep();
  bool inStep() const { return open_; }

 private:
  nlohmann::json doc_ = {{"steps", nlohmann::json::array()}};
  bool open_ = false;
  bool keep_ = true;
  Listener listener_;
  std::vector<TranscriptSink*> sinks_;
  std::optional<ByGroupInfo> byGroup_;
};

}  // namespace vorn
