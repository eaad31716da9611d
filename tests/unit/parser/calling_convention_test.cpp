// What the module sees during the parse: the statement callback before each
// statement's actions, opcode-39 events with the item that follows them and
// the look-ahead tokenizer, the parse state's host fields, and a step that an
// action ends.
#include <string>

#include "parse_fixture.h"

namespace {

struct Seen {
  std::vector<std::string> log;
  ModelParseState* state = nullptr;
};
Seen* gSeen = nullptr;

std::string textOf(const HostToken* t) {
  if (!t) return "<none>";
  return t->length == 0 ? std::string("(end)") : std::string(t->text, t->length);
}

int32_t recordStatement() {
  const char* text = nullptr;
  int32_t length = 0;
  hostParseItemInfo(hostParseCurItem(), &text, &length);
  gSeen->log.push_back("stmt " + std::string(text, length));
  return 0;
}

// Logs "event arg item next" for each event, the look-ahead stepping over a ";".
void recordEvent(HostParserData* parser, HostToken* item, const ParseAction* action) {
  HostToken* next = hostTokenNext(parser->tokenizer, item, parser);
  std::string after = textOf(next);
  if (next && next->length == 1 && next->text[0] == ';') {
    hostTokenSkip(parser->tokenizer);
    after = "; then " + textOf(next);
  }
  gSeen->log.push_back(std::to_string(action->args[0]) + " " + std::to_string(action->args[1]) + " " +
                       textOf(item) + " | " + after + " | slot " + std::to_string(gSeen->state->effectSlot) +
                       " cur " + std::string(gSeen->state->curStmt ? gSeen->state->curStmt->name : "none", 8));
}

void endTheStep(HostParserData*, HostToken*, const ParseAction*) { hostStepEnd(1012, 0); }

}  // namespace

TEST_F(ParseTest, EventsAndCallbacksFollowTheStatements) {
  writeCsv("a", "y,x1,x2,c", "1,2,3,u");
  Seen seen;
  seen.state = &state_;
  gSeen = &seen;
  ASSERT_EQ(parse("DURAFIT data=a; class c; model y = x1*c @2; test x1;", &recordEvent, &recordStatement), 0);
  gSeen = nullptr;
  const std::vector<std::string> want = {
      "stmt DURAFIT",
      "stmt CLASS",
      "11 0 class | c | slot 0 cur DURAFIT ",
      "stmt MODEL",
      "8 0 x1 | * | slot 2 cur MODEL   ",
      "7 0 x1 | * | slot 2 cur MODEL   ",
      "0 0 x1 | * | slot 2 cur MODEL   ",
      "1 0 x1 | * | slot 2 cur MODEL   ",
      "1 0 c | @ | slot 2 cur MODEL   ",
      "5 0 @ | 2 | slot 2 cur MODEL   ",
      "12 0 2 | ; then (end) | slot 2 cur MODEL   ",
      "6 0 ; | <none> | slot 2 cur MODEL   ",
      "stmt TEST",
      "8 0 x1 | ; then (end) | slot 1 cur TEST    ",
      "7 1 x1 | ; then (end) | slot 1 cur TEST    ",
      "0 0 x1 | ; then (end) | slot 1 cur TEST    ",
      "1 0 x1 | ; then (end) | slot 1 cur TEST    ",
      "5 0 ; | <none> | slot 1 cur TEST    ",
      "6 0 ; | <none> | slot 1 cur TEST    ",
  };
  EXPECT_EQ(seen.log, want);
  // The skip rewrote a record only for the action's look-ahead: the ";" is a ";" again.
  EXPECT_EQ(state_.parseStatus, 0);
  EXPECT_NE(state_.dataSet, nullptr);
  EXPECT_EQ(state_.stmtList, node(0));
}

TEST_F(ParseTest, ALabelledStatementsKeywordIsTheCurrentItem) {
  writeCsv("a", "y,x1", "1,2");
  Seen seen;
  seen.state = &state_;
  gSeen = &seen;
  ASSERT_EQ(parse("DURAFIT data=a; m1: model y = x1;", nullptr, &recordStatement), 0);
  gSeen = nullptr;
  EXPECT_EQ(seen.log, (std::vector<std::string>{"stmt DURAFIT", "stmt MODEL"}));
}

TEST_F(ParseTest, AnActionMayEndTheStep) {
  writeCsv("a", "y,x1", "1,2");
  parse("DURAFIT data=a; model y = x1;", &endTheStep);
  EXPECT_EQ(code_, 1012);
  EXPECT_EQ(hostParseCurItem(), nullptr);  // no parse is active any more
  // The next parse of the step works as usual.
  EXPECT_EQ(parse("DURAFIT data=a covout;"), 0);
  EXPECT_TRUE(stmtFlag(node(0), 7));
}
