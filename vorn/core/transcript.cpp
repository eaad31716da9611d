#include "vorn/core/transcript.h"

namespace vorn {

void Transcript::beginStep(const std::string& name) {
  doc_["steps"].push_back({{"name", name},
                           {"objects", nlohmann::json::array()},
                           {"messages", nlohmann::json::array()},
                           {"returnCode", 0},
                           {"abortCode", 0}});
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

void Transcript::addObject(nlohmann::json object) {
  nlohmann::json& step = currentStep();
  stamp(object);
  step["objects"].push_back(std::move(object));
  if (listener_) listener_(step["objects"].back());
}

void Transcript::addMessage(int32_t catalog, int32_t number, char severity, nlohmann::json args,
                            const std::string& text) {
  const char* sev = severity == 'E' ? "error" : severity == 'W' ? "warning" : "note";
  nlohmann::json m = {
      {"catalog", catalog}, {"number", number}, {"severity", sev}, {"args", std::move(args)}, {"text", text}};
  stamp(m);
  currentStep()["messages"].push_back(std::move(m));
}

void Transcript::endStep(int32_t returnCode, int32_t abortCode) {
  nlohmann::json& step = currentStep();
  step["returnCode"] = returnCode;
  step["abortCode"] = abortCode;
  open_ = false;
  byGroup_.reset();
}

}  // namespace vorn
