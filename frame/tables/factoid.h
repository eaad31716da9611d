// Publishing a factoid: a list of labelled values. The labels are messages
// of catalogue 724.
#pragma once
#include <cstdint>

#include "host/msg_attr.h"

// omCreate of a factoid with its template, name and label (also its title).
void* zfactoidcreate(void* manager, const char* templ, const char* name, int32_t labelMsg);
void zfactoidentry(void* factoid, int32_t labelMsg, MsgAttr value);
// A double shown in the numeric format `format` (0x10E).
void zfactoiddouble(void* factoid, int32_t labelMsg, int32_t format, double value);
