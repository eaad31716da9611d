// HostStmtParser and the HostLanguage services that serve the parse in
// progress: look-ahead tokens and the statement being parsed. Item texts,
// numbers and name lists are vorn/language's.
#include <cstring>
#include <map>
#include <memory>

#include "host/entries.h"
#include "host/parse.h"
#include "vorn/core/host.h"
#include "vorn/parser/parser_host.h"
#include "vorn/parser/step_parse.h"
#include "vorn/core/service_entry.h"

namespace vorn {

namespace {

std::map<const Host*, std::unique_ptr<ParserHostState>>& states() {
  static std::map<const Host*, std::unique_ptr<ParserHostState>> m;
  return m;
}

int32_t parseStmts(const StmtGrammar* grammar, ModelParseState* state, int64_t, int64_t, ModelActionRoutine action,
                   StmtCallbackRoutine callback, void*, int32_t, void*) {
  if (!grammar || !state) return 2000;
  ParserHostState& host = parserState();
  StepParse parse(*grammar, state, action, callback, host);
  // The parse is the active one only while it runs, also when an action ends the step.
  struct Active {
    ParserHostState& h;
    ~Active() {
      h.active = nullptr;
      currentHost().setMessagePlace(nullptr);
    }
  } guard{host};
  currentHost().setMessagePlace([&parse] { return parse.place(); });
  return parse.run();
}

StepParse::Item* itemOf(const HostToken* t) { return t ? static_cast<StepParse::Item*>(t->hostExt) : nullptr; }

HostToken* tokenNext(HostTokenizer* tz, HostToken* token, HostParserData*) {
  if (!tz || !tz->parse) return nullptr;
  return tz->parse->tokenNext(tz, token);
}

void tokenSkip(HostTokenizer* tz) {
  if (tz && tz->parse) tz->parse->tokenSkip(tz);
}

int32_t itemInfo(const HostToken* item, const char** text, int32_t* length) {
  const StepParse::Item* it = itemOf(item);
  if (!it) {
    if (text) *text = "";
    if (length) *length = 0;
    return 0;
  }
  if (text) *text = it->info.c_str();
  if (length) *length = static_cast<int32_t>(it->info.size());
  return it->lx.token;
}

HostToken* curItem() {
  StepParse* p = parserState().active;
  return p ? p->keywordItem() : nullptr;
}

}  // namespace

ParserHostState& parserState() {
  auto& s = states()[&currentHost()];
  if (!s) s = std::make_unique<ParserHostState>();
  return *s;
}

void setStepStatements(std::string text, int line, int column) {
  ParserHostState& s = parserState();
  s.text = std::move(text);
  s.line = line;
  s.column = column;
}

void registerParserServices(Host& h) {
  // One host at a time: a new host starts from a clean state.
  states().clear();
  states()[&h] = std::make_unique<ParserHostState>();
  h.addStepEndHook([] {
    ParserHostState& s = parserState();
    s.arena.clear();
    s.text.clear();
    s.active = nullptr;
  });
  using namespace hostentry;
  h.setEntry(HostStmtParser, kParseStmts, VORN_SERVICE(HostParseStmtsFn, parseStmts));
  h.setEntry(HostLanguage, kLangTokenNext, VORN_SERVICE(HostTokenNextFn, tokenNext));
  h.setEntry(HostLanguage, kLangTokenSkip, VORN_SERVICE(HostTokenSkipFn, tokenSkip));
  h.setEntry(HostLanguage, kLangParseItemInfo, VORN_SERVICE(HostParseItemInfoFn, itemInfo));
  h.setEntry(HostLanguage, kLangParseCurItem, VORN_SERVICE(HostParseCurItemFn, curItem));
}

}  // namespace vorn
