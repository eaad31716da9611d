// Settings of our host, including the test hooks (all off by default).
#pragma once
#include <cstdint>
#include <string>

namespace vorn {

struct HostOptions {
  bool msgnum = false;            // prefix log lines with [cat/num]
  bool graphics = true;           // the output manager reports graphics on
  bool threads = true;            // THREADS / NOTHREADS
  int32_t cpucount = 0;           // 0: the machine's
  std::string validvarname = "V7";
  std::string workDir = ".";
  std::string svgDir;             // --svg-dir: graphs are drawn there after the run; empty off
  bool collateLocale = false;     // a locale comparison is active
  // Test hooks.
  int64_t failAllocAt = 0;        // fail the k-th allocation of a step (1-based); 0 off
  bool failStoreOpen = false;
  int64_t failStoreOpenAt = 0;    // the k-th utility store open of a step fails (1-based); 0 off
  bool failSort = false;          // every host sort fails
  int64_t failWorkAllocMin = 0;   // refuse requests that may fail (flags 0x2xxx) of at least this many bytes from step pools; 0 off
  std::string failOption;         // a system option whose read fails (THREADS, CPUCOUNT, ...); empty off
  double forceClock = -1;         // fixed clock value when >= 0
  int32_t injectWorkerAbort = 0;  // abort code for the first worker; 0 off
  int64_t failDsWriteAt = 0;      // the k-th row written to an output data set in a step fails (1-based); 0 off
  int64_t failOutputRowAt = 0;    // the k-th row added to an output object in a step throws bad_alloc (1-based); 0 off
  int64_t pauseDsWriteAt = 0;     // before the k-th row written in a step, say so on stderr and wait for a signal; 0 off
  bool pauseDsCommit = false;     // the same between putting a CSV file and its sidecar in place
  bool countedTempNames = false;  // temporary names end in a counter instead of random letters
  // Thread-service hooks.
  std::string failExtensionLoad;   // name of an extension whose load fails ("qvepdl"); empty off
  bool failPoolCreate = false;     // tpdlCreate makes no pool
  int32_t failEnqueueAt = 0;       // the k-th pool enqueue of a step fails (1-based); 0 off
  int32_t failEventCreateAt = 0;   // the k-th event creation of a step fails (1-based); 0 off
  bool failEventArm = false;       // arming a completion event fails
  int32_t failThreadCreateAt = 0;  // the k-th thread creation of a step fails (1-based); 0 off
  // Levelize-pool and format-pool hooks.
  int64_t sessionEncoding = 1;       // 1 the data's single-byte text; 2 formatting in 16-bit text
  int64_t memKilobytes = 0;          // the memory figure the host reports (kilobytes); 0 the machine's
  std::string failKernelPoolCreate;  // name of a kernel pool whose creation fails ("Levelize pool"); empty off
  int32_t failKernelPoolAllocAt = 0; // the k-th kernel-pool allocation of a step fails (1-based); 0 off
  int32_t injectWorkerAbortAt = 0;   // the injected worker abort comes at the k-th recovery call of a step; 0 the first
};

}  // namespace vorn
