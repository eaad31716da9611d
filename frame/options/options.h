// Option decoding of a run: statement slots with defaults, the method blocks,
// the performance statement and system thread options, the threading test
// switches, the random seed and catalogue labels.
#pragma once
#include <cstdint>

struct ProcCtx;
struct PerfOptions;
struct StmtNode;

// Slot k's value, or the default when the node has no slot k or it is absent.
double zoptnum(const StmtNode* node, int32_t k, double dflt);
// A value truncated to an integer: NaN gives dflt, values beyond the i32
// range are held at its ends before the conversion.
int32_t ztruncint(double value, int32_t dflt);
// zoptnum truncated by ztruncint.
int32_t zoptint(const StmtNode* node, int32_t k, int32_t dflt);

void zprocopts(ProcCtx* ctx);
double zmmtuning(ProcCtx* ctx, double eff);

void zperformopts(StmtNode* list, PerfOptions* out);
void zthreadopts(uint8_t* threadsOn, int32_t* cpuCount);
int32_t ztestthread(const char* section, int32_t length);

enum RanSeedMode : int32_t {
  kSeedRepair = 0,      // repair the seed only
  kSeedPublish = 1,     // repair it and set SYSRANDOM
  kSeedPublishEnd = 2,  // set SYSRANEND only
};
void zranseed(int32_t* seed, int32_t mode);

// Message `number` of the procedure's catalogue as a blank-padded label of
// exactly 40 bytes; *length gets the length of the text copied.
inline constexpr int32_t kLabelMsgWidth = 40;
void zlabelmsg(int32_t number, char* label, int32_t* length);
