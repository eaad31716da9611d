// The terminals of a statement grammar by name: the scanner's word and
// operator list and the names used in syntax error messages.
#pragma once
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/grammar.h"

namespace vorn {

class WordTable {
 public:
  explicit WordTable(const StmtGrammar& g);

  // Token of a word or operator (text upper-cased), 0 when none.
  int lookup(std::string_view upperText) const;
  std::string_view name(int token) const;
  int terminalCount() const { return terminalCount_; }
  int valueClassCount() const { return valueClassCount_; }
  int endToken() const { return terminalCount_; }
  bool isWord(int token) const { return token > valueClassCount_ && token < terminalCount_; }
  // A word that reads as a plain name (letters, digits, underscores), so it
  // can stand for a name where the grammar expects none of its own meaning.
  bool nameLike(int token) const { return isWord(token) && nameLike_[token]; }
  // Longest operator (a word that is not a plain name) at the start of text.
  int longestOperator(std::string_view text, size_t& length) const;
  // How a terminal reads in a message: "a name", "MODEL", "\"=\"".
  std::string describe(int token) const;

 private:
  std::vector<std::string> names_;
  std::vector<bool> nameLike_;
  std::unordered_map<std::string, int> byName_;
  int terminalCount_ = 0;
  int valueClassCount_ = 0;
  size_t longestOp_ = 1;
};

}  // namespace vorn
