// The ID variables' values of the used observations: read forward through
// the current BY group's records to each observation's record position.
#pragma once
#include <cstdint>

struct ProcCtx;
struct HostString;
struct HostVarMap;

inline constexpr int32_t kIdWidthMax = 48;

struct IdValues {
  int32_t width;       // common text width: the longest ID length, at most 48
  int32_t* lengths;    // per ID variable, capped at 48
  HostString** names;  // per ID variable
  double* numbers;     // one slot per numeric ID variable
  char* texts;         // one slot of `width` bytes per character ID variable
  HostVarMap* map;
  int64_t consumed;    // records of the pass read so far
};

// Positions the input data set at the start of the group's pass, warns
// (724/194) for each ID variable longer than 48, and maps the variables to
// their slots. False after a failed allocation, reported with an error that
// the table named `table` is made without its ID columns (null: no table
// shows them).
bool zidbegin(ProcCtx* ctx, IdValues* ids, const char* table);
// Reads forward to record position `position` of the pass and decodes its
// ID values; a read that delivers no record leaves the slots as they were.
void zidseek(ProcCtx* ctx, IdValues* ids, int32_t position);
// Frees the map; then the buffers.
void zidendmap(IdValues* ids);
void zidfree(ProcCtx* ctx, IdValues* ids);
