// A host with a small data set, a statement list built by hand and a stand-in
// for the host parser's event stream: it reads the effects of one statement
// the way the statement grammar does and hands zmodelact the events, with the
// token after each as its item.
#pragma once
#include <gtest/gtest.h>

#include <cctype>
#include <deque>
#include <string>
#include <vector>

#include "frame/parse/parse_stmts.h"
#include "host/parse.h"
#include "model/grammar/model_grammar.h"
#include "support/host_fixture.h"
#include "vorn/data/library.h"
#include "vorn/language/language.h"
#include "vorn/parser/nodes.h"
#include "vorn/parser/parser_host.h"


namespace modelgrammar_test {

// Token records of one statement, served through the look-ahead services.
struct Tokens {
  // A deque does not move its elements on push_back. The records are handed out by pointer and
  // point into texts, so a vector that grows would leave those pointers dangling.
  std::deque<HostToken> recs;
  std::deque<std::string> texts;
  // The record that the latest tokenNext returned, null once it ran past the end. tokenSkip works
  // on this one.
  HostToken* last = nullptr;
  HostToken keyword{};
  std::string keywordText;
};
// The services are plain functions without a pointer to the fixture, so they reach the tokens of
// the running test through this global. reset() sets it and TearDown clears it.
inline Tokens* gTokens = nullptr;

// A null token asks for the first record; otherwise the token's own position decides. In "a * b ;"
// the star has position 1, so the call returns b at position 2, and after the semicolon it returns
// null.
inline HostToken* tokenNext(HostTokenizer*, HostToken* token, HostParserData*) {
  Tokens& t = *gTokens;
  size_t next = token ? static_cast<size_t>(token->position) + 1 : 0;
  t.last = next < t.recs.size() ? &t.recs[next] : nullptr;
  return t.last;
}
// Overwrites the last record in place, so a caller that holds its pointer sees the following
// token. The position is copied too: a star at 1 becomes the b of position 2, and the next
// tokenNext goes on at 3.
inline void tokenSkip(HostTokenizer*) {
  Tokens& t = *gTokens;
  if (!t.last) return;
  const size_t next = static_cast<size_t>(t.last->position) + 1;
  if (next < t.recs.size()) {
    *t.last = t.recs[next];
  } else {
    // With no successor the record becomes an empty text but keeps its position, so tokenNext
    // still finds the end.
    t.last->length = 0;
    t.last->text = "";
  }
}
inline HostToken* curItem() { return &gTokens->keyword; }
inline int32_t itemInfo(const HostToken* item, const char** text, int32_t* length) {
  *text = item->text;
  *length = item->length;
  // The kind is a name whatever the item holds.
  return kTokName;
}

struct Var {
  const char* name;
  bool character = false;
};

class ModelGrammarTest : public HostTest {
 protected:
  // The host must be up before reset(), which installs entries in it.
  void SetUp() override {
    HostTest::SetUp();
    reset();
  }
  void TearDown() override {
    gTokens = nullptr;
    HostTest::TearDown();
  }

  // Everything a test needs fresh: services, data set, parse state, PROC node.
  void reset(const std::vector<Var>& vars = defaultVars()) {
    using namespace hostentry;
    // Only these four services are replaced; the module under test goes on using the host's own
    // for the rest.
    host().setEntry(HostLanguage, kLangTokenNext, reinterpret_cast<void*>(&tokenNext));
    host().setEntry(HostLanguage, kLangTokenSkip, reinterpret_cast<void*>(&tokenSkip));
    host().setEntry(HostLanguage, kLangParseCurItem, reinterpret_cast<void*>(&curItem));
    host().setEntry(HostLanguage, kLangParseItemInfo, reinterpret_cast<void*>(&itemInfo));
    gTokens = &tokens_;

    auto ds = std::make_unique<vorn::DataSet>("WORK", "T", "");
    std::vector<vorn::VariableSpec> specs;
    for (const Var& v : vars) {
      vorn::VariableSpec s;
      s.name = v.name;
      s.type = v.character ? kVarCharacter : kVarNumeric;
      specs.push_back(s);
    }
    // The data set has variables but no rows, which is enough for looking up names and types.
    ds->define(specs);
    // Ownership passes to the library; data_ only points to the data set.
    data_ = vorn::dataLibrary().adopt(std::move(ds));

    // The data set handle, the grammar context and the statement list all belong to the parse
    // state, so it is set up before them.
    zparseinit();
    // Without data the parse state has a null handle, but data_ stays valid and the helpers can
    // still look up names.
    state()->dataSet = withData_ ? data_->handle() : nullptr;
    zmodelctxnew(20, 1);
    // The PROC node comes first, as the head of the statement list.
    proc_ = nodes().start(&state()->stmtList, "DURAFIT", 51);
  }

  static std::vector<Var> defaultVars() {
    // The order here is the data set order. ch is the only character variable, and the two-letter
    // names below are for products too long to name; none of them begins with abc.
    std::vector<Var> v = {{"y"},  {"a"},  {"b"},    {"c"},    {"x"},    {"x1"},         {"x2"},
                          {"x3"}, {"v"},  {"w"},    {"z"},    {"abc1"}, {"abc2"},       {"ch", true},
                          {"group"}, {"abcdefghijklmno"}, {"pqrstuvwxyzabcd"}};
    static const char* two[] = {"aa", "ab", "ac", "ad", "ae", "af", "ag", "ah", "ai", "aj",
                                "ak", "al", "am", "an", "ao", "ap", "aq", "ar", "as", "at"};
    for (const char* t : two) v.push_back({t});
    return v;
  }

  ModelParseState* state() { return zparsestate(); }
  ModelGrammarCtx* ctx() { return state()->grammarCtx; }
  vorn::NodeBuilder nodes() { return vorn::NodeBuilder(vorn::parserState().arena); }
  int32_t var(const std::string& name) { return data_->find(name); }

  // CLASS statement: its event, then its variables in PROC slot 2.
  void classStmt(const std::vector<std::string>& names) {
    startTokens("CLASS", "");
    // The event comes before the list is filled, so a CLASS statement after MODEL gives its error
    // here. The variables are added even then.
    event(kEvClassStmt, 0, nullptr);
    StmtSlot* s = &proc_->slots[kProcClassSlot];
    nodes().beginList(s, kSlotVars);
    s->present = 1;
    // Added one by one, so the index in names is the CLASS position used as an id: a is 0 and b is
    // 1 for {"a", "b"}.
    for (const std::string& n : names) nodes().addVars(s, {var(n)});
  }

  // EFFECT name = ...; : its event, then its node with the name list.
  void effectStmt(const std::string& name) {
    startTokens("EFFECT", "");
    StmtNode* n = nodes().start(&state()->stmtList, "EFFECT", 25);
    // The node is current before the event, but its name is added only after it.
    state()->curStmt = n;
    event(kEvEffectStmt, 0, nullptr);
    StmtSlot* s = &n->slots[kEffectNameSlot];
    nodes().beginList(s, kSlotNames);
    s->present = 1;
    nodes().addName(s, name);
  }

  // MODEL y = <effects>; or TEST <effects>; through the statement callback.
  StmtNode* model(const std::string& effects) { return statement("MODEL", 20, 2, 0, effects); }
  StmtNode* test(const std::string& effects) { return statement("TEST", 2, 1, 1, effects); }

  // kind goes out with the kEvStmtKind event, 0 for MODEL and 1 for TEST; effectSlot is the slot
  // that receives the effects. The statement callback comes before the node is created, and the
  // events need the node as the current statement.
  StmtNode* statement(const std::string& keyword, int maxSlot, int16_t effectSlot, int16_t kind,
                      const std::string& effects) {
    startTokens(keyword, effects);
    zmodelstmtcb();
    StmtNode* n = nodes().start(&state()->stmtList, keyword, maxSlot);
    state()->curStmt = n;
    state()->effectSlot = effectSlot;
    drive(kind);
    return n;
  }

  // Names of the effects in a statement's effect list, in order.
  std::vector<std::string> effectNames(const StmtNode* n) {
    std::vector<std::string> out;
    const StmtSlot& s = n->slots[zstmtnameis(n, "TEST") ? 1 : 2];
    auto* items = static_cast<EffectSpec* const*>(s.items);
    for (int32_t i = 0; i < s.v.list.count; ++i) out.emplace_back(items[i]->name, items[i]->nameLen);
    return out;
  }
  std::vector<EffectSpec*> effects(const StmtNode* n, int slot) {
    const StmtSlot& s = n->slots[slot];
    auto* items = static_cast<EffectSpec* const*>(s.items);
    return std::vector<EffectSpec*>(items, items + s.v.list.count);
  }
  // Names of the variables in PROC slot k, in list order.
  std::vector<std::string> procList(int k) {
    std::vector<std::string> out;
    const StmtSlot& s = proc_->slots[k];
    for (int32_t i = 0; i < s.v.list.count; ++i)
      out.emplace_back(data_->name(static_cast<const int32_t*>(s.items)[i]));
    return out;
  }
  std::vector<std::string> chainNames() {
    std::vector<std::string> out;
    for (EffectSpec* e = ctx()->chainHead; e; e = e->next) out.emplace_back(e->name, e->nameLen);
    return out;
  }
  // Numbers of the catalogue-174 messages issued so far.
  std::vector<int> messages() { return stepMessages(174); }

 private:
  static bool nameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

  void addToken(std::string text) {
    tokens_.texts.push_back(std::move(text));
    HostToken t{};
    // The position equals the index in recs; tokenNext and tokenSkip depend on that.
    t.position = static_cast<int32_t>(tokens_.recs.size());
    t.text = tokens_.texts.back().c_str();
    t.length = static_cast<uint16_t>(tokens_.texts.back().size());
    t.kind = kTokName;
    // A leading digit makes an integer token with its value, so the 2 of "@2" arrives as the
    // number 2.
    if (std::isdigit(static_cast<unsigned char>(t.text[0]))) {
      t.kind = kTokInt;
      t.number = std::stod(tokens_.texts.back());
    }
    tokens_.recs.push_back(t);
  }

  // Cuts the text into names, numbers, name literals and single characters: "x1*v|c @1" becomes
  // x1, *, v, |, c, @, 1 and a final semicolon. Pointers to the previous statement's tokens are
  // invalid afterwards.
  void startTokens(const std::string& keyword, const std::string& text) {
    tokens_.recs.clear();
    tokens_.texts.clear();
    tokens_.keywordText = keyword;
    tokens_.keyword.text = tokens_.keywordText.c_str();
    tokens_.keyword.length = static_cast<uint16_t>(keyword.size());
    for (size_t i = 0; i < text.size();) {
      const char c = text[i];
      if (std::isspace(static_cast<unsigned char>(c))) {
        ++i;
      } else if (c == '\'' || c == '"') {  // a name literal 'x'n
        // j is the closing quote, which must be there, and the n behind it belongs to the token:
        // for 'x1'n at 0, j is 3, the length 5 and the next token starts at 5.
        size_t j = text.find(c, i + 1);
        addToken(text.substr(i, j + 2 - i));
        i = j + 2;
      } else if (nameChar(c)) {
        size_t j = i;
        while (j < text.size() && nameChar(text[j])) ++j;
        addToken(text.substr(i, j - i));
        i = j;
      } else {
        // Operators are split into single characters, so -- arrives as two dashes and op() puts
        // them together.
        addToken(std::string(1, c));
        ++i;
      }
    }
    addToken(";");
  }

  HostToken* tok(size_t i) { return i < tokens_.recs.size() ? &tokens_.recs[i] : nullptr; }
  // The driver reads its own copy of the text: hostTokenSkip may rewrite a record.
  bool is(size_t i, const char* text) {
    // Beyond the end counts as a semicolon, so looking ahead by one or two tokens needs no check
    // and the loops end.
    if (i >= tokens_.texts.size()) return std::strcmp(text, ";") == 0;
    // The token is raised to upper case, so the text passed in must be upper case already.
    std::string s = tokens_.texts[i];
    for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return s == text;
  }

  void event(int16_t code, int16_t arg, HostToken* item) {
    ParseAction a{};
    a.opcode = kOpModelEvent;
    a.argCount = 2;
    a.args[0] = code;
    a.args[1] = arg;
    // New for each event: what the actions remember between events is in the parse state.
    HostParserData pd{};
    zmodelact(&pd, item, &a);
  }

  // Leaves i on the token after the term. For "a*b(c)" the events are term start, cross a, cross
  // b, nest c and term end; each name event has the name itself as its item.
  void term(size_t& i) {
    event(kEvTermStart, 0, tok(i));
    for (;;) {
      event(kEvCrossName, 0, tok(i));
      ++i;
      if (is(i, "*") && !is(i + 1, "(")) {
        ++i;
        continue;
      }
      break;
    }
    if (is(i, "(")) {
      ++i;
      while (!is(i, ")")) {
        event(kEvNestName, 0, tok(i));
        ++i;
        // The star between nested names is optional, so "a(b c)" and "a(b*c)" give the same
        // events.
        if (is(i, "*")) ++i;
      }
      ++i;
    }
    event(kEvTermEnd, 0, tok(i));
  }

  // One operator between terms: its event and true, or false.
  bool op(size_t& i) {
    // i moves past the operator first, so the item is the token after it.
    if (is(i, "|")) return i += 1, event(kEvListOp, 0, tok(i)), true;
    if (!is(i, "-")) return false;
    // The longer forms are tested before the single dash, which would otherwise take their first
    // character as a plain range.
    if (is(i + 1, "-")) return i += 2, event(kEvListOp, 2, tok(i)), true;
    if (is(i + 1, "NUMERIC") && is(i + 2, "-")) return i += 3, event(kEvListOp, 3, tok(i)), true;
    if ((is(i + 1, "CHARACTER") || is(i + 1, "CHAR")) && is(i + 2, "-"))
      return i += 3, event(kEvListOp, 4, tok(i)), true;
    return i += 1, event(kEvListOp, 1, tok(i)), true;
  }

  // For "a|b @2" the events are effect start, statement kind, the term a, list operator 0, the
  // term b, order limit with 2 as its item, and effect end. Each pass uses up at least one token.
  void drive(int16_t kind) {
    size_t i = 0;
    while (!is(i, ";")) {
      event(kEvEffectStart, 0, tok(i));
      event(kEvStmtKind, kind, tok(i));
      if (is(i, "_NUMERIC_") || is(i, "_CHARACTER_") || is(i, "_CHAR_") || is(i, ":")) {
        // A colon is never the first token of "abc:", so the name is sent as an effect of its own
        // and the colon as a second one with list operator 5.
        event(kEvListOp, is(i, "_NUMERIC_") ? 6 : is(i, ":") ? 5 : 7, tok(i));
        ++i;
      } else {
        term(i);
        while (op(i)) term(i);
        if (is(i, "@")) {
          ++i;
          event(kEvOrderLimit, 0, tok(i));
          ++i;
        }
      }
      event(kEvEffectEnd, 0, tok(i));
    }
  }

 protected:
  Tokens tokens_;
  vorn::DataSet* data_ = nullptr;
  StmtNode* proc_ = nullptr;
  // Takes effect at the next reset().
  bool withData_ = true;
};

}  // namespace modelgrammar_test
