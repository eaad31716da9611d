// Table-driven LL(1) parsing of one statement over a StmtGrammar, with
// least-cost error repair (deletion and insertion costs, cheapest terminal
// strings) so that one pass reports every syntax error.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/grammar.h"
#include "vorn/parser/scanner.h"
#include "vorn/parser/word_table.h"

namespace vorn {

// The statement's input: lexemes in order, the end marker last. Repairs
// insert and delete entries; the lexemes themselves stay where they are.
using TokenStream = std::vector<Lexeme*>;

class ParseSink {
 public:
  virtual ~ParseSink() = default;
  // Parse action `action` (1-based) with the look-ahead at input[pos].
  virtual void onAction(int action, size_t pos) = 0;
  // input[pos] was matched as terminal `terminal` (NAMEX for a word taken as a name).
  virtual void onMatch(int terminal, size_t pos) = 0;
  // A syntax error at input[pos]; expected holds the acceptable terminals.
  virtual void onSyntaxError(size_t pos, const std::vector<int>& expected) = 0;
  // A lexeme made by the repair, to be inserted (the sink owns it).
  virtual Lexeme* makeLexeme(int terminal, const Lexeme& at) = 0;
  // The input changed (positions from `from` on moved).
  virtual void onInputChanged(size_t from) = 0;
  // True when the statement is to be given up (the sink decides when).
  virtual bool giveUp() = 0;
};

class LLParser {
 public:
  LLParser(const StmtGrammar& g, const WordTable& words);

  // Parses input (which must end with the end marker). Returns the number of
  // syntax errors found.
  int parse(TokenStream& input, ParseSink& sink);

  // Rule chosen for nonterminal symbol X on token t, -1 for none; a word
  // with no entry of its own is tried as a name.
  int predict(int X, int t) const;
  bool accepts(int X, int t) const { return X == t || (!wordsAsWritten_ && X == kTokName && words_.nameLike(t)); }
  // Shifts as many of toks as the parser accepts from stack (left as it
  // is); returns how many were shifted.
  size_t simulate(const std::vector<int>& stack, const std::vector<int>& toks) const;
  // The terminals acceptable next from stack.
  std::vector<int> expected(const std::vector<int>& stack) const;
  // Of those, the ones a person would write there: value classes, and the
  // words the grammar names at that point (not those taken only as names).
  std::vector<int> expectedAsWritten(const std::vector<int>& stack, const std::vector<int>& acceptable) const;

 private:
  struct Repair {
    int cost = -1;
    size_t deletions = 0;
    std::vector<int> insert;
  };
  int entry(int n, int t) const;
  void pushBody(std::vector<int>& stack, int rule) const;
  void cheapest(int X, std::vector<int>& out) const;
  bool findRepair(const std::vector<int>& stack, const std::vector<int>& acceptable, const TokenStream& input,
                  size_t pos, Repair& best) const;

  const StmtGrammar& g_;
  const WordTable& words_;
  int terminals_;
  mutable bool wordsAsWritten_ = false;  // words are not taken as names (expectedAsWritten)
};

}  // namespace vorn
