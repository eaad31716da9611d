// hostSettingText and the locale upper-casing.
#include "vorn/language/settings.h"

#include <map>
#include <mutex>

#include "host/entries.h"
#include "host/model_parse.h"
#include "vorn/core/host.h"
#include "vorn/language/language.h"
#include "vorn/core/service_entry.h"

namespace vorn {
namespace {

// Guards the map for readers and writers alike; settings() takes no lock itself, so every use of
// the map holds this one first.
std::mutex gSettingsMutex;
std::map<std::string, std::string>& settings() {
  static std::map<std::string, std::string> s;
  return s;
}

// Changes only a to z, so that "debug" and "Debug" both become the key DEBUG, while bytes outside
// ASCII stay as they are.
std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

// An absent setting gives null and length 0, while one set to an empty text gives a non-null
// pointer and length 0. The pointer leads into the stored string, so it holds only until that
// setting is set again or cleared.
const char* settingText(const char* name, int32_t* length) {
  if (length) *length = 0;
  if (!name) return nullptr;
  std::lock_guard<std::mutex> lock(gSettingsMutex);
  auto it = settings().find(upper(name));
  if (it == settings().end()) return nullptr;
  if (length) *length = static_cast<int32_t>(it->second.size());
  return it->second.c_str();
}

// Our locale is the host's one upper-case table.
void upcaseLocale(char* text, int32_t length, HostLocale*) {
  const uint8_t* table = currentHost().ctx()->upcase;
  // The cast to an unsigned byte keeps the index within 0 to 255 where char is signed.
  for (int32_t i = 0; text && i < length; ++i) text[i] = static_cast<char>(table[static_cast<uint8_t>(text[i])]);
}

}  // namespace

void setHostSetting(const std::string& name, const std::string& value) {
  std::lock_guard<std::mutex> lock(gSettingsMutex);
  settings()[upper(name)] = value;
}

void clearHostSetting(const std::string& name) {
  std::lock_guard<std::mutex> lock(gSettingsMutex);
  settings().erase(upper(name));
}

void registerSettingServices(Host& h) {
  h.setEntry(HostKernel, hostentry::kKernSettingText, VORN_SERVICE(HostSettingTextFn, settingText));
  h.setEntry(HostCore, hostentry::kCoreUpcaseLocale, VORN_SERVICE(HostUpcaseLocaleFn, upcaseLocale));
}

void registerLanguageServices(Host& h) {
  registerItemServices(h);
  registerNameListServices(h);
  registerSettingServices(h);
  registerTraceLogServices(h);
}

}  // namespace vorn
