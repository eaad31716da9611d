// The parameter names of the OUTEST= and INEST= data sets, and the
// definition of the OUTEST= data set; its rows are written per fit by
// zoutestrows.
#include <cstring>

#include "frame/options/options.h"
#include "frame/prep/prep.h"
#include "frame/proc_ctx.h"
#include "host/ds_define.h"
#include "host/records.h"

namespace {

// One entry of parmNames: a 16-bit length and the address of the text.
struct ParmName {
  int16_t length;
  const char* text;
};

// The field is the context text bound to the variable, and length is how much of it is used:
// _MODEL_ takes 32 of the 256 characters of modelLabel.
struct CharVar {
  const char* name;
  int32_t length;
  int32_t labelMsg;
  char* field;
};

// Binds the address, not the present content, so the storage behind value has to outlast the
// definition.
void addVar(HostDsDef* def, const char* name, int32_t nameLength, const char* label, int32_t labelLength,
            uint8_t type, int32_t length, void* value) {
  HostVarDef v;
  hostVarDefInit(&v);
  v.type = type;
  v.length = length;
  v.name = name;
  v.nameLength = static_cast<int16_t>(nameLength);
  v.label = label;
  v.labelLength = static_cast<int16_t>(labelLength);
  hostDsDefineAddVar(def, &v, 0, value, length, 0, 0);
}

void addLabelled(ProcCtx* ctx, HostDsDef* def, const char* name, int32_t msg, uint8_t type, int32_t length,
                 void* value) {
  // Run memory rather than a local buffer, so the label text outlives this call.
  auto* label = static_cast<char*>(zrunalloc(ctx, kLabelMsgWidth));
  int32_t n = 0;
  zlabelmsg(msg, label, &n);
  addVar(def, name, static_cast<int32_t>(std::strlen(name)), label, n, type, length, value);
}

void makeParmNames(ProcCtx* ctx) {
  const int32_t p = ctx->nParms;
  // Entry 0 is the response and entry j + 1 is parameter j, the same layout as outestRow. With no
  // parameters there is still one entry.
  auto* names = static_cast<ParmName*>(zrunalloc(ctx, static_cast<int64_t>(sizeof(ParmName)) * (p + 1)));
  const HostVarInfo* r = ctx->respInfo;
  names[0] = {static_cast<int16_t>(r ? r->nameLength : 0), r ? r->name : nullptr};
  // The entries share the texts of parmNameTexts. zlevelize cut those to 32 characters, so the
  // lengths fit 16 bits.
  for (int32_t j = 0; j < p; ++j)
    names[j + 1] = {static_cast<int16_t>(std::strlen(ctx->parmNameTexts[j])), ctx->parmNameTexts[j]};
  ctx->parmNames = names;
}

void defineOutest(ProcCtx* ctx) {
  const int32_t p = ctx->nParms;
  char estType[] = "EST     ";
  hostDsInfo(hostViewOf(ctx->outestSet), kDsInfoType, estType);
  // Allocated before any variable is added, because the addresses of its elements are bound below.
  ctx->outestRow = static_cast<double*>(zrunalloc(ctx, 8 * (static_cast<int64_t>(p) + 1)));
  HostDsDef* def = nullptr;
  // The capacity is an upper bound. With 3 parameters, 2 BY variables and a response it is 15,
  // while 5 + 1 + 3 + 1 + 2 = 12 variables are added.
  hostDsDefineBegin(ctx->outestSet, p + 10 + ctx->nByVars, 32, &def);
  const CharVar chars[] = {
      {"_MODEL_", 32, 158, ctx->modelLabel},     {"_NAME_", 32, 159, ctx->outestName},
      {"_TYPE_", 8, 160, ctx->outestType},       {"_METHOD_", 14, 161, ctx->fittedMethodName},
      {"_STATUS_", 12, 162, ctx->fitStatus},
  };
  for (const CharVar& c : chars) addLabelled(ctx, def, c.name, c.labelMsg, kVarCharacter, c.length, c.field);
  const HostVarInfo* r = ctx->respInfo;
  // Without a response element 0 stays unbound, and the parameters still start at element 1.
  if (r) addVar(def, r->name, r->nameLength, r->label, r->labelLength, kVarNumeric, 8, &ctx->outestRow[0]);
  for (int32_t j = 0; j < p; ++j) {
    const char* name = ctx->parmNameTexts[j];
    const char* label = ctx->parmLabelTexts[j];
    addVar(def, name, static_cast<int32_t>(std::strlen(name)), label, static_cast<int32_t>(std::strlen(label)),
           kVarNumeric, 8, &ctx->outestRow[j + 1]);
  }
  // Bound straight to the context's scale, so it has no element in outestRow.
  addLabelled(ctx, def, "_SCALE_", 164, kVarNumeric, 8, &ctx->scale);
  if (ctx->nByVars > 0) hostDsDefineCopyVars(def, ctx->dataSet, ctx->byVars, ctx->nByVars, 0);
  ctx->outestWriter = hostDsDefineEnd(def);
}

}  // namespace

// Runs after zlevelize, which sets nParms and the name and label texts. The names are also made
// when only INEST= is given; the data set is defined only for OUTEST=.
void zoutestopen(ProcCtx* ctx) {
  makeParmNames(ctx);
  if (ctx->outestSet) defineOutest(ctx);
}
