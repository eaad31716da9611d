// Detail tables of constructed effects other than splines.
#pragma once
#include "model/model_desc.h"

void zcelevelinfo(void* manager, const ConstructedEffect* r);
void zpolydetails(void* manager, ModelDesc* m, const ConstructedEffect* r);
void zpolyscaling(void* manager, ModelDesc* m, const ConstructedEffect* r);
void zlaginfo(void* manager, ModelDesc* m, const ConstructedEffect* r);
// The lag design by subject and period: the lagged variable's level numbers
// (DETAILS(LEVELS)) or its values.
void zlagdesignlevels(void* manager, const ConstructedEffect* r, ModelDesc* m);
void zlagdesign(void* manager, const ConstructedEffect* r, ModelDesc* m);
