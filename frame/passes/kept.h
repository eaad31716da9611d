// The kept observations of a BY group: three parallel streams (row records
// of 16-byte slots, numeric inputs, CLASS level indices), gathered in blocks
// and written to the three utility stores, then kept in memory when that is
// possible and allowed.
#pragma once
#include <cstdint>
#include <cstring>

struct ProcCtx;
struct ModelDesc;

inline constexpr int32_t kSlotBytes = 16;

// One slot of a row record: a double at byte 0, an i32 at byte 8, 4 zero
// bytes.
void zslotput(uint8_t* record, int32_t slot, double value, int32_t integer);
// Inline: the passes over the kept rows read a slot per row and value.
inline double zslotvalue(const uint8_t* record, int32_t slot) {
  double v;
  std::memcpy(&v, record + static_cast<size_t>(slot) * kSlotBytes, 8);
  return v;
}
// The design row of a model of continuous effects alone (zdensemodel) from a
// row record: column e is the product of slot e when its level row is 0,
// else 0.
inline void zslotdenserow(const uint8_t* record, int32_t effects, double* row) {
  for (int32_t e = 0; e < effects; ++e) {
    int32_t level;
    std::memcpy(&level, record + static_cast<size_t>(e) * kSlotBytes + 8, 4);
    row[e] = level == 0 ? zslotvalue(record, e) : 0.0;
  }
}

// The numeric inputs kept with each record: none for a model of continuous
// effects alone (zdensemodel), whose design rows are the slots' products,
// else one a continuous variable.
int32_t zkeptnumericcount(const ModelDesc* m);

// The block buffers of the pass and their fill.
struct KeptBlocks {
  uint8_t* rows;
  double* numeric;
  int32_t* classIdx;
  int32_t filled;       // records in the current block
  int32_t nNumeric;
  int32_t nClass;
};

// Slot layout and records per block, into the context; the block buffers
// (rowsPerBlock + 1 records each) from the per-fit pool.
void zkeptlayout(ProcCtx* ctx, KeptBlocks* b);
// The current record of each stream.
uint8_t* zkeptrow(ProcCtx* ctx, KeptBlocks* b);
double* zkeptnumeric(KeptBlocks* b);
int32_t* zkeptclass(KeptBlocks* b);
// The current record is complete: the next one starts, and a full block is
// written to the stores.
void zkeptadvance(ProcCtx* ctx, KeptBlocks* b);
// After the last record: the partial block is written, and the records are
// read back into memory or the first blocks into the buffers.
void zkeptfinish(ProcCtx* ctx, KeptBlocks* b);

// Before the pass: whether it keeps its rows in the design matrix alone
// (allocated here for the data set's records), writing no records, because
// nothing after it reads them. A pass that does calls zkeptrecords first.
bool zkeptdirect(ProcCtx* ctx);
// The records of a pass that kept them in the matrix alone, written to the
// stores by a second pass over the group, when a reader needs them after
// all; nothing when they are there.
void zkeptrecords(ProcCtx* ctx);
// After the last record of that second pass: the partial block is written
// and the first block read back into the buffers.
void zkeptstored(ProcCtx* ctx, KeptBlocks* b);
