// What a run of the host produced: per step, every published object and every
// message, and the step's codes. The listing and the JSON are written from it.
#pragma once
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace vorn {

class Transcript {
 public:
  using Listener = std::function<void(const nlohmann::json& object)>;

  void beginStep(const std::string& name);
  void addObject(nlohmann::json object);
  void addMessage(int32_t catalog, int32_t number, char severity, nlohmann::json args, const std::string& text);
  void endStep(int32_t returnCode, int32_t abortCode);

  // Listing writer: told of each object as it is published.
  void setListener(Listener l) { listener_ = std::move(l); }

  const nlohmann::json& document() const { return doc_; }
  nlohmann::json& currentStep();
  bool inStep() const { return open_; }

 private:
  nlohmann::json doc_ = {{"steps", nlohmann::json::array()}};
  bool open_ = false;
  Listener listener_;
};

}  // namespace vorn
