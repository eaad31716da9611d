// The module's exports and load entry.
#include <cstring>

#include "frame/entry/image_info.h"
#include "host/ctx.h"
#include "host/kernel_iface.h"

HostCtx* gHostCtx = nullptr;
void* gModuleHandle = nullptr;
HostKernelIface* gKernelIface = nullptr;

extern "C" const ImageInfo* mcn_main(HostCtx* ctx, void* moduleHandle) {
  gHostCtx = ctx;
  gModuleHandle = moduleHandle;
  gKernelIface = ctx ? ctx->kernel : nullptr;
  return &gImageInfo;
}

extern "C" void qvvercn1(void* buffer) {
  std::memcpy(buffer, &gImageInfo.version, sizeof(VersionRecord));
}

// Load entry: reports success for every reason; nothing runs at load or unload.
extern "C" int zdllentry(void* /*module*/, unsigned /*reason*/, void* /*reserved*/) { return 1; }
