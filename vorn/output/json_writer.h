// The JSON transcript of a run, written to a file (--json FILE).
#pragma once
#include <string>

#include <nlohmann/json.hpp>

#include "vorn/core/spool.h"
#include "vorn/core/transcript.h"

namespace vorn {

// Writes the whole transcript document through a temporary beside the file,
// so an older file stays whole until the new one is; throws
// std::runtime_error saying what failed.
void writeJson(const Transcript& transcript, const std::string& path);
void writeJson(const nlohmann::json& document, const std::string& path);

// Writes the transcript as the run goes, to the same bytes that writeJson
// gives for the whole document: the objects and messages of a step wait in
// temporary files (the step's codes come first in the document) and are
// copied into place when the step ends. The document waits in a temporary
// file of its own; finish writes it through a temporary beside the file and
// puts that in place.
class JsonStream final : public TranscriptSink {
 public:
  explicit JsonStream(std::string path);
  ~JsonStream() override;
  JsonStream(const JsonStream&) = delete;
  JsonStream& operator=(const JsonStream&) = delete;

  void object(const nlohmann::json& object, const RowSources& sources) override;
  void message(const nlohmann::json& message) override;
  void endStep(const nlohmann::json& step) override;
  // Ends the document and puts it in place; throws std::runtime_error
  // saying what failed (the file is then as it was).
  void finish();

 private:
  std::string path_;
  std::string why_;  // the first failure
  Spool body_;  // the document so far
  Spool objects_;
  Spool messages_;
  size_t nObjects_ = 0, nMessages_ = 0, nSteps_ = 0;
};

}  // namespace vorn
