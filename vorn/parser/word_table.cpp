/*
 * Builds the two-way mapping between a grammar's terminal numbers and their names, for scanning
 * and for messages. Terminals count from 1: value classes first, then words and operators, and
 * last the end marker. The constructor fills the tables once; the other methods just read them.
 */
#include "vorn/parser/word_table.h"

#include <cctype>

namespace vorn {

namespace {
bool plainName(std::string_view s) {
  if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

// Value classes as a message names them.
const char* const kClassNames[] = {
    nullptr, "\";\"", "a name", "a quoted string", "an integer", "a number", "a two-level name", "a format",
    "a date literal", "a time literal", "a datetime literal", "a missing value", "a name literal",
};
}  // namespace

WordTable::WordTable(const StmtGrammar& g) {
  terminalCount_ = g.terminalCount;
  valueClassCount_ = g.valueClassCount;
  // Entry 0 stays empty, since token 0 means that nothing was found.
  names_.resize(terminalCount_ + 1);
  nameLike_.assign(terminalCount_ + 1, false);
  for (int t = 1; t <= terminalCount_; ++t) {
    // Each name is stored as a length byte followed by its characters.
    const uint8_t* p = g.termNames + g.termNameOffset[t - 1];
    names_[t].assign(reinterpret_cast<const char*>(p + 1), p[0]);
    if (!isWord(t)) continue;
    std::string upper = names_[t];
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // If two terminals share a name, the lower number keeps it.
    byName_.emplace(upper, t);
    nameLike_[t] = plainName(upper);
    if (!nameLike_[t] && upper.size() > longestOp_) longestOp_ = upper.size();
  }
}

int WordTable::lookup(std::string_view upperText) const {
  auto it = byName_.find(std::string(upperText));
  return it == byName_.end() ? 0 : it->second;
}

std::string_view WordTable::name(int token) const {
  return token >= 1 && token <= terminalCount_ ? std::string_view(names_[token]) : std::string_view();
}

int WordTable::longestOperator(std::string_view text, size_t& length) const {
  // Longer texts are tried first, so <= is not cut short to < where both exist.
  for (size_t n = std::min(longestOp_, text.size()); n > 0; --n) {
    std::string s(text.substr(0, n));
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto it = byName_.find(s);
    if (it != byName_.end() && !nameLike_[it->second]) {
      length = n;
      return it->second;
    }
  }
  length = 0;
  return 0;
}

std::string WordTable::describe(int token) const {
  if (token == terminalCount_) return "the end of the statement";
  // Value classes above 12 have no wording here and show the grammar's name.
  if (token >= 1 && token <= 12) return kClassNames[token];
  if (token >= 1 && token <= valueClassCount_) return names_[token];
  if (nameLike(token)) return names_[token];
  return "\"" + std::string(name(token)) + "\"";
}

}  // namespace vorn
