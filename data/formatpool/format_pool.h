// The Format pool: per thread, the format instances and buffers with which a
// worker formats raw values of a list of variables of one data set, so that no
// thread shares formatting state with another.
#pragma once
#include <cstdint>

#include "host/datasets.h"
#include "host/encoding.h"
#include "host/formats.h"
#include "host/kernel_pools.h"

struct FormatPool;

struct FmtSlot {
  char* outText;            // after the character input area
  int32_t outLength;
  double numIn;
  char* charIn;             // longest input length bytes (and a NUL), then the output area
  int32_t charInLength;
  char16_t* work;           // longest output width units
  char16_t* wideIn;         // the larger of longest output width and longest input length; only with a character variable
  HostFmtInstance** instances;  // one per variable, resolved for this thread
  FormatPool* header;
  HostTranscoder* outTc;    // made on first need
  HostTranscoder* inTc;
};

struct FormatPool {
  int64_t encoding;         // the session encoding property
  int32_t threads;
  int32_t varCount;
  int32_t longestOut;
  int32_t longestIn;
  int32_t* types;           // 1 numeric, 2 character
  int32_t* outWidths;
  int32_t* fmtWidths;
  int32_t* fmtDecimals;
  int32_t* varNumbers;
  HostDataSet* ds;
  HostKernelPool* memory;   // "Format pool": the header, the slots, every buffer
  HostExtension* fmtExt;    // qvefmt
  HostEncodingSvc* encSvc;
  FmtSlot* slots;
  HostFmtContext* context;
};

enum FmtPoolStatus : int32_t {
  kFmtPoolReady = 0,
  kFmtPoolFailed = 1,    // a kernel pool, allocation, extension or format instance failed
  kFmtPoolBadArgs = 2,   // no variable list, v < 1 or threads < 1
  kFmtPoolNoEncoding = 3,
};

// The pool, or null with a nonzero status (everything made so far released).
// widthOption: the model's CLASS formatted-width option (-1, 0 or a width).
FormatPool* zfmtpool(HostDataSet* ds, const int32_t* numbers, int32_t v, int32_t threads, int32_t* status,
                     int32_t widthOption);
// Formats the slot's input (numIn, or charIn with charInLength) with variable
// i's format into outText/outLength. 0 done; 1 no header or no transcoder; 2 a
// bad index; 3 formatting failed; 4 the output failed to transcode.
int32_t zfmtvalue(FmtSlot* slot, int32_t i);
void zfmtpoolfree(FormatPool** pool);
