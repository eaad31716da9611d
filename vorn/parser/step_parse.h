// One run of hostParseStmts: scans the step's statements, parses them one by
// one with the grammar's tables, carries out the parse actions into statement
// nodes, and serves the module's look-ahead and item requests meanwhile.
#pragma once
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "host/msgarg.h"
#include "host/parse.h"
#include "vorn/parser/ll_parser.h"
#include "vorn/parser/nodes.h"
#include "vorn/parser/parser_host.h"

struct HostTokenizer {
  vorn::StepParse* parse;
  HostToken* last;  // the record hostTokenNext returned last
};

namespace vorn {

class DataLibrary;
class DataSet;

class StepParse : public ParseSink {
 public:
  StepParse(const StmtGrammar& g, ModelParseState* state, ModelActionRoutine action, StmtCallbackRoutine callback,
            ParserHostState& host);
  StepParse(const StepParse&) = delete;
  StepParse& operator=(const StepParse&) = delete;

  // Parses every statement of the step; returns the parse status.
  int32_t run();

  // Services for the module during the parse.
  HostToken* keywordItem();
  HostToken* tokenNext(HostTokenizer* tz, const HostToken* token);
  void tokenSkip(HostTokenizer* tz);

  // ParseSink
  void onAction(int action, size_t pos) override;
  void onMatch(int terminal, size_t pos) override;
  void onSyntaxError(size_t pos, const std::vector<int>& expected) override;
  // "Line 3, column 9": where the action in progress is, "" between actions.
  std::string place() const;
  // The statement keyword a misspelt first word was meant to be, "" for none.
  std::string statementLike(const std::string& text) const;
  Lexeme* makeLexeme(int terminal, const Lexeme& at) override;
  void onInputChanged(size_t from) override;
  bool giveUp() override { return stmtErrors_ >= kMaxErrorsPerStatement || stepErrors_ >= kMaxErrorsPerStep; }

  struct Item {
    Lexeme lx;
    HostToken rec{};
    std::string info;  // upper-cased word or name; a string's value
  };

  struct Args {
    const int16_t* v = nullptr;
    int n = 0;
    int at(int i, int dflt = 0) const { return i < n ? v[i] : dflt; }
  };
  using Handler = void (StepParse::*)(const Args&, size_t pos);
  static Item* itemOf(const Lexeme& lx) { return static_cast<Item*>(lx.owner); }

  // Opcode handlers (a table in actions.cpp maps opcodes to them).
  void opNodeStart(const Args& a, size_t pos);
  void opProcCurrent(const Args& a, size_t pos);
  void opFlag(const Args& a, size_t pos);
  void opNumber(const Args& a, size_t pos);
  void opString(const Args& a, size_t pos);
  void opList(const Args& a, size_t pos);
  void opVarName(const Args& a, size_t pos);
  void opListForm(const Args& a, size_t pos);
  void opDataSet(const Args& a, size_t pos);
  void opDataSetStore(const Args& a, size_t pos);
  void opDataSetDefault(const Args& a, size_t pos);
  void opNumList(const Args& a, size_t pos);
  void opRange(const Args& a, size_t pos);
  void opLabel(const Args& a, size_t pos);
  void opByMark(const Args& a, size_t pos);
  void opScanMode(const Args& a, size_t pos);
  void opConst(const Args& a, size_t pos);
  void opTwoLevelName(const Args& a, size_t pos);
  void opHostFlag(const Args& a, size_t pos);
  void opModelEvent(const Args& a, size_t pos);
  void opDebug(const Args& a, size_t pos);

 private:
  // Bounds on the repair work any text can cause; beyond them the rest of the
  // statement (or of the step) is not parsed.
  static constexpr int kMaxErrorsPerStatement = 10;
  static constexpr int kMaxErrorsPerStep = 100;

  Item* addItem(Lexeme lx);
  void parseStatement(std::vector<Lexeme>& lexemes, bool last);
  void fail(int16_t status = 2000);
  void errorAt(const Lexeme& at, int32_t number, std::initializer_list<HostMsgArg> rest);
  const Lexeme& la(size_t pos) const { return *input_[pos]; }
  bool numeric(const Lexeme& lx) const;
  StmtSlot* slot(int k) const;
  void restoreSkipped();
  DataSet* openNamed(const Lexeme& name, bool output, std::string& why);
  void storeDataSet(const Args& a, DataSet* ds);
  void emitNumberItem(const Lexeme& at);
  std::string describeFound(const Lexeme& lx) const;

  const StmtGrammar& g_;
  WordTable words_;
  LLParser parser_;
  ModelParseState* state_;
  ModelActionRoutine action_;
  StmtCallbackRoutine callback_;
  ParserHostState& host_;
  NodeBuilder nodes_;
  DataLibrary& lib_;
  HostParserData parserData_{};
  HostTokenizer tokenizer_{};

  std::deque<Item> items_;
  TokenStream input_;
  std::vector<std::pair<HostToken*, HostToken>> skipped_;  // records rewritten by hostTokenSkip

  // Per statement.
  int stmtErrors_ = 0;
  bool dataFailed_ = false;  // DATA= named a data set that could not be read
  const Lexeme* actionAt_ = nullptr;  // the look-ahead of the action in progress
  int stepErrors_ = 0;
  StmtNode* current_ = nullptr;
  HostToken* keyword_ = nullptr;
  std::string label_;
  int lastMatched_ = 0;
  StmtSlot* target_ = nullptr;  // the list opcode 8 opened
  int targetKind_ = 0;
  int targetSlot_ = -1;
  bool itemOpen_ = false;       // a variable list item is being read
  std::vector<const Lexeme*> itemNames_;
  const Lexeme* dsName_ = nullptr;  // the data set name opcode 15 announced
  bool byDescending_ = false;
  // Number list item of opcode 19.
  double nlStart_ = 0, nlEnd_ = 0, nlStep_ = 1;
  bool nlHaveStart_ = false, nlHaveEnd_ = false;
  int nlStepKind_ = 0;
};

// The handler of an opcode, null for the opcodes the host leaves alone.
StepParse::Handler handlerFor(uint16_t opcode);

}  // namespace vorn
