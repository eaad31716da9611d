// Builds the StmtGrammar block from the generated constant tables.
#include "frame/grammar/zstmtgrammar.h"

#include <cstring>

#include "frame/host_services.h"
#include "host/kernel.h"
#include "host/pool.h"
#include "stmt_tables.h"

namespace {

// Prepares the grammar block in two stages: the counts are set once in the static kHeader, and
// zstmtgrammar copies that into a new pool block and adds the table pointers. The tables
// themselves are shared constants, not copies.
StmtGrammar makeHeader() {
  StmtGrammar g;
  std::memset(&g, 0, sizeof g);
  g.one = 1;
  g.startSymbol = stmtgram::kStartSymbol;
  g.terminalCount = stmtgram::kTerminalCount;
  g.parseEntryCount = stmtgram::kParseEntryCount;
  g.maxCost = stmtgram::kMaxCost;
  g.const63 = stmtgram::kConst63;
  g.cheapWordCount = stmtgram::kCheapWords;
  g.valueClassCount = stmtgram::kValueClassCount;
  return g;
}

const StmtGrammar kHeader = makeHeader();

}  // namespace

// The constant 0 keeps zstmtgrammar from calling hostGrammarTrace.
int32_t zstubzero() { return 0; }

StmtGrammar* zstmtgrammar() {
  // The block needs no zero fill, since the header copy overwrites all of it.
  auto* g = static_cast<StmtGrammar*>(zpoolalloc(gHostCtx->pools[0], sizeof(StmtGrammar), kPoolWorkPlain));
  if (g == nullptr) hostStepEnd(1016, 0);
  std::memcpy(g, &kHeader, sizeof(StmtGrammar));
  std::memset(reinterpret_cast<uint8_t*>(g) + sizeof(StmtGrammar) - 8, 0, 8);
  // From here on the pointers replace the nulls copied from kHeader; a pointer field added to
  // StmtGrammar stays null until it is set here too.
  g->ruleBodies = stmtgram::kRuleBodies;
  g->ruleStarts = stmtgram::kRuleStarts;
  g->ruleLeft = stmtgram::kRuleLeft;
  g->parseTable = stmtgram::kParseTable;
  g->rowBase = stmtgram::kRowBase;
  g->actionOpcode = stmtgram::kActionOpcode;
  g->actionArgIndex = stmtgram::kActionArgIndex;
  g->actionArgs = stmtgram::kActionArgs;
  g->termNames = stmtgram::kTermNames;
  g->termNameOffset = stmtgram::kTermNameOffset;
  g->termToken = stmtgram::kTermToken;
  g->deleteCost = stmtgram::kDeleteCost;
  g->insertCost = stmtgram::kInsertCost;
  g->cheapIndex = stmtgram::kCheapIndex;
  g->cheapStrings = stmtgram::kCheapStrings;
  if (zstubzero() != 0) hostGrammarTrace(kGramValueClassCount, kGramTerminalCount, stmtgram::kTermNameBytes, g);
  return g;
}
