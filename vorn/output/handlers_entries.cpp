// Entries of factoids and equation objects.
#include <fmt/format.h>

#include "vorn/core/host_string.h"
#include "vorn/output/handlers.h"
#include "vorn/output/publish.h"
#include "vorn/output/records.h"
#include "vorn/output/status.h"

namespace vorn::out {

// Does one of two things: appends a new entry with its label, or, when akValueColumn is sent, adds
// a second value to the last entry.
int32_t onFactoidEntry(void* object, void*, int32_t, int32_t count, MsgAttr* records) {
  Factoid& f = static_cast<Factoid&>(nodeOf(object));
  RecordReader r("omAddEntry", count, records);
  if (f.finished) r.fail(kOmWrongState, "the factoid is finished");
  std::optional<int32_t> column = r.integer(akValueColumn, kOptional);
  MsgAttr* valueRec = r.plainValue();
  if (!valueRec) r.fail(kOmMissingRecord, "the entry has no akValue");
  std::optional<nlohmann::json> value = valueRec ? r.value(*valueRec) : std::nullopt;
  if (!r.ok()) return r.reject();
  // An entry with two values takes two messages: first the label and value, then akValueColumn 2
  // with just the other value. The order matters, because the second is stored in entries.back().
  if (column) {
    // The value of the second value column of the entry before.
    if (*column != 2) r.fail(kOmBadValue, fmt::format("there is no value column {}", *column));
    else if (f.entries.empty()) r.fail(kOmWrongState, "a second value comes before any entry");
    if (!r.ok()) return r.reject();
    f.entries.back().value2 = *value;
    return 0;
  }
  // Read only now, since the message for a second value needs no label.
  std::optional<std::string> label = r.text(akLabel, kRequired);
  if (!r.ok()) return r.reject();
  f.entries.push_back(FactoidEntry{*label, *value, std::nullopt, r.unnamedAttrs()});
  return 0;
}

int32_t Factoid::finish(RecordReader& r) {
  if (finished) {
    r.fail(kOmWrongState, "the factoid is already finished");
    return r.reject();
  }
  // Set so that the factoid is published once and onFactoidEntry takes no entries after its JSON
  // is built.
  finished = true;
  step.publish(factoidJson(*this));
  return 0;
}

int32_t onBeginEquation(void* object, void*, int32_t, int32_t count, MsgAttr* records) {
  Equation& e = static_cast<Equation&>(nodeOf(object));
  RecordReader r("omBeginEquation", count, records);
  if (e.published) r.fail(kOmWrongState, "the equation object is released");
  std::optional<std::string> lhs = r.text(akEqName, kRequired);
  std::optional<double> coef = r.real(akEqCoef, kRequired);
  if (!r.ok()) return r.reject();
  // Starts a line with no terms. Entries that follow go to this line until the next
  // omBeginEquation.
  e.lines.push_back(EquationLine{*lhs, *coef, {}});
  return 0;
}

int32_t onEquationEntry(void* object, void*, int32_t, int32_t count, MsgAttr* records) {
  Equation& e = static_cast<Equation&>(nodeOf(object));
  RecordReader r("omAddEntry", count, records);
  if (e.published) r.fail(kOmWrongState, "the equation object is released");
  else if (e.lines.empty()) r.fail(kOmWrongState, "no omBeginEquation came before the entry");
  std::optional<int32_t> n = r.integer(akTermCount, kRequired);
  // A count of zero is accepted, and then the coefficient and name records may be missing.
  const bool needTerms = n && *n > 0;
  MsgAttr* coefs = r.typed(akTermCoefs, vtDoubleArray, needTerms);
  MsgAttr* names = r.typed(akTermNames, vtPointer, needTerms);
  if (!r.ok()) return r.reject();
  // Checked in a second step because the count and both records can be dereferenced only once the
  // reader has found them.
  if (*n < 0) r.fail(kOmBadValue, "the term count is negative");
  else if (needTerms && (!coefs->v.p || !names->v.p)) r.fail(kOmBadValue, "the terms have no coefficients or names");
  if (!r.ok()) return r.reject();
  const double* c = needTerms ? static_cast<const double*>(coefs->v.p) : nullptr;
  const HostString* const* s = needTerms ? static_cast<const HostString* const*>(names->v.p) : nullptr;
  // The two arrays run in parallel and must each hold at least n elements, which cannot be checked
  // here. Coefficients {0.5, -1} with names {"x", "z"} append the terms 0.5 x and -1 z. Another
  // entry message extends the same line.
  for (int32_t i = 0; i < *n; ++i) e.lines.back().terms.push_back(EquationTerm{c[i], stringText(s[i])});
  return 0;
}

}  // namespace vorn::out
