/*
 * Declares the descriptor and the image block for the entry code.
 */
#pragma once
#include "host/image.h"

extern const ProcDescriptor kProcDescriptor;
extern ImageInfo gImageInfo;
