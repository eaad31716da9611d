#include "vorn/parser/ll_parser.h"

#include <algorithm>
#include <cstdlib>

namespace vorn {

namespace {
// Bounds that keep any input from taking long: the parser's stack, the
// steps of one simulation, the tokens a repair may delete, the stack symbols
// whose cheapest strings a repair may insert, and the tokens after the error
// that a repair must let through.
constexpr size_t kMaxStack = 4096;
constexpr size_t kSimulationSteps = 20000;
constexpr size_t kMaxDeletions = 6;
constexpr size_t kMaxCompletion = 6;
constexpr size_t kCheckAhead = 2;
}  // namespace

LLParser::LLParser(const StmtGrammar& g, const WordTable& words)
    : g_(g), words_(words), terminals_(g.terminalCount) {}

int LLParser::entry(int n, int t) const {
  if (n < 0 || t < 1 || t > terminals_) return -1;
  const int idx = g_.rowBase[n] + t;
  if (idx < 0 || idx >= g_.parseEntryCount) return -1;
  const int e = g_.parseTable[idx];
  if (e == 0) return -1;
  const int r = std::abs(e) - 1;
  return g_.ruleLeft[r] == n ? r : -1;
}

int LLParser::predict(int X, int t) const {
  const int n = X - g_.startSymbol;
  int r = entry(n, t);
  if (r < 0 && !wordsAsWritten_ && words_.nameLike(t)) r = entry(n, kTokName);
  return r;
}

void LLParser::pushBody(std::vector<int>& stack, int rule) const {
  const int16_t* body = g_.ruleBodies + g_.ruleStarts[rule];
  // Stored last symbol first: pushing in order leaves the first on top.
  for (int k = 1; k <= body[0]; ++k) stack.push_back(body[k]);
}

size_t LLParser::simulate(const std::vector<int>& stack, const std::vector<int>& toks) const {
  // The symbols pushed here sit on top of the untouched part of stack (the
  // first `depth` of its entries), so stack is never copied.
  thread_local std::vector<int> top;
  top.clear();
  size_t depth = stack.size();
  size_t k = 0;
  for (size_t steps = 0; (depth > 0 || !top.empty()) && k < toks.size() && steps < kSimulationSteps; ++steps) {
    const int X = top.empty() ? stack[depth - 1] : top.back();
    auto pop = [&] {
      if (top.empty()) {
        --depth;
      } else {
        top.pop_back();
      }
    };
    if (X < 0) {
      pop();
    } else if (X <= terminals_) {
      if (!accepts(X, toks[k])) return k;
      pop();
      ++k;
    } else {
      const int r = predict(X, toks[k]);
      if (r < 0 || top.size() > kMaxStack) return k;
      pop();
      pushBody(top, r);
    }
  }
  return k;
}

std::vector<int> LLParser::expected(const std::vector<int>& stack) const {
  std::vector<int> out;
  for (int t = 1; t <= terminals_; ++t)
    if (simulate(stack, {t}) == 1) out.push_back(t);
  return out;
}

std::vector<int> LLParser::expectedAsWritten(const std::vector<int>& stack, const std::vector<int>& acceptable) const {
  std::vector<int> out;
  wordsAsWritten_ = true;
  for (int t : acceptable)
    if (!words_.isWord(t) || simulate(stack, {t}) == 1) out.push_back(t);
  wordsAsWritten_ = false;
  return out;
}

// The cheapest terminal string of symbol X (a terminal is its own).
void LLParser::cheapest(int X, std::vector<int>& out) const {
  if (X < 0) return;
  if (X <= terminals_) {
    out.push_back(X);
    return;
  }
  const uint16_t* s = g_.cheapStrings + g_.cheapIndex[X - g_.startSymbol];
  out.insert(out.end(), s + 1, s + 1 + s[0]);
}

// Least-cost repair at input[pos]: delete up to kMaxDeletions tokens, then
// insert nothing, one terminal or the cheapest completion of the top stack
// symbols, such that the parser then accepts the next kCheckAhead tokens.
// Ties go to fewer deletions, then to the earlier candidate.
bool LLParser::findRepair(const std::vector<int>& stack, const std::vector<int>& acceptable,
                          const TokenStream& input, size_t pos, Repair& best) const {
  // Only a terminal the parser accepts here can begin an insertion.
  std::vector<std::vector<int>> inserts;
  inserts.push_back({});
  for (int t : acceptable)
    if (t != words_.endToken()) inserts.push_back({t});
  std::vector<int> completion;
  size_t used = 0;
  for (size_t i = stack.size(); i > 0 && used < kMaxCompletion; --i) {
    const int X = stack[i - 1];
    if (X < 0) continue;
    if (X == words_.endToken()) break;
    cheapest(X, completion);
    ++used;
    if (!completion.empty() && completion.size() <= 16) inserts.push_back(completion);
  }
  auto costOf = [&](const std::vector<int>& ins) {
    int c = 0;
    for (int t : ins) c += g_.insertCost[t - 1];
    return c;
  };

  int delCost = 0;
  for (size_t d = 0; d <= kMaxDeletions && pos + d < input.size(); ++d) {
    if (d > 0) {
      const int dt = input[pos + d - 1]->token;
      if (dt == words_.endToken() || dt == kTokEndStmt) break;
      delCost += g_.deleteCost[dt - 1];
    }
    if (best.cost >= 0 && delCost >= best.cost) break;
    std::vector<int> ahead;
    for (size_t k = pos + d; k < input.size() && ahead.size() < kCheckAhead; ++k) ahead.push_back(input[k]->token);
    for (const std::vector<int>& ins : inserts) {
      if (d == 0 && ins.empty()) continue;
      const int total = delCost + costOf(ins);
      if (best.cost >= 0 && total >= best.cost) continue;
      std::vector<int> seq = ins;
      seq.insert(seq.end(), ahead.begin(), ahead.end());
      if (simulate(stack, seq) == seq.size()) {
        best.cost = total;
        best.deletions = d;
        best.insert = ins;
      }
    }
  }
  return best.cost >= 0;
}

int LLParser::parse(TokenStream& input, ParseSink& sink) {
  std::vector<int> stack{g_.startSymbol};
  size_t pos = 0;
  int errors = 0;
  while (!stack.empty() && pos < input.size()) {
    if (sink.giveUp()) break;
    const int X = stack.back();
    const int t = input[pos]->token;
    if (X < 0) {
      stack.pop_back();
      sink.onAction(-X, pos);
      continue;
    }
    if (X <= terminals_) {
      if (accepts(X, t)) {
        stack.pop_back();
        sink.onMatch(X, pos);
        ++pos;
        if (X == words_.endToken()) break;
        continue;
      }
    } else if (stack.size() < kMaxStack) {
      const int r = predict(X, t);
      if (r >= 0) {
        stack.pop_back();
        pushBody(stack, r);
        continue;
      }
    }
    // A syntax error: report it, then repair the input and go on.
    ++errors;
    const std::vector<int> acceptable = expected(stack);
    sink.onSyntaxError(pos, expectedAsWritten(stack, acceptable));
    Repair fix;
    if (sink.giveUp() || !findRepair(stack, acceptable, input, pos, fix)) break;
    if (fix.deletions > 0) input.erase(input.begin() + pos, input.begin() + pos + fix.deletions);
    for (size_t k = 0; k < fix.insert.size(); ++k)
      input.insert(input.begin() + pos + k, sink.makeLexeme(fix.insert[k], *input[std::min(pos + k, input.size() - 1)]));
    sink.onInputChanged(pos);
  }
  return errors;
}

}  // namespace vorn
