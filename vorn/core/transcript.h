// What a run of the host produced: per step, every published object and every
// message, and the step's codes. The listing and the JSON are written from it.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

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

class Transcript {
 public:
  using Listener = std::function<void(const nlohmann::json& object)>;

  void beginStep(const std::string& name);
  // The statements of the current step as the program file has them.
  void setStepProgram(const std::string& text) { currentStep()["program"] = text; }
  void addObject(nlohmann::json object);
  void addMessage(int32_t catalog, int32_t number, char severity, nlohmann::json args, const std::string& text);
  void endStep(int32_t returnCode, int32_t abortCode);

  // The BY group the step is in (none outside BY groups). Every object and
  // message added meanwhile carries it as "by", "byGroup" and "byLine".
  void setByGroup(std::optional<ByGroupInfo> g) { byGroup_ = std::move(g); }
  const std::optional<ByGroupInfo>& byGroup() const { return byGroup_; }
  // Adds the current BY group's fields to an object or message.
  void stamp(nlohmann::json& item) const;

  // Listing writer: told of each object as it is published.
  void setListener(Listener l) { listener_ = std::move(l); }

  const nlohmann::json& document() const { return doc_; }
  nlohmann::json& currentStep();
  bool inStep() const { return open_; }

 private:
  nlohmann::json doc_ = {{"steps", nlohmann::json::array()}};
  bool open_ = false;
  Listener listener_;
  std::optional<ByGroupInfo> byGroup_;
};

}  // namespace vorn
