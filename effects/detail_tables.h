// Detail tables of constructed effects other than splines.
#pragma once
#include "model/model_desc.h"

void zcelevelinfo(void* manager, const ConstructedEffect* r);
void zpolydetails(void* manager, ModelDesc* m, const ConstructedEffect* r);
void zpolyscaling(void* manager, ModelDesc* m, const ConstructedEffect* r);
void zlaginfo(void* manager, ModelDesc* m, const ConstructedEffect* r);
void zlagdesignlevels(void* manager, const ConstructedEffect* r, ModelDesc* m);
