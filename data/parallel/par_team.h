// Slice-parallel teams: a thread pool with one slot per thread. A run splits
// its work into equal contiguous slices, the last one taking the remainder;
// each worker writes only its own slot or slice, and the caller merges after
// every worker is done.
#pragma once
#include <cstdint>

#include "host/thread_pool.h"

struct ParTeam {
  HostExtension* poolExt;  // thread-pool extension, null when none
  HostPuddle* pool;        // thread pool, null when none
  int32_t threadCount;     // slots and work slices
  int32_t splitSize;       // work size of the last split; 0 after set-up
  int32_t minWork;         // below it callers run the loop serially unless forced
  int32_t force;           // nonzero: callers use the team whatever the work
  double elapsed;          // wall-clock seconds of all runs
  void* slots;             // threadCount slots, null when the thread count is 0
};

struct WinSumSlot {
  int32_t start;
  int32_t end;  // exclusive
  int32_t width;
  const double* x;
  double* out;
};

struct SscpSlot {
  const double* rows;  // row-major, p values per row
  const double* y;
  double* xy;          // p doubles
  double* xx;          // p(p+1)/2 doubles, packed lower triangle by rows
  int32_t start;
  int32_t end;         // exclusive
  int32_t capacity;    // the p the accumulators were sized for
};

// One task of a task team: fn(arg, t) for task number t.
using TaskFn = void(void* arg, int32_t t);
struct TaskSlot {
  TaskFn* fn;
  void* arg;
  int32_t start;
  int32_t end;  // exclusive
};

void zwinsuminit(ParTeam* team, int32_t threads, int32_t force, int32_t minWork);
void zsscpinit(ParTeam* team, int32_t threads, int32_t force, int32_t minWork);
void zwinsumrun(ParTeam* team, double* out, const double* x, int32_t n, int32_t w);
void zsscprun(ParTeam* team, int32_t rows, int32_t p, double* xy, const double* X, const double* y, double* xx);
void zparfree(ParTeam* team);

// A task team: no threads until its first run, which makes the pool. A run
// does tasks 0..count-1 in the team's slices (count > 0) and returns when all
// are done.
void ztaskinit(ParTeam* team, int32_t threads, int32_t force, int32_t minWork);
void ztaskrun(ParTeam* team, int32_t count, TaskFn* fn, void* arg);
// A run whose tasks the team's threads take one at a time as each is free,
// for tasks that may take unequal times or land on a thread that starts
// late; as with ztaskrun, each task runs whole on one thread.
void ztaskrunclaimed(ParTeam* team, int32_t count, TaskFn* fn, void* arg);
void ztaskfree(ParTeam* team);

// Pool workers: the slot comes as the second argument.
void zwinsumwork(HostPuddle* pool, void* slot);
void zsscpwork(HostPuddle* pool, void* slot);
void ztaskwork(HostPuddle* pool, void* slot);

// Whether a loop of the given amount of work (computed in doubles by the
// caller) runs on the team: forced, or at least two threads and the work
// reaches the minimum. A team without threads is never used.
bool zteamuse(const ParTeam* team, double work);

// Where task t of `tasks` equal contiguous runs of count items starts (t =
// tasks gives count): the split of work whose items each run whole on one
// task.
inline int32_t zteamrunstart(int32_t t, int32_t count, int32_t tasks) {
  return static_cast<int32_t>(static_cast<int64_t>(t) * count / tasks);
}
