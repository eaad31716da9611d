// zltsestimates: the LTS estimates with the two LTS scales.
#include "frame/host_services.h"
#include "lts/lts_estimates.h"

#include <cstdio>
#include <cstring>

#include "frame/fit/fit.h"
#include "frame/proc_ctx.h"
#include "frame/tables/data_table.h"
#include "frame/tables/label_layout.h"
#include "frame/tables/level_text.h"
#include "frame/tables/tables.h"
#include "host/msg_attr.h"
#include "host/pool.h"
#include "host/strings.h"
#include "model/model_desc.h"

// Writes the table through bound buffers: each column is declared with the address of a local
// variable or a pool buffer, and ztablerow sends what those hold at that moment. So the cell
// texts, df and estimate are filled before each ztablerow, and the buffers have to stay in place
// until ztableclose. Texts and numbers both come from the caller's records, and a record without
// rows adds nothing to the table.
void zltsestimates(ProcCtx* ctx, ParmEffectRec* records) {
  const ModelDesc* m = ctx->designCtx->model;
  const auto* L = static_cast<const ParmLabelLayout*>(ctx->labelLayout);
  const int32_t count = m->effectCount + 2;
  const int32_t width = ctx->effectNameWidth;
  auto* parameter = static_cast<char*>(zfitalloc(ctx, width > 0 ? width : 1));
  // Without a label layout parts is 0, so no Level column is declared and levels stays null.
  const int32_t parts = L ? L->maxParts : 0, slot = L ? L->maxPartWidth : 0;
  char* levels = parts > 0 ? static_cast<char*>(zfitalloc(ctx, static_cast<int64_t>(parts) * slot)) : nullptr;
  int32_t df = 0;
  double estimate = 0;

  DataTable t = ztablecreate(ctx, "LTSEstimates", hostStrMsg(0, 149));
  MsgAttr param[] = {attrInt(akDataType, vtFixedChars), attrString(akName, hostStrLiteral("Parameter", 9)),
                     attrInt(akLength, width), attrBinding(parameter)};
  ztablecolumnrecs(t, param);
  for (int32_t i = 0; i < parts; ++i) {
    char name[16];
    // The longest possible name, Level and a ten-digit number, takes 15 characters and the
    // terminator, which exactly fills the array.
    const int32_t len = std::snprintf(name, sizeof name, "Level%d", i + 1);
    // Cells lie slot bytes apart whatever their own width: with slot 8, Level3 starts at byte 16
    // even if partWidths[2] is 5.
    MsgAttr level[] = {attrInt(akDataType, vtFixedChars), attrString(akName, hostStrLiteral(name, len)),
                       attrString(akTemplate, hostStrLiteral("Level", 5)), attrInt(akLength, L->partWidths[i]),
                       attrBinding(levels + static_cast<size_t>(i) * slot)};
    ztablecolumnrecs(t, level);
  }
  ztablecolumn(t, vtInt, "DF", 40, &df);
  ztablecolumn(t, vtDouble, "Estimate", 41, &estimate);
  ztableopen(ctx, t, "vorn.Durafit.LTSEstimates");

  for (int32_t k = 0; k < count; ++k) {
    if (k == 0 && ctx->noInt) continue;
    const ParmEffectRec& rec = records[k];
    for (int32_t j = 0; j < rec.rowCount; ++j) {
      zparmrowcells(m, L, rec, j, parameter, width, levels, parts, slot);
      zparmfinite(ctx, rec.rows[j], true, parameter, width, levels, parts * slot);
      df = rec.rows[j].df;
      estimate = rec.rows[j].estimate;
      ztablerow(t);
    }
  }
  ztableclose(ctx, t);
  zpoolfree(ctx->fitPool, parameter);
}
