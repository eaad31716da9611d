// The host's statement parser service: the statements of the current step,
// the parse of hostParseStmts, and what the later phases of the host read
// from it (BY marks).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/parse.h"
#include "vorn/parser/nodes.h"

namespace vorn {

class Host;
class StepParse;

// BY statement marks: per BY variable whether DESCENDING preceded its item.
struct ByMarks {
  std::vector<bool> descending;
  bool notSorted = false;
};

struct ParserHostState {
  std::string text;        // the step's statements, starting at the procedure name
  int line = 1;
  int column = 1;
  bool dumpNodes = false;  // --dump-nodes: print the statement list after each parse
  std::function<void(const std::string&)> dumpSink;  // where the dump goes (stdout when empty)
  Arena arena;             // nodes, slot items and tokens of the step
  StepParse* active = nullptr;  // the parse in progress
  ByMarks by;
};

ParserHostState& parserState();
// The statements the next hostParseStmts of this step reads.
void setStepStatements(std::string text, int line = 1, int column = 1);
void registerParserServices(Host& h);

}  // namespace vorn
