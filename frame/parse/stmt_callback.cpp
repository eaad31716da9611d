// The statement callback of the host parser: each MODEL statement gets a
// fresh model grammar context before its actions run.
#include <cmath>
#include <cstring>

#include "frame/parse/parse_stmts.h"
#include "host/parse.h"
#include "model/grammar/model_grammar.h"

namespace {

constexpr int32_t kProcNameLenSlot = 13;
constexpr int32_t kDefaultNameWidth = 20;

// NAMELEN= of the PROC statement, truncated to an integer and to 16 bits.
int32_t procNameWidth() {
  const StmtNode* proc = zparsestate()->stmtList;
  const StmtSlot* s = proc ? stmtSlot(proc, kProcNameLenSlot) : nullptr;
  if (!s || !std::isfinite(s->v.number) || std::fabs(s->v.number) >= 2147483648.0) return kDefaultNameWidth;
  return static_cast<int16_t>(static_cast<int32_t>(s->v.number));
}

}  // namespace

int32_t zmodelstmtcb() {
  const HostToken* item = hostParseCurItem();
  const char* name = nullptr;
  int32_t length = 0;
  if (item) hostParseItemInfo(item, &name, &length);
  if (!name || length < 5 || std::memcmp(name, "MODEL", 5) != 0) return 0;
  zgrammarctxmake(procNameWidth(), kRoleCont);
  return 0;
}
