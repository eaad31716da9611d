/*
 * Records a run's steps in one JSON document and passes objects and messages to the writers as
 * they are added. Each addition goes to the open step, or to one named "(outside a step)" that
 * currentStep begins when none is open, and is stamped with the BY group. Rows kept outside the
 * JSON travel as placeholder strings that index the sources given with the object; they are
 * expanded only in the copy the document keeps.
 */
#include "vorn/core/transcript.h"

namespace vorn {

namespace {
constexpr char kRowsMark[] = "\x01rows#";
// The array's size includes its closing zero, which the built strings do not have at that place.
constexpr size_t kRowsMarkLength = sizeof kRowsMark - 1;
}  // namespace

nlohmann::json rowsPlaceholder(size_t i) { return kRowsMark + std::to_string(i); }

int64_t rowsPlaceholderIndex(const nlohmann::json& v) {
  if (!v.is_string()) return -1;
  const std::string& s = v.get_ref<const std::string&>();
  if (s.compare(0, kRowsMarkLength, kRowsMark) != 0) return -1;
  // The index follows the mark, so "rows#12" after the control character gives 12. stoll throws
  // when no number follows.
  return std::stoll(s.substr(kRowsMarkLength));
}

size_t rowCount(const nlohmann::json& rows, const RowSources& sources) {
  const int64_t i = rowsPlaceholderIndex(rows);
  return i >= 0 ? sources.at(static_cast<size_t>(i))->size() : rows.size();
}

nlohmann::json withRows(nlohmann::json object, const RowSources& sources) {
  if (sources.empty()) return object;
  auto fill = [&](nlohmann::json& o) {
    if (!o.is_object() || !o.contains("rows")) return;
    const int64_t i = rowsPlaceholderIndex(o["rows"]);
    if (i < 0) return;
    const RowSource& src = *sources.at(static_cast<size_t>(i));
    nlohmann::json rows = nlohmann::json::array();
    for (size_t k = 0; k < src.size(); ++k) rows.push_back(src.row(k));
    o["rows"] = std::move(rows);
  };
  // Placeholders are looked for in two places, the object's own rows and those of each entry of
  // its "data"; anything nested deeper stays as it is.
  fill(object);
  if (object.contains("data"))
    for (auto& d : object["data"]) fill(d);
  return object;
}

void Transcript::beginStep(const std::string& name) {
  // Ends a step still open, so the sinks hear of its end before anything of the new one.
  finish();
  nlohmann::json step = {{"name", name}, {"returnCode", 0}, {"abortCode", 0}};
  if (keep_) {
    step["objects"] = nlohmann::json::array();
    step["messages"] = nlohmann::json::array();
  }
  doc_["steps"].push_back(std::move(step));
  open_ = true;
  byGroup_.reset();
}

nlohmann::json& Transcript::currentStep() {
  if (!open_) beginStep("(outside a step)");
  return doc_["steps"].back();
}

void Transcript::stamp(nlohmann::json& item) const {
  if (!byGroup_) return;
  item["by"] = byGroup_->values;
  item["byGroup"] = byGroup_->number;
  item["byLine"] = byGroup_->line;
}

void Transcript::removeSink(TranscriptSink* sink) { std::erase(sinks_, sink); }

void Transcript::addObject(nlohmann::json object, const RowSources& sources) {
  // Taken before stamp, because it may begin a step, and that clears the BY group.
  nlohmann::json& step = currentStep();
  stamp(object);
  if (object.value("kind", "") == "graph")
    for (TranscriptSink* s : sinks_) s->graph(object, sources);
  if (listener_) listener_(object, sources);
  for (TranscriptSink* s : sinks_) s->object(object, sources);
  // Comes last because it moves the object away, which the listener and the sinks read with its
  // placeholders still in place.
  if (keep_) step["objects"].push_back(withRows(std::move(object), sources));
}

void Transcript::addMessage(int32_t catalog, int32_t number, char severity, nlohmann::json args,
                            const std::string& text) {
  const char* sev = severity == 'E' ? "error" : severity == 'W' ? "warning" : "note";
  nlohmann::json m = {
      {"catalog", catalog}, {"number", number}, {"severity", sev}, {"args", std::move(args)}, {"text", text}};
  stamp(m);
  nlohmann::json& step = currentStep();
  for (TranscriptSink* s : sinks_) s->message(m);
  if (keep_) step["messages"].push_back(std::move(m));
}

void Transcript::endStep(int32_t returnCode, int32_t abortCode) {
  nlohmann::json& step = currentStep();
  step["returnCode"] = returnCode;
  step["abortCode"] = abortCode;
  if (!sinks_.empty()) {
    nlohmann::json rest = nlohmann::json::object();
    // Objects and messages have already gone to the sinks one by one, so only the other members
    // are handed over.
    for (auto it = step.begin(); it != step.end(); ++it)
      if (it.key() != "objects" && it.key() != "messages") rest[it.key()] = it.value();
    for (TranscriptSink* s : sinks_) s->endStep(rest);
  }
  open_ = false;
  byGroup_.reset();
}

void Transcript::finish() {
  if (!open_) return;
  // The codes are read back from the step, 0 and 0 as beginStep set them unless they were changed
  // since.
  const nlohmann::json& step = doc_["steps"].back();
  endStep(step["returnCode"].get<int32_t>(), step["abortCode"].get<int32_t>());
}

}  // namespace vorn
