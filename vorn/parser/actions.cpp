// The parse actions the host carries out, one handler per opcode.
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "vorn/core/host.h"
#include "vorn/data/library.h"
#include "vorn/data/varlist.h"
#include "vorn/parser/step_parse.h"

namespace vorn {

namespace {
enum : int32_t {
  kMsgRangeLow = 102,
  kMsgRangeBoth = 103,
  kMsgDataSet = 104,
  kMsgVarList = 105,
  kMsgDsOptions = 106,
  kMsgNumListStep = 107,
  kMsgNumListRange = 108,
  kMsgDefaultInput = 171,
  kMsgNoObservations = 172,
  kMsgSelectingOption = 175,
};

// Data set options that select rows or variables of an input: a fit that
// ignored them would use data the program left out.
bool selectsData(std::string_view upperName) {
  // The match is exact, so the caller passes the whole name already in upper case.
  for (std::string_view o : {"WHERE", "FIRSTOBS", "OBS", "KEEP", "DROP", "RENAME"})
    if (upperName == o) return true;
  return false;
}
// The most values a single "n TO m BY step" item may expand to.
constexpr double kMaxListValues = 100000;

// Names that differ only after the eighth character come out equal. The cast to unsigned char
// matters because toupper is undefined for negative values.
std::string upper8(std::string_view s) {
  std::string u(s.substr(0, 8));
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}
}  // namespace

void StepParse::opNodeStart(const Args& a, size_t pos) {
  // The node is named after the statement keyword, the token that follows.
  const Lexeme& kw = la(pos);
  current_ = nodes_.start(&state_->stmtList, upper8(kw.text), a.at(0));
  state_->curStmt = current_;
}

// Goes back to the first node of the statement list; opListForm compares current_ with that node
// to recognise BY variables.
void StepParse::opProcCurrent(const Args&, size_t) {
  current_ = state_->stmtList;
  state_->curStmt = current_;
}

void StepParse::opFlag(const Args& a, size_t) {
  const int k = a.at(0);
  // The flags are single bits, so the valid numbers run from 0 to kStmtFlagBytes * 8 - 1; others
  // are ignored.
  if (current_ && k >= 0 && k < kStmtFlagBytes * 8) stmtFlagSet(current_, k);
}

void StepParse::opHostFlag(const Args& a, size_t pos) { opFlag(a, pos); }

void StepParse::opNumber(const Args& a, size_t pos) {
  StmtSlot* s = slot(a.at(0));
  // A token that is not numeric leaves the slot as it was.
  if (s && numeric(la(pos))) nodes_.setNumber(s, la(pos).number);
}

void StepParse::opConst(const Args& a, size_t) {
  if (StmtSlot* s = slot(a.at(0))) nodes_.setNumber(s, a.at(1));
}

void StepParse::opString(const Args& a, size_t pos) {
  StmtSlot* s = slot(a.at(0));
  const Lexeme& lx = la(pos);
  if (s && lx.token == kTokQs && !lx.synthetic) nodes_.setText(s, lx.value);
}

void StepParse::opLabel(const Args& a, size_t) {
  StmtSlot* s = slot(a.at(0));
  if (s && !label_.empty()) nodes_.setLabel(s, label_);
}

// Splits at the first dot: "WORK.A" puts "WORK" in the first slot and "A" in the second. Without a
// dot only the first slot is set and the second stays untouched.
void StepParse::opTwoLevelName(const Args& a, size_t pos) {
  const Lexeme& lx = la(pos);
  if (lx.synthetic) return;
  const size_t dot = lx.token == kTokCompound ? lx.text.find('.') : std::string::npos;
  StmtSlot* first = slot(a.at(0));
  StmtSlot* second = slot(a.at(1));
  if (dot == std::string::npos) {
    if (first) nodes_.setText(first, lx.text);
    return;
  }
  if (first) nodes_.setText(first, std::string_view(lx.text).substr(0, dot));
  if (second) nodes_.setText(second, std::string_view(lx.text).substr(dot + 1));
}

void StepParse::opRange(const Args& a, size_t pos) {
  const Lexeme& lx = la(pos);
  if (!numeric(lx)) return;
  const double v = lx.number;
  const int lo = a.at(0);
  if (a.n >= 2) {
    const int hi = a.at(1);
    // Written as a negated test so that a NaN, which fails both comparisons, counts as out of
    // range.
    if (!(v >= lo && v <= hi)) errorAt(lx, kMsgRangeBoth, {msgCStr(lx.text.c_str()), msgInt(lo), msgInt(hi)});
  } else if (!(v >= lo)) {
    errorAt(lx, kMsgRangeLow, {msgCStr(lx.text.c_str()), msgInt(lo)});
  }
}

// ---- lists ----------------------------------------------------------------------

void StepParse::opList(const Args& a, size_t) {
  // The target chosen here stays in force for the items that follow: opListForm adds variables to
  // it and emitNumberItem adds numbers.
  targetSlot_ = a.at(0);
  targetKind_ = a.at(1);
  target_ = slot(targetSlot_);
  itemOpen_ = false;
  itemNames_.clear();
  if (!target_) return;
  const uint8_t content = targetKind_ == kListNewNames ? kSlotNames
                          : targetKind_ == kListNumbers ? kSlotNumbers
                                                        : kSlotVars;
  // A list of new names is not begun here; only the variable and number kinds are.
  if (content != kSlotNames) nodes_.beginList(target_, content);
  state_->effectSlot = static_cast<int16_t>(targetSlot_);
}

// The first name of an item opens it and drops leftover names; further calls change nothing until
// opListForm closes the item.
void StepParse::opVarName(const Args&, size_t) {
  if (!itemOpen_) {
    itemOpen_ = true;
    itemNames_.clear();
  }
}

void StepParse::opListForm(const Args& a, size_t pos) {
  const int form = a.at(0);
  std::vector<const Lexeme*> names;
  // The names are taken and the item closed before the early returns, so the next item starts
  // empty whichever way this one ends.
  names.swap(itemNames_);
  itemOpen_ = false;
  if (!target_ || (targetKind_ != kListNumericVars && targetKind_ != kListAnyVars)) return;
  // The range test relies on the two-name forms having consecutive values from kFormRange to
  // kFormCharRange.
  const bool needsTwo = form >= kFormRange && form <= kFormCharRange;
  const bool needsOne = form == kFormSingle || form == kFormPrefix;
  if ((needsTwo && names.size() < 2) || (needsOne && names.empty())) return;  // a repaired item
  DataSet* ds = lib_.fromHandle(state_->dataSet);
  if (!ds) return;  // no input data set: the procedure reports that itself
  std::string why;
  std::vector<int32_t> numbers;
  const std::string first = names.empty() ? std::string() : names[0]->value;
  const std::string second = names.size() > 1 ? names[1]->value : std::string();
  if (!expandVarList(*ds, form, first, second, numbers, why)) {
    errorAt(names.empty() ? la(pos) : *names[0], kMsgVarList, {msgCStr(why.c_str())});
    return;
  }
  // One item can expand to several variables. A BY item adds one descending flag for each of them,
  // which keeps the flags in step with the variables.
  nodes_.addVars(target_, numbers);
  // BY variables remember whether DESCENDING preceded their item.
  if (current_ == state_->stmtList && targetSlot_ == 0)
    host_.by.descending.insert(host_.by.descending.end(), numbers.size(), byDescending_);
  // The mark covers one item only: in "DESCENDING a b" it applies to a and not to b.
  byDescending_ = false;
}

// Mark 3 holds for the whole BY statement, while mark 2 waits in byDescending_ until opListForm
// stores the next item.
void StepParse::opByMark(const Args& a, size_t) {
  switch (a.at(0)) {
    case 3: host_.by.notSorted = true; break;
    case 2: byDescending_ = true; break;
    default: break;
  }
}

// Number lists: "n", or "n TO m BY step", one item at a time.
void StepParse::opNumList(const Args& a, size_t pos) {
  const Lexeme& lx = la(pos);
  // 1 takes the start value and resets the rest, 2 takes the end, 3 the step, and 4 emits what has
  // been gathered, so it has to come last. 5 reports a step form that is refused and stores its
  // kind, and a nonzero kind makes emitNumberItem drop the item.
  switch (a.at(0)) {
    case 1:
      nlHaveStart_ = numeric(lx);
      nlStart_ = lx.number;
      nlHaveEnd_ = false;
      // Without a BY part the step is 1, so "3 TO 6" gives 3, 4, 5, 6.
      nlStep_ = 1;
      nlStepKind_ = 0;
      break;
    case 2:
      nlHaveEnd_ = numeric(lx);
      nlEnd_ = lx.number;
      break;
    case 3:
      if (numeric(lx)) nlStep_ = lx.number;
      break;
    case 5:
      nlStepKind_ = a.at(1);
      if (!lx.synthetic) errorAt(lx, kMsgNumListStep, {msgCStr(lx.text.c_str())});
      break;
    case 4:
      emitNumberItem(lx);
      break;
    default:
      break;
  }
}

void StepParse::emitNumberItem(const Lexeme& at) {
  if (!target_ || targetKind_ != kListNumbers || !nlHaveStart_) return;
  // Clearing the start makes a second emit without a new start value add nothing.
  nlHaveStart_ = false;
  if (!nlHaveEnd_) {
    nodes_.addNumber(target_, nlStart_);
    return;
  }
  if (nlStepKind_ != 0) return;  // reported at the step
  // The number of steps from start to end. It is negative when the step leads away from the end,
  // as in 10 TO 1 BY 1, where it is -9; 10 TO 1 BY -3 gives 3 and so the values 10, 7, 4, 1.
  const double n = (nlEnd_ - nlStart_) / nlStep_;
  // The negated tests also turn away NaN, and the limit is checked before the conversion to an
  // integer, which would be undefined for a huge count.
  if (!(nlStep_ != 0) || !(n >= 0) || n + 1 > kMaxListValues) {
    errorAt(at, kMsgNumListRange, {msgDouble(nlStart_), msgDouble(nlEnd_), msgDouble(nlStep_)});
    return;
  }
  // A relative slack keeps the end value when rounding falls just short of it.
  const auto count = static_cast<int64_t>(std::floor(n + 1e-9)) + 1;
  // Each value is computed from the start rather than by repeated addition, so rounding errors do
  // not pile up. 0 TO 1 BY 0.3 has 3.33 steps and gives 0, 0.3, 0.6, 0.9.
  for (int64_t i = 0; i < count; ++i) nodes_.addNumber(target_, nlStart_ + static_cast<double>(i) * nlStep_);
}

// ---- data sets ------------------------------------------------------------------

void StepParse::opDataSet(const Args&, size_t pos) { dsName_ = &la(pos); }

// A kTokQs token names a file directly, a kTokFmt token is refused, and other names are split into
// libref and member. Null means failure, and opDataSetStore then shows why in its error.
DataSet* StepParse::openNamed(const Lexeme& name, bool output, std::string& why) {
  if (name.token == kTokQs) return output ? lib_.declareFile(name.value, why) : lib_.openFile(name.value, why);
  if (name.token == kTokFmt) {
    why = "\"" + name.text + "\" is not a data set name";
    return nullptr;
  }
  std::string libref, member;
  if (!DataLibrary::splitName(name.value, libref, member, why)) return nullptr;
  return output ? lib_.declareOutput(libref, member, why) : lib_.openInput(libref, member, why);
}

// The common end of opDataSetStore and opDataSetDefault. The second argument is 1 for an input and
// 2 for an output; a third argument of 1 marks the input as the DATA= data set.
void StepParse::storeDataSet(const Args& a, DataSet* ds) {
  StmtSlot* s = slot(a.at(0));
  if (!s || !ds) return;
  nodes_.setHandle(s, ds->handle());
  // An input without observations only draws a message; its handle is already stored.
  if (a.at(1) == 1 && ds->obsCount() == 0) {
    const std::string name = ds->displayName();
    currentHost().issue(0, kMsgNoObservations, std::vector<HostMsgArg>{msgCStr(name.c_str())});
  }
  // The DATA= data set is the one variable lists expand against.
  if (a.at(1) == 1 && a.at(2) == 1) {
    state_->dataSet = ds->handle();
    // A data set without a libref is noted by its path. opDataSetDefault relies on this: an empty
    // libref from lastCreated tells it to open a file.
    lib_.noteCreated(ds->libref(), ds->libref().empty() ? ds->path() : ds->member());
  }
}

void StepParse::opDataSetStore(const Args& a, size_t) {
  const Lexeme* name = dsName_;
  // The name is used up here, so a store with no new opDataSet before it does nothing.
  dsName_ = nullptr;
  if (!name || name->synthetic) return;
  std::string why;
  DataSet* ds = openNamed(*name, a.at(1) == 2, why);
  if (!ds) {
    // No other data set stands in for a DATA= that cannot be read.
    if (a.at(1) == 1 && a.at(2) == 1) dataFailed_ = true;
    const std::string shown = DataLibrary::shownText(name->text);
    errorAt(*name, kMsgDataSet, {msgCStr(shown.c_str()), msgCStr(why.c_str())});
    return;
  }
  storeDataSet(a, ds);
}

void StepParse::opDataSetDefault(const Args& a, size_t pos) {
  StmtSlot* s = slot(a.at(0));
  // A slot that is already filled needs no default.
  if (!s || s->present) return;
  std::string why;
  DataSet* ds = nullptr;
  if (a.at(1) == 2) {
    ds = lib_.declareOutput("WORK", lib_.nextGeneratedMember(), why);
  } else {
    std::string libref, member;
    if (dataFailed_ || !lib_.lastCreated(libref, member)) return;  // none: the procedure reports it
    ds = libref.empty() ? lib_.openFile(member, why) : lib_.openInput(libref, member, why);
    if (!ds) {
      const std::string name = libref.empty() ? member : libref + "." + member;
      errorAt(la(pos), kMsgDataSet, {msgCStr(name.c_str()), msgCStr(why.c_str())});
      return;
    }
    const std::string name = ds->displayName();
    currentHost().issue(0, kMsgDefaultInput, std::vector<HostMsgArg>{msgCStr(name.c_str())});
  }
  storeDataSet(a, ds);
}

// Scanner mode 18 begins a data set option list, which the host reads itself
// up to the matching ")".
void StepParse::opScanMode(const Args& a, size_t pos) {
  // Applies only when the token just matched is the "(" that opens the list.
  if (a.at(0) != 18 || lastMatched_ == 0 || words_.name(lastMatched_) != "(") return;
  int depth = 0;
  size_t end = pos;
  std::string text;
  // Stops at the ")" that closes the list and leaves it in the input. In "WHERE = ( x > 1 ) )" the
  // inner "(" raises depth to 1, the inner ")" lowers it to 0, and the outer one ends the loop.
  for (; end + 1 < input_.size(); ++end) {
    const Lexeme& lx = *input_[end];
    if (lx.token == kTokEndStmt) break;
    if (lx.text == "(") ++depth;
    if (lx.text == ")" && depth-- == 0) break;
    if (!text.empty()) text += ' ';
    text += lx.text;
  }
  if (end == pos) return;
  const Lexeme& first = la(pos);
  // KEYWORD = name ( ...: an input's options that select data are errors.
  const bool input = pos >= 4 && (upper8(la(pos - 4).text) == "DATA" || upper8(la(pos - 4).text) == "INEST" ||
                                  upper8(la(pos - 4).text) == "XDATA$");
  bool selecting = false;
  // Only a name outside inner parentheses and followed by "=" is an option. In WHERE=(obs = 3) the
  // word obs stands at depth 1 and is passed over.
  for (size_t k = pos, depth = 0; input && k + 1 < end; ++k) {
    const Lexeme& lx = la(k);
    if (lx.text == "(") ++depth;
    if (lx.text == ")" && depth > 0) --depth;
    // The whole name is put in upper case here, since upper8 would make a longer word beginning
    // with FIRSTOBS look like that option.
    std::string name = lx.text;
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (depth == 0 && la(k + 1).text == "=" && selectsData(name)) {
      errorAt(lx, kMsgSelectingOption, {msgCStr(name.c_str())});
      selecting = true;
    }
  }
  if (!selecting) {
    std::vector<HostMsgArg> args{msgInt(first.line), msgInt(first.column), msgCStr(text.c_str())};
    currentHost().issue(0, kMsgDsOptions, args);
  }
  // The messages above read lexemes in this range, so it is removed only after them.
  input_.erase(input_.begin() + static_cast<std::ptrdiff_t>(pos), input_.begin() + static_cast<std::ptrdiff_t>(end));
  onInputChanged(pos);
}

// ---- the model grammar ------------------------------------------------------------

void StepParse::opModelEvent(const Args& a, size_t pos) {
  // Effect lists hold the model grammar's effect pointers, not variable numbers.
  if (a.at(0) == kEvEffectStart && target_ && target_->pad[0] == kSlotVars && target_->v.list.count == 0)
    target_->pad[0] = kSlotEffects;
  // Without a registered callback the event goes no further.
  if (!action_) return;
  ParseAction rec{};
  rec.opcode = kOpModelEvent;
  // Arguments beyond kParseActionMaxArgs are dropped, and unused places stay zero because rec
  // starts out zeroed.
  rec.argCount = static_cast<int16_t>(std::min(a.n, kParseActionMaxArgs));
  for (int i = 0; i < rec.argCount; ++i) rec.args[i] = a.v[i];
  HostToken* item = &itemOf(la(pos))->rec;
  action_(&parserData_, item, &rec);
  restoreSkipped();
}

void StepParse::opDebug(const Args&, size_t) {
  // Host debugging switches: our host has none to turn on.
}

// ---- the table ----------------------------------------------------------------------

namespace {
struct OpcodeEntry {
  uint16_t opcode;
  StepParse::Handler handler;
};
// Opcodes 1, 4, 16, 25, 26, 32, 36 and 57 mark places the host needs no
// work at; the rest of the 74 occur only in programming statements.
const OpcodeEntry kOpcodes[] = {
    {kOpProcCurrent, &StepParse::opProcCurrent},
    {kOpNodeStart, &StepParse::opNodeStart},
    {kOpFlag, &StepParse::opFlag},
    {kOpNumber, &StepParse::opNumber},
    {kOpString, &StepParse::opString},
    {kOpList, &StepParse::opList},
    {kOpVarName, &StepParse::opVarName},
    {kOpListForm, &StepParse::opListForm},
    {kOpDataSet, &StepParse::opDataSet},
    {kOpDataSetStore, &StepParse::opDataSetStore},
    {kOpDataSetDefault, &StepParse::opDataSetDefault},
    {kOpNumList, &StepParse::opNumList},
    {kOpRange, &StepParse::opRange},
    {kOpLabel, &StepParse::opLabel},
    {kOpByMark, &StepParse::opByMark},
    {kOpScanMode, &StepParse::opScanMode},
    {kOpConst, &StepParse::opConst},
    {kOpTwoLevelName, &StepParse::opTwoLevelName},
    {kOpHostFlag, &StepParse::opHostFlag},
    {kOpModelEvent, &StepParse::opModelEvent},
    {kOpDebug, &StepParse::opDebug},
};
}  // namespace

// Gives null for an opcode that is not in the table, the place markers included, so the result
// must be tested before it is called.
StepParse::Handler handlerFor(uint16_t opcode) {
  for (const OpcodeEntry& e : kOpcodes)
    if (e.opcode == opcode) return e.handler;
  return nullptr;
}

}  // namespace vorn
