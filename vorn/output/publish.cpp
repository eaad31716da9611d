/*
 * Builds the JSON that the transcript stores for tables, plot data, factoids and equations. Each
 * builder starts from objectJson for the common members and adds its own content. Nothing is
 * published here; the result is returned to the caller.
 */
#include "vorn/output/publish.h"

#include "vorn/output/cell_types.h"
#include "vorn/output/compact_rows.h"
#include "vorn/output/records.h"

namespace vorn::out {

// The group path is read at the time of the call, so an object must be described while its groups
// are still open. Without a manager the path is empty.
nlohmann::json objectJson(const char* kind, const Header& h, const Manager* m) {
  return {{"kind", kind},
          {"name", h.name},
          {"label", h.label},
          {"template", h.templ},
          {"group", m ? m->groupPath() : nlohmann::json::array()},
          {"dynamics", h.dynamics},
          {"attrs", h.attrs}};
}

// The columns must have types that cellType knows, and a table's rows must exist, as both are
// dereferenced unchecked.
nlohmann::json tableJson(const Data& d) {
  nlohmann::json j = objectJson(d.plot ? "plotdata" : "table", d.header, d.manager);
  nlohmann::json cols = nlohmann::json::array();
  for (const Column& c : d.columns) {
    cols.push_back({{"name", c.header.name},
                    {"label", c.header.label},
                    {"type", cellType(c.type)->name},
                    {"length", c.length},
                    {"width", c.width ? nlohmann::json(*c.width) : nlohmann::json(nullptr)},
                    {"template", c.header.templ},
                    {"dynamics", c.header.dynamics},
                    {"attrs", c.header.attrs}});
  }
  j["columns"] = std::move(cols);
  if (d.plot) {
    // Index 0 obliges whoever publishes this to pass the rows as the first source.
    j["rows"] = rowsPlaceholder(0);
  } else {
    nlohmann::json rows = nlohmann::json::array();
    for (size_t i = 0; i < d.rows->size(); ++i) rows.push_back(d.rows->row(i));
    j["rows"] = std::move(rows);
  }
  return j;
}

nlohmann::json factoidJson(const Factoid& f) {
  nlohmann::json j = objectJson("factoid", f.header, f.manager);
  nlohmann::json entries = nlohmann::json::array();
  for (const FactoidEntry& e : f.entries) {
    nlohmann::json x = {{"label", e.label}, {"value", e.value}, {"attrs", e.attrs}};
    // Left out, not null, when absent: the listing tests for the member's presence.
    if (e.value2) x["value2"] = *e.value2;
    entries.push_back(std::move(x));
  }
  j["entries"] = std::move(entries);
  return j;
}

nlohmann::json equationJson(const Equation& e) {
  nlohmann::json j = objectJson("equation", e.header, e.manager);
  nlohmann::json lines = nlohmann::json::array();
  for (const EquationLine& l : e.lines) {
    nlohmann::json terms = nlohmann::json::array();
    // doubleJson gives missing and infinite coefficients as text, since JSON numbers cannot hold
    // them.
    for (const EquationTerm& t : l.terms) terms.push_back({{"coef", doubleJson(t.coef)}, {"name", t.name}});
    lines.push_back({{"lhs", l.lhs}, {"lhsCoef", doubleJson(l.lhsCoef)}, {"terms", std::move(terms)}});
  }
  j["equations"] = std::move(lines);
  return j;
}

}  // namespace vorn::out
