// libFuzzer target: any text as a step's statements goes through the scanner
// and the parser with the module's grammar. The action routine looks ahead
// with the tokenizer, as the model grammar does.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "frame/grammar/zstmtgrammar.h"
#include "host/image.h"
#include "host/model_parse.h"
#include "host/parse.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "vorn/core/host.h"
#include "vorn/parser/parser_host.h"

namespace {

void lookAhead(HostParserData* parser, HostToken* item, const ParseAction*) {
  HostToken* t = hostTokenNext(parser->tokenizer, item, parser);
  if (t && t->length == 1 && t->text[0] == ';') hostTokenSkip(parser->tokenizer);
  if (t) hostTokenNext(parser->tokenizer, t, parser);
  char buf[33];
  hostParseItemText(item, buf, sizeof buf, 102);
  double v;
  hostParseNumber(item, &v);
}

int32_t statementSeen() {
  const char* text = nullptr;
  int32_t length = 0;
  hostParseItemInfo(hostParseCurItem(), &text, &length);
  return 0;
}

// A host with a WORK library holding data set a; remade now and then so the
// transcript does not grow without bound.
std::unique_ptr<vorn::Host> gHost;
int gRuns = 0;

vorn::Host& host() {
  if (!gHost || ++gRuns % 256 == 0) {
    static const std::string work = [] {
      const std::string dir = fuzzScratchDir("vorn_fuzz_").string();
      std::ofstream(dir + "/a.csv") << "y,x1,x2,x3,c,abc1\n1,2,3,4,u,5\n";
      return dir;
    }();
    gHost.reset();
    vorn::HostOptions o;
    o.workDir = work;
    gHost = std::make_unique<vorn::Host>(o);
    mcn_main(gHost->ctx(), nullptr);
  }
  return *gHost;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vorn::Host& h = host();
  h.beginStep("fuzz");
  vorn::setStepStatements(std::string(reinterpret_cast<const char*>(data), size));
  ModelParseState state{};
  uint8_t result[64] = {};
  const int32_t code = h.runStep([&] {
    hostParseStmts(zstmtgrammar(), &state, 0, 0, &lookAhead, &statementSeen, result, 1, nullptr);
  });
  h.endStep(code);
  return 0;
}
