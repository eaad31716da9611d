// The procedure context: the one record of a run, zero-filled at its start.
// Fields keep the order of their groups; a group's later fields are added in
// place as the code that reads them arrives.
#pragma once
#include <cstdint>

#include "data/parallel/par_team.h"

struct StmtNode;

// Thread and timing options of the run (system options and the performance
// statement).
struct PerfOptions {
  StmtNode* statement;   // the performance statement used (the last), or null
  int32_t cpuCount;      // CPUs to use
  int32_t hostCpuCount;  // the host's CPU count
  uint8_t threadsOn;     // run loops on worker threads
  uint8_t details;       // DETAILS
  uint8_t allDetails;    // ALLDETAILS$
  uint8_t timing;        // details and not NOTIMING
  uint8_t status;        // STATUS
  uint8_t force;         // FORCE$: use the thread teams below the minimum work
};

struct ProcCtx {
  // Host objects and the current table.
  void* outManager;  // the output manager; receives the run's object messages

  // Thread teams and timing.
  ParTeam winTeam;      // sliding-window sums
  ParTeam xprodTeam;    // cross-product accumulation
  PerfOptions perfOptions;
  double groupStart;    // wall-clock seconds at the start of the BY group
  double xprodSeconds;  // seconds of the cross-product team in the BY group
  double winSeconds;    // seconds of the window-sum team in the BY group
  int32_t winMinWork;   // minimum work of the window-sum team
  int32_t xprodMinWork; // minimum work of the cross-product team
};
