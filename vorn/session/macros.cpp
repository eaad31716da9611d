// Macro variables: the %let values of the program, by upper-cased name. A
// number the procedure sets is also recorded in the step's transcript
// ("macros"), so SYSRANDOM and SYSRANEND are shown with the step.
#include <cmath>
#include <cstring>
#include <string>

#include <fmt/format.h>

#include "host/entries.h"
#include "host/session.h"
#include "vorn/core/host.h"
#include "vorn/data/missing.h"
#include "vorn/program/runner.h"
#include "vorn/session/session_services.h"
#include "vorn/core/service_entry.h"

namespace vorn {
namespace {

// The table handle is the host; a session without a host has none.
HostMacroTable* macroTable(void*) { return reinterpret_cast<HostMacroTable*>(&currentHost()); }
void macroTableEnd(HostMacroTable*) {}

std::string upperName(const char* name, int32_t length) {
  std::string n(name ? name : "", name && length > 0 ? static_cast<size_t>(length) : 0);
  for (char& c : n) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return n;
}

const std::string* find(const char* name, int32_t length) {
  auto& vars = macroVariables();
  auto it = vars.find(upperName(name, length));
  return it == vars.end() ? nullptr : &it->second;
}

int32_t getText(HostMacroTable*, const char* name, int32_t length, const char** text, int32_t* textLength) {
  const std::string* v = find(name, length);
  if (!v) return -1;
  if (text) *text = v->data();
  if (textLength) *textLength = static_cast<int32_t>(v->size());
  return 0;
}

// A value that is not a number reads as the ordinary missing value.
int32_t getNum(HostMacroTable*, const char* name, int32_t length, double* value, int32_t, int32_t) {
  const std::string* v = find(name, length);
  if (!v) return -1;
  double d = 0.0;
  size_t used = 0;
  bool ok = false;
  try {
    d = std::stod(*v, &used);
    ok = used == v->size() && std::isfinite(d);
  } catch (const std::exception&) {
  }
  if (value) *value = ok ? d : missingValue('.');
  return 0;
}

int32_t setNum(HostMacroTable*, const char* name, int32_t length, double value, int32_t, int32_t) {
  const std::string n = upperName(name, length);
  const std::string text = std::isfinite(value) ? fmt::format("{}", value) : std::string(".");
  macroVariables()[n] = text;
  Host& h = currentHost();
  std::lock_guard<std::mutex> lock(h.mutex());
  if (h.transcript().inStep()) {
    nlohmann::json& slot = h.transcript().currentStep()["macros"][n];
    if (std::isfinite(value)) slot = value;
    else slot = text;
  }
  return 0;
}

}  // namespace

void registerMacroServices(Host& h) {
  using namespace hostentry;
  h.setEntry(HostLanguage, kLangMacroTable, VORN_SERVICE(HostMacroTableFn, macroTable));
  h.setEntry(HostLanguage, kLangMacroTableEnd, VORN_SERVICE(HostMacroTableEndFn, macroTableEnd));
  h.setEntry(HostMacro, kMacroGetText, VORN_SERVICE(HostMacroGetTextFn, getText));
  h.setEntry(HostMacro, kMacroGetNum, VORN_SERVICE(HostMacroGetNumFn, getNum));
  h.setEntry(HostMacro, kMacroSetNum, VORN_SERVICE(HostMacroSetNumFn, setNum));
}

}  // namespace vorn
