/*
 * Turns the text of one step into statement nodes and reports what is wrong with it. run() scans
 * the text and hands each statement to parseStatement, which wraps its tokens in items, appends an
 * end marker and lets the table-driven parser work on input_. The parser calls back: onAction
 * carries out grammar actions, onMatch collects names, onSyntaxError words the messages,
 * makeLexeme and onInputChanged serve error repair. A token has two faces, the lexeme the parser
 * reads and the record the module reads, tied together by owner. fail() keeps the first failure
 * status in state_, which run() returns.
 */
#include "vorn/parser/step_parse.h"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "host/msgarg.h"
#include "vorn/core/host.h"
#include "vorn/data/library.h"

namespace vorn {

namespace {
// Messages of the host parser (catalogue 0).
enum : int32_t {
  kMsgSyntax = 100,
  kMsgScan = 101,
  kMsgTooManyErrors = 113,
  // Takes the arguments of kMsgSyntax with the hint after them.
  kMsgSyntaxHint = 170,
};

// Edit distance of two texts, ignoring case.
size_t editDistance(std::string_view a, std::string_view b) {
  // One row of the distance table is kept: after round i, row[j] is the distance between the first
  // i characters of a and the first j of b. Swapped letters cost two, so MODLE is 2 away from
  // MODEL.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diag = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      // The value from the previous round is saved before it is overwritten, as the next column
      // needs it as its diagonal.
      const size_t up = row[j];
      const bool same = std::toupper(static_cast<unsigned char>(a[i - 1])) ==
                        std::toupper(static_cast<unsigned char>(b[j - 1]));
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (same ? 0 : 1)});
      diag = up;
    }
  }
  return row[b.size()];
}

// A word of the grammar that is within this distance of the word found is
// offered as what was meant.
constexpr size_t kSuggestDistance = 2;
constexpr size_t kShown = 8;

// The expected terminals as a person should read them: no internal words
// (those ending in "$"), the words closest to the one found first, then the
// value classes and operators, then the other words in alphabetical order;
// at most kShown of them.
std::vector<int> rankExpected(const WordTable& words, const std::vector<int>& expected, std::string_view found) {
  std::vector<std::pair<size_t, int>> close;
  std::vector<int> classes, others;
  for (int t : expected) {
    const std::string_view name = words.name(t);
    if (words.isWord(t) && !name.empty() && name.back() == '$') continue;
    if (!words.nameLike(t)) {
      classes.push_back(t);
      continue;
    }
    // With no word found, the distance is set just past the limit, so no terminal counts as close.
    const size_t d = found.empty() ? kSuggestDistance + 1 : editDistance(found, name);
    // The distance must also be less than the length of the word found; otherwise X would be close
    // to BY (distance 2) although they share no letter.
    if (d <= kSuggestDistance && d < found.size()) close.emplace_back(d, t);
    else others.push_back(t);
  }
  // The sort is stable, so words at equal distance keep their order in expected.
  std::stable_sort(close.begin(), close.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // The full ranking is returned, not cut at kShown, because joinExpected needs its size to count
  // the terminals it leaves out.
  std::vector<int> out;
  for (const auto& c : close) out.push_back(c.second);
  out.insert(out.end(), classes.begin(), classes.end());
  out.insert(out.end(), others.begin(), others.end());
  return out;
}

std::string joinExpected(const WordTable& words, const std::vector<int>& ranked) {
  std::vector<std::string> parts;
  for (int t : ranked)
    if (parts.size() < kShown) parts.push_back(words.describe(t));
  if (parts.empty()) return "nothing more";
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    // Three terminals read as "A, B or C". With ten, eight are joined by commas and the tail "or
    // one of 2 others" takes the place of the last "or".
    if (i > 0) out += (i + 1 == parts.size() && ranked.size() <= kShown) ? " or " : ", ";
    out += parts[i];
  }
  if (ranked.size() > kShown) out += fmt::format(" or one of {} others", ranked.size() - kShown);
  return out;
}
}  // namespace

// words_ must be declared before parser_ in the class, since parser_ is built from it. The body
// stores pointers to this object in its own members, which is why the class cannot be copied.
StepParse::StepParse(const StmtGrammar& g, ModelParseState* state, ModelActionRoutine action,
                     StmtCallbackRoutine callback, ParserHostState& host)
    : g_(g),
      words_(g),
      parser_(g, words_),
      state_(state),
      action_(action),
      callback_(callback),
      host_(host),
      nodes_(host.arena),
      lib_(dataLibrary()) {
  parserData_.engine = this;
  parserData_.tokenizer = &tokenizer_;
  tokenizer_.parse = this;
}

void StepParse::fail(int16_t status) {
  // The first status wins; a later failure does not replace it.
  if (state_->parseStatus == 0) state_->parseStatus = status;
}

void StepParse::errorAt(const Lexeme& at, int32_t number, std::initializer_list<HostMsgArg> rest) {
  // After a syntax error, the rest of the statement is what the repair made
  // of it: an error found there would be about the repair, not the program.
  if (stmtErrors_ > 0 && number != kMsgSyntax && number != kMsgSyntaxHint) {
    // The message is held back, but the step still counts as failed.
    fail();
    return;
  }
  // The line and column lead the arguments of each message issued here, before the caller's own.
  std::vector<HostMsgArg> args{msgInt(at.line), msgInt(at.column)};
  args.insert(args.end(), rest.begin(), rest.end());
  currentHost().issue(0, number, args);
  fail();
}

StepParse::Item* StepParse::addItem(Lexeme lx) {
  // A deque keeps its elements in place when it grows at the end, so the pointers to items held in
  // input_, owner and the records stay valid.
  items_.emplace_back();
  Item& it = items_.back();
  it.lx = std::move(lx);
  // The owner is set after the move, when the lexeme has reached its final address.
  it.lx.owner = &it;
  const bool word = words_.isWord(it.lx.token);
  if (it.lx.token == kTokName || it.lx.token == kTokCompound) {
    it.info = it.lx.value;
    for (char& c : it.info) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  } else {
    it.info = word ? it.lx.value : it.lx.value;
  }
  HostToken& r = it.rec;
  r.kind = it.lx.token;
  r.line = it.lx.line;
  r.column = it.lx.column;
  r.number = it.lx.number;
  // The length field has 16 bits: a text of 70000 characters reports 65535.
  r.length = static_cast<uint16_t>(std::min<size_t>(it.lx.text.size(), 0xFFFF));
  // The record borrows the lexeme's buffer, so lx.text must not be changed once the item is built.
  r.text = it.lx.text.c_str();
  r.hostExt = &it;
  return &it;
}

// Works only on lexemes that went through addItem, which sets their owner.
static HostToken* recordOf(const Lexeme& lx) { return &StepParse::itemOf(lx)->rec; }

int32_t StepParse::run() {
  ScannedStep scanned = scanStatements(host_.text, host_.line, host_.column, words_);
  // Scan errors mark the step as failed, but the statements are still parsed so that their errors
  // are reported too.
  for (const ScanError& e : scanned.errors) {
    currentHost().issue(0, kMsgScan, std::vector<HostMsgArg>{msgInt(e.line), msgInt(e.column), msgCStr(e.message.c_str())});
    fail();
  }
  // parseStatus is not cleared with the other fields, because a scan error may have set it just
  // above.
  state_->stmtList = nullptr;
  state_->curStmt = nullptr;
  state_->dataSet = nullptr;
  state_->effectSlot = 0;
  host_.by = ByMarks{};
  for (size_t i = 0; i < scanned.statements.size(); ++i) {
    // The count runs over the whole step, unlike stmtErrors_, which starts again with each
    // statement.
    if (stepErrors_ >= kMaxErrorsPerStep) {
      currentHost().issue(0, kMsgTooManyErrors, std::vector<HostMsgArg>{msgInt(kMaxErrorsPerStep)});
      break;
    }
    parseStatement(scanned.statements[i], i + 1 == scanned.statements.size());
    // Without an input data set no name of the statements can be found; the
    // procedure says that there is none, which is the one error to read.
    if (i == 0 && state_->dataSet == nullptr && state_->parseStatus == 0) break;
  }
  if (host_.dumpNodes) {
    const std::string dump = dumpStatementList(state_->stmtList, &lib_, state_->dataSet);
    if (host_.dumpSink) {
      host_.dumpSink(dump);
    } else {
      std::fputs(dump.c_str(), stdout);
      std::fflush(stdout);
    }
  }
  return state_->parseStatus;
}

void StepParse::parseStatement(std::vector<Lexeme>& lexemes, bool) {
  input_.clear();
  // The lexemes are moved into items_, which is not emptied between statements, so records from
  // earlier statements remain valid.
  for (Lexeme& lx : lexemes) input_.push_back(&addItem(std::move(lx))->lx);
  Lexeme end;
  end.token = words_.endToken();
  if (!input_.empty()) {
    end.line = input_.back()->line;
    // The end marker sits just past the last token: after a ";" in column 20 it is in column 21.
    end.column = input_.back()->column + static_cast<int>(input_.back()->text.size());
  } else {
    end.line = host_.line;
    end.column = host_.column;
  }
  input_.push_back(&addItem(std::move(end))->lx);
  // Positions must be set before the callback runs, because tokenNext finds its way by them.
  onInputChanged(0);

  stmtErrors_ = 0;
  current_ = nullptr;
  target_ = nullptr;
  targetKind_ = 0;
  targetSlot_ = -1;
  itemOpen_ = false;
  itemNames_.clear();
  dsName_ = nullptr;
  lastMatched_ = 0;
  byDescending_ = false;
  label_.clear();
  keyword_ = nullptr;
  // A statement label is a name and ":" before the keyword.
  size_t kw = 0;
  // The size counts the end marker, so a bare "A :" has three entries and input_[2] still exists;
  // the keyword is then the end marker itself.
  if (input_.size() > 2 && (input_[0]->token == kTokName || words_.nameLike(input_[0]->token)) &&
      input_[1]->text == ":") {
    label_ = input_[0]->text;
    kw = 2;
  }
  keyword_ = recordOf(*input_[kw]);

  // The active parse and keyword_ are in place before the callback, which may already ask for
  // tokens.
  host_.active = this;
  if (callback_) callback_();
  parser_.parse(input_, *this);
  // Skips made during the statement are undone once it is parsed.
  restoreSkipped();
}

void StepParse::onInputChanged(size_t from) {
  // Entries before from have not moved and keep their positions.
  for (size_t k = from; k < input_.size(); ++k) recordOf(*input_[k])->position = static_cast<int32_t>(k);
}

Lexeme* StepParse::makeLexeme(int terminal, const Lexeme& at) {
  Lexeme lx;
  lx.token = terminal;
  lx.line = at.line;
  lx.column = at.column;
  lx.text = std::string(words_.name(terminal));
  lx.value = lx.text;
  // The mark keeps an inserted token out of name lists and stops numeric() from accepting it as a
  // value.
  lx.synthetic = true;
  return &addItem(std::move(lx))->lx;
}

std::string StepParse::describeFound(const Lexeme& lx) const {
  if (lx.token == words_.endToken()) return "the end of the step";
  switch (lx.token) {
    case kTokEndStmt: return "\";\"";
    case kTokName: return "the name " + lx.text;
    case kTokQs: return "the string " + lx.text;
    case kTokInt:
    case kTokNbr: return "the number " + lx.text;
    default: break;
  }
  // A plain word is shown upper-cased and bare, an operator as written and in quotes: model reads
  // as MODEL, = as "=".
  if (words_.isWord(lx.token)) return words_.nameLike(lx.token) ? lx.value : "\"" + lx.text + "\"";
  return lx.text;
}

void StepParse::onSyntaxError(size_t pos, const std::vector<int>& expected) {
  // Both counters go up before the message is issued; giveUp() compares them with the limits.
  ++stmtErrors_;
  ++stepErrors_;
  const Lexeme& at = la(pos);
  const std::string found = describeFound(at);
  const bool nameExpected = std::find(expected.begin(), expected.end(), kTokName) != expected.end();
  const bool wordFound = at.token == kTokName || words_.nameLike(at.token);
  // Only a word is compared with the expected words; for a number or string the text passed is
  // empty and nothing ranks as close.
  const std::vector<int> ranked = rankExpected(words_, expected, wordFound ? std::string_view(at.text) : "");
  std::string want = joinExpected(words_, ranked), hint;
  if (nameExpected && at.text == "+") {
    // R's formula habit.
    want = "a variable name";
    hint = "effects are separated by blanks, not +.";
  } else if (nameExpected && at.token == kTokCompound && at.text.find('.') != std::string::npos) {
    hint = "a name with a dot, as R writes it, is written as a name literal: '" + at.text + "'n.";
  } else if (pos == 1 && (la(0).token == kTokName || words_.nameLike(la(0).token)) && !statementLike(la(0).text).empty()) {
    // A misspelt statement keyword reads as a statement label.
    hint = la(0).text + " is not a statement; did you mean " + statementLike(la(0).text) + "?";
  } else if (wordFound && !ranked.empty() && words_.nameLike(ranked[0]) &&
             editDistance(at.text, words_.name(ranked[0])) <= kSuggestDistance &&
             editDistance(at.text, words_.name(ranked[0])) < at.text.size()) {
    // The distance was tested again because ranked[0] can be a distant word when no close one was
    // expected.
    hint = "did you mean " + std::string(words_.name(ranked[0])) + "?";
  }
  if (hint.empty()) errorAt(at, kMsgSyntax, {msgCStr(found.c_str()), msgCStr(want.c_str())});
  else errorAt(at, kMsgSyntaxHint, {msgCStr(found.c_str()), msgCStr(want.c_str()), msgCStr(hint.c_str())});
}

void StepParse::onMatch(int terminal, size_t pos) {
  Lexeme& lx = *input_[pos];
  if (terminal == kTokName && lx.token != kTokName) {
    // A word taken as a name: from here on it is one.
    lx.token = kTokName;
    // The value goes back to the spelling in the program, as the scanner had upper-cased it as a
    // word.
    lx.value = lx.text;
    itemOf(lx)->rec.kind = kTokName;
  }
  lastMatched_ = terminal;
  const bool name = terminal == kTokName || terminal == kTokVLiteral;
  if (!name || lx.synthetic || !target_) return;
  // A list of new names takes each name at once. For other lists the names are gathered while an
  // item is open.
  if (targetKind_ == kListNewNames) {
    nodes_.addName(target_, lx.value);
  } else if (itemOpen_) {
    itemNames_.push_back(&lx);
  }
}

void StepParse::restoreSkipped() {
  // Going backwards matters when one record was skipped twice: the second copy is written first,
  // then the original saved by the first skip.
  for (auto it = skipped_.rbegin(); it != skipped_.rend(); ++it) *it->first = it->second;
  skipped_.clear();
}

HostToken* StepParse::keywordItem() { return keyword_; }

HostToken* StepParse::tokenNext(HostTokenizer* tz, const HostToken* token) {
  // The statement's tokens end before the end marker.
  const size_t count = input_.empty() ? 0 : input_.size() - 1;
  // A null token asks for the first token of the statement.
  size_t next = 0;
  if (token) {
    // A token at or past the end has no successor. This also covers the empty record left by
    // tokenSkip, whose position equals count.
    if (token->position < 0 || static_cast<size_t>(token->position) >= count) return tz->last = nullptr;
    next = static_cast<size_t>(token->position) + 1;
  }
  tz->last = next < count ? recordOf(*input_[next]) : nullptr;
  return tz->last;
}

void StepParse::tokenSkip(HostTokenizer* tz) {
  HostToken* r = tz->last;
  if (!r) return;
  // The old content is saved before it is overwritten, for restoreSkipped. The lexeme is
  // untouched, so the parser's own input does not change.
  skipped_.emplace_back(r, *r);
  const size_t count = input_.empty() ? 0 : input_.size() - 1;
  // The copied record brings its position along. Skipping at 3 leaves position 4, so a second skip
  // takes token 5 and tokenNext also goes on to 5.
  const size_t next = static_cast<size_t>(r->position) + 1;
  if (r->position >= 0 && next < count) {
    *r = *recordOf(*input_[next]);
  } else {
    // Past the statement's last token: an empty record.
    HostToken empty{};
    empty.position = static_cast<int32_t>(count);
    empty.text = "";
    *r = empty;
  }
}

bool StepParse::numeric(const Lexeme& lx) const {
  switch (lx.token) {
    case kTokInt:
    case kTokNbr:
    case kTokDate:
    case kTokTime:
    case kTokDateTime:
    // An inserted token has the right class but no value read from the program.
    case kTokMissing: return !lx.synthetic;
    default: return false;
  }
}

StmtSlot* StepParse::slot(int k) const {
  // Slot numbers run from 0 to maxSlot inclusive; without a current node there is no slot.
  if (!current_ || k < 0 || k > current_->maxSlot) return nullptr;
  return &current_->slots[k];
}

void StepParse::onAction(int action, size_t pos) {
  // Action numbers start at 1, the tables at 0.
  if (action < 1) return;
  const uint16_t opcode = g_.actionOpcode[action - 1];
  Args a;
  const int16_t idx = g_.actionArgIndex[action - 1];
  if (idx >= 0) {
    // The entry at idx is the count and the values follow: with idx 5 and a count of 2, the values
    // are entries 6 and 7.
    a.n = g_.actionArgs[idx];
    a.v = g_.actionArgs + idx + 1;
  }
  // Opcodes without a handler are passed over.
  if (Handler h = handlerFor(opcode)) {
    // A name event's token is the one that follows it: the look-ahead.
    actionAt_ = &la(pos);
    (this->*h)(a, pos);
    actionAt_ = nullptr;
  }
}

std::string StepParse::statementLike(const std::string& text) const {
  const std::vector<int> start{g_.startSymbol};
  // The candidates are the terminals that can begin a statement, ranked by closeness to the text.
  const std::vector<int> ranked = rankExpected(words_, parser_.expectedAsWritten(start, parser_.expected(start)), text);
  if (ranked.empty() || !words_.nameLike(ranked[0])) return "";
  const size_t d = editDistance(text, words_.name(ranked[0]));
  return d <= kSuggestDistance && d < text.size() ? std::string(words_.name(ranked[0])) : "";
}

std::string StepParse::place() const {
  // Outside an action there is no look-ahead to point at.
  if (!actionAt_) return "";
  return fmt::format("Line {}, column {}", actionAt_->line, actionAt_->column);
}

}  // namespace vorn
