// The StmtGrammar block that zstmtgrammar builds, and the tables it points to.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "frame/grammar/zstmtgrammar.h"
#include "stmt_tables.h"
#include "support/host_fixture.h"

namespace {

// Checks the block that zstmtgrammar returns: header words at fixed byte offsets, table pointers,
// terminal names, repair costs and the cross-references between the tables. Tests that need a
// block get it from build(), which makes the call inside a host step and expects status 0. Token
// numbers start at 1 while the per-token tables start at 0, so lookups subtract one. The last two
// tests need no host and check the flag bits and slot lookup of a statement node.
class GrammarBlock : public HostTest {
 protected:
  StmtGrammar* build() {
    StmtGrammar* g = nullptr;
    EXPECT_EQ(runStep([&] { g = zstmtgrammar(); }), 0);
    return g;
  }
};

// A name is stored as a length byte followed by its characters, so no terminator is read. Token 1
// uses offset entry 0.
std::string termName(const StmtGrammar* g, int token) {
  const uint8_t* p = g->termNames + g->termNameOffset[token - 1];
  return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

// Linear search over all terminals; 0 can stand for "not found" because tokens start at 1.
int tokenOf(const StmtGrammar* g, const std::string& name) {
  for (int t = 1; t <= g->terminalCount; ++t)
    if (termName(g, t) == name) return t;
  return 0;
}

TEST_F(GrammarBlock, HeaderWordsAndZeroBytes) {
  StmtGrammar* g = build();
  ASSERT_NE(g, nullptr);
  const auto* b = reinterpret_cast<const uint8_t*>(g);
  // Reads a word low byte first: 471 is stored as 0xD7, 0x01, and 0xD7 + (1 << 8) = 471. Going by
  // byte offset pins the layout itself, not just the member names.
  auto u16 = [&](int off) { return static_cast<int>(b[off] | (b[off + 1] << 8)); };
  EXPECT_EQ(u16(0x00), 1);
  EXPECT_EQ(u16(0x02), 471);
  EXPECT_EQ(u16(0x04), 470);
  EXPECT_EQ(u16(0x80), 127);
  EXPECT_EQ(u16(0x82), 63);
  EXPECT_EQ(u16(0xC0), 19);
  EXPECT_GT(u16(0x06), 0);
  EXPECT_GT(u16(0x84), 0);
  // every byte the layout does not name is zero
  for (int off = 0x86; off < 0x148; ++off) {
    // Both bytes of the word at 0xC0 are skipped; it was checked above as 19.
    if (off != 0xC0 && off != 0xC1) {
      EXPECT_EQ(b[off], 0) << off;
    }
  }
  // the fifteen table pointers, in order, all set
  const void* const* tables = reinterpret_cast<const void* const*>(b + 0x08);
  // Listed in layout order, so entry i must equal the pointer at byte 8 + 8 * i. Fifteen
  // eight-byte pointers run from 0x08 right up to the word at 0x80. Reordering members in the
  // struct breaks this comparison.
  const void* expected[kGramTableCount] = {
      g->ruleBodies, g->ruleStarts,     g->ruleLeft,     g->parseTable, g->rowBase,
      g->actionOpcode, g->actionArgIndex, g->actionArgs, g->termNames,  g->termNameOffset,
      g->termToken,  g->deleteCost,     g->insertCost,   g->cheapIndex, g->cheapStrings};
  for (int i = 0; i < kGramTableCount; ++i) {
    EXPECT_NE(tables[i], nullptr) << i;
    EXPECT_EQ(tables[i], expected[i]) << i;
  }
}

TEST_F(GrammarBlock, FreshCopyPerCall) {
  StmtGrammar* a = build();
  StmtGrammar* b = build();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  // Equal bytes include equal table pointers: the two blocks are separate, but the tables behind
  // them are shared.
  EXPECT_EQ(std::memcmp(a, b, sizeof(StmtGrammar)), 0);
}

TEST_F(GrammarBlock, AllocationFailureEndsTheStepWith1016) {
  vorn::HostOptions opts;
  // The host is started again with its first allocation set to fail, so the step ends with 1016
  // instead of 0.
  opts.failAllocAt = 1;
  start(opts);
  EXPECT_EQ(runStep([] { zstmtgrammar(); }), 1016);
}

TEST_F(GrammarBlock, TerminalList) {
  StmtGrammar* g = build();
  ASSERT_NE(g, nullptr);
  for (int t = 1; t <= 470; ++t) EXPECT_EQ(g->termToken[t - 1], t);
  // the 450 words, tokens 20..469, strictly ascending in byte order
  for (int t = 21; t <= 469; ++t) EXPECT_LT(termName(g, t - 1), termName(g, t)) << t;
  EXPECT_EQ(tokenOf(g, "DURAFIT"), 128);
  EXPECT_EQ(tokenOf(g, "CLASS"), 81);
  EXPECT_EQ(tokenOf(g, "MODEL"), 251);
  EXPECT_EQ(tokenOf(g, "TEST"), 417);
  EXPECT_EQ(termName(g, 1), "ENDJB");
  EXPECT_EQ(termName(g, 2), "NAMEX");
  EXPECT_EQ(termName(g, 11), "MISSING");
  EXPECT_EQ(termName(g, 12), "VLITERAL");
  EXPECT_EQ(termName(g, 19), "RESERVED5");
  EXPECT_EQ(termName(g, 20), "!");
  EXPECT_EQ(termName(g, 469), "~>");
  EXPECT_EQ(termName(g, 470), "$$$");
}

TEST_F(GrammarBlock, RepairCosts) {
  StmtGrammar* g = build();
  ASSERT_NE(g, nullptr);
  struct Cost {
    int token, del, ins;
  };
  const Cost costs[] = {{1, 10, 10},  {2, 50, 1},   {3, 50, 2},   {4, 50, 2},   {5, 50, 4},
                        {6, 50, 5},   {7, 50, 3},   {8, 50, 50},  {9, 50, 50},  {10, 50, 50},
                        {11, 50, 50}, {12, 10, 10}, {19, 10, 10}, {20, 10, 10}, {128, 10, 10},
                        {469, 10, 10}, {470, 127, 127}};
  for (const Cost& c : costs) {
    EXPECT_EQ(g->deleteCost[c.token - 1], c.del) << c.token;
    EXPECT_EQ(g->insertCost[c.token - 1], c.ins) << c.token;
  }
  // Entries from index 470 on belong to nonterminals: nonterminal n is at 470 + n, and the start
  // symbol is n = 0.
  EXPECT_EQ(g->insertCost[470], 127);  // the start symbol
}

// A body is a count word followed by that many symbols; the count itself is not part of the
// returned vector.
std::vector<int16_t> ruleBody(const StmtGrammar* g, int r) {
  const int16_t* p = g->ruleBodies + g->ruleStarts[r];
  return std::vector<int16_t>(p + 1, p + 1 + p[0]);
}

TEST_F(GrammarBlock, TablesAreConsistent) {
  using namespace stmtgram;
  StmtGrammar* g = build();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->parseEntryCount, kParseEntryCount);
  EXPECT_EQ(g->cheapWordCount, kCheapWords);
  // The last rule's start, plus its count word, plus its body length must land exactly on the end
  // of the body table, with no words left over.
  EXPECT_EQ(g->ruleStarts[kRuleCount - 1] + 1 + g->ruleBodies[g->ruleStarts[kRuleCount - 1]], kRuleBodyWords);
  const std::set<int> opcodes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 16, 17, 18, 19, 20, 23, 25, 26,
                                 29, 30, 32, 33, 35, 36, 38, 39, 57, 60};
  std::set<int> used;
  for (int r = 0; r < kRuleCount; ++r) {
    ASSERT_LT(g->ruleLeft[r], kNonterminalCount);
    for (int16_t s : ruleBody(g, r)) {
      // Zero is no symbol. A positive entry is a grammar symbol numbered from 1, a negative one is
      // an action number with its sign turned, so -5 means action 5, held at index 4 of the action
      // tables.
      ASSERT_NE(s, 0);
      ASSERT_LE(s, kSymbolCount);
      if (s < 0) {
        ASSERT_LE(-s, kActionCount);
        used.insert(-s);
      }
    }
  }
  EXPECT_EQ(static_cast<int>(used.size()), kActionCount);  // every action is used by a rule
  for (int a = 0; a < kActionCount; ++a) {
    EXPECT_TRUE(opcodes.count(g->actionOpcode[a])) << "action " << a + 1;
    const int16_t k = g->actionArgIndex[a];
    // A negative index marks an action without arguments. Otherwise it points at a count word, and
    // that word and its arguments must all lie inside the table.
    if (k < 0) continue;
    ASSERT_LT(k, kActionArgWords);
    EXPECT_GE(g->actionArgs[k], 1);
    EXPECT_LE(g->actionArgs[k], kParseActionMaxArgs);
    EXPECT_LE(k + 1 + g->actionArgs[k], kActionArgWords);
  }
  // Rule 0: start -> statement line, "$$$" (reversed: "$$$" first).
  const auto body0 = ruleBody(g, 0);
  ASSERT_EQ(body0.size(), 2u);
  EXPECT_EQ(body0[0], 470);
  EXPECT_EQ(g->ruleLeft[0], 0);
  // Cheapest strings: at most 8 terminals; a nonterminal's insertion cost is
  // its string's cost, capped; index 0 is the empty string.
  EXPECT_EQ(g->cheapStrings[0], 0);
  for (int n = 0; n < kNonterminalCount; ++n) {
    const uint16_t i = g->cheapIndex[n];
    ASSERT_LT(i, kCheapWords);
    const uint16_t len = g->cheapStrings[i];
    // Checked before the loop, because len decides how far the string is read.
    ASSERT_LE(len, kGramMaxCheapLen);
    int cost = 0;
    for (int j = 1; j <= len; ++j) {
      const uint16_t t = g->cheapStrings[i + j];
      ASSERT_GE(t, 1);
      ASSERT_LE(t, 470);
      cost += g->insertCost[t - 1];
    }
    // The start symbol is left out since its cost is fixed at 127. For the others the sum is
    // capped: tokens 8, 9 and 10 at 50 each would add up to 150 and be stored as 127.
    if (n > 0) {
      EXPECT_EQ(g->insertCost[470 + n], std::min(cost, 127)) << kNonterminalNames[n];
    }
  }
  for (int i = 0; i < kParseEntryCount; ++i) ASSERT_LE(std::abs(g->parseTable[i]), kRuleCount);
  // The start row takes "DURAFIT" (the PROC statement) and ";" (the empty
  // statement) by rule 0.
  for (int t : {128, 1}) {
    // Parse entries hold the rule number plus one, so 1 means rule 0. The column is the token
    // number itself, without the subtraction used for the per-token tables.
    EXPECT_EQ(g->parseTable[g->rowBase[0] + t], 1) << t;
  }
}

TEST(StmtNodeFlags, BitOrderWithinBytes) {
  StmtNode node{};
  stmtFlagSet(&node, 69);
  // Flag k lives in byte k / 8 under mask 0x80 >> (k % 8). For 69 that is byte 8, bit 5, mask
  // 0x04.
  EXPECT_EQ(node.flags[8], 0x04);
  stmtFlagSet(&node, 0);
  EXPECT_EQ(node.flags[0], 0x80);
  stmtFlagSet(&node, 7);
  EXPECT_EQ(node.flags[0], 0x81);
  EXPECT_TRUE(stmtFlag(&node, 69));
  EXPECT_FALSE(stmtFlag(&node, 68));
  EXPECT_FALSE(stmtFlag(&node, 70));
}

TEST(StmtNodeSlots, AbsentBeyondTheHighestSlotOrWhenNotFilled) {
  StmtSlot slots[3]{};
  slots[1].present = 1;
  slots[1].v.number = 2.5;
  StmtNode node{};
  // maxSlot is the highest valid index, not a count: 2 goes with three slots.
  node.maxSlot = 2;
  node.slots = slots;
  // Slot 0 lies within the range but its present mark is 0, so it reads as absent just like slot
  // 3, which is past the end.
  EXPECT_EQ(stmtSlot(&node, 0), nullptr);
  ASSERT_NE(stmtSlot(&node, 1), nullptr);
  EXPECT_EQ(stmtSlot(&node, 1)->v.number, 2.5);
  EXPECT_EQ(stmtSlot(&node, 3), nullptr);
  EXPECT_EQ(stmtSlot(&node, -1), nullptr);
}

}  // namespace
