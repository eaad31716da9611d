// The statement grammar block handed to the host parser.
#pragma once
#include <cstdint>

#include "host/grammar.h"

// A fresh copy of the block in the host context's first pool, its table
// pointers set to the constant tables. Ends the step with 1016 when the
// allocation fails.
StmtGrammar* zstmtgrammar();

// Always 0; guards the grammar trace.
int32_t zstubzero();
