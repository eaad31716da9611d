// The constructed effects of EFFECT statements are not built yet. Without an
// EFFECT statement there is nothing to construct and the model is built as
// usual; with one, the step ends with an internal error naming what is
// missing. The routines are weak, so the constructed-effect work replaces
// them as soon as it is linked in; delete this file then.
#include <cstring>

#include "host/grammar.h"
#include "host/kernel.h"
#include "host/services.h"
#include "model/desc/model_desc_build.h"
#include "model/grammar/model_grammar.h"
#include "model/row/design_row.h"

namespace {

[[noreturn]] void missing(const char* what) {
  hostLogNote(what);
  hostStepEnd(9999, 0);
}

bool anyEffectStatement() {
  for (const StmtNode* n = zparsestate()->stmtList; n != nullptr; n = n->next)
    if (std::memcmp(n->name, "EFFECT ", 7) == 0) return true;
  return false;
}

}  // namespace

__attribute__((weak)) int32_t zcebuild(ModelDesc* m, HostDataSet*, int32_t (**statementRecs)[2]) {
  if (anyEffectStatement())
    missing("ERROR: DURAFIT internal error: the constructed effects of EFFECT statements (zcebuild) are not built yet.");
  m->ceCount = 0;
  m->ces = nullptr;
  *statementRecs = nullptr;
  m->constructedBuilt = 1;
  return 0;
}

__attribute__((weak)) int32_t zeffpass(DesignCtx* c) {
  if (c->model->ceCount == 0) return 0;
  missing("ERROR: DURAFIT internal error: the data pass of constructed effects (zeffpass) is not built yet.");
}

__attribute__((weak)) void zcevalues(DesignCtx*, ConstructedEffect*) {
  missing("ERROR: DURAFIT internal error: the values of constructed effects (zcevalues) are not built yet.");
}

__attribute__((weak)) void zcelevlabels(DesignCtx*, ConstructedEffect*) {
  missing("ERROR: DURAFIT internal error: the level labels of constructed effects (zcelevlabels) are not built yet.");
}
