// Record sources over the input data view or the host's buffered record
// service, the letter-format record fetch and its decoded record layout.
#pragma once
#include <cstdint>

#include "data/levels/levels.h"
#include "model/model_desc.h"

struct HostDataView;

// The next record of a data view through the read protocol (the view's
// read entry, or the host path when the view asks for it); 0 at the end of
// the pass or after a failed read, which the host completes.
int32_t zviewnext(HostDataView* v);

int32_t zdsrewind(DesignCtx* c);
int32_t zdsnext(DesignCtx* c);
int32_t zbufrewind(DesignCtx* c);
int32_t zbufnext(DesignCtx* c);

// Letters z c y w f u b each take the next destination (null: skip the field).
int32_t zrecget(DesignCtx* c, const char* format, ...);
void zreclayout(DesignCtx* c, uint8_t withClass);

// Forwarding source of the levelization accumulator.
int32_t zfwdrewind(LevAccum* acc, ModelDesc* m);
int32_t zfwdnext(LevAccum* acc, ModelDesc* m);
int32_t zfwdget(LevAccum* acc, ModelDesc* m);
void zfwdaux(LevAccum* acc, ModelDesc* m);

void zrespmap(DesignCtx* c);

// Weight count as the fetch uses it: 0 without weight variables, at least 1 with.
void zweightcount(DesignCtx* c);
