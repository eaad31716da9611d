// The transcript form of the output objects (the shape the README documents).
#pragma once
#include <nlohmann/json.hpp>

#include "vorn/output/objects.h"

namespace vorn::out {

// kind, name, label, template, group (the manager's open groups), dynamics, attrs.
nlohmann::json objectJson(const char* kind, const Header& h, const Manager* m);
// A table holds its rows; plot data holds the placeholder of source 0 (its rows).
nlohmann::json tableJson(const Data& d);
nlohmann::json factoidJson(const Factoid& f);
nlohmann::json equationJson(const Equation& e);

}  // namespace vorn::out
