// The JSON transcript of a run, written to a file (--json FILE).
#pragma once
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "vorn/core/transcript.h"

namespace vorn {

// Writes the whole transcript document; throws std::runtime_error when the
// file cannot be written.
void writeJson(const Transcript& transcript, const std::string& path);
void writeJson(const nlohmann::json& document, const std::string& path);

// Writes the transcript as the run goes, to the same bytes that writeJson
// gives for the whole document: the objects and messages of a step wait in
// temporary files (the step's codes come first in the document) and are
// copied into place when the step ends. The file is put in place by finish;
// until then it is a temporary beside it.
class JsonStream final : public TranscriptSink {
 public:
  explicit JsonStream(std::string path);
  ~JsonStream() override;
  JsonStream(const JsonStream&) = delete;
  JsonStream& operator=(const JsonStream&) = delete;

  void object(const nlohmann::json& object, const RowSources& sources) override;
  void message(const nlohmann::json& message) override;
  void endStep(const nlohmann::json& step) override;
  // Ends the document and renames it into place; throws std::runtime_error
  // when the file cannot be written.
  void finish();

 private:
  std::string path_, temp_;
  std::FILE* out_ = nullptr;
  std::FILE* objects_ = nullptr;
  std::FILE* messages_ = nullptr;
  size_t nObjects_ = 0, nMessages_ = 0, nSteps_ = 0;
  bool failed_ = false;
};

}  // namespace vorn
