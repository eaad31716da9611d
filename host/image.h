// The blocks through which the host binds the module.
#pragma once
#include <cstddef>
#include <cstdint>

// Fixes the memory layout of what the module hands to the host when it is bound. The host calls
// mcn_main with its context and a module handle and gets back a pointer to an ImageInfo. From
// there, descriptors leads to a null-ended list of ProcDescriptor records, whose procMain is a
// routine without arguments or result. Both sides read these structs by offset, so the
// static_asserts stop the build if a field moves.
struct HostCtx;

struct VersionRecord {
  const char* release;       // 18 characters
  const char* branch;        // 26 characters
  const char* empty0;
  uint64_t buildTime;        // seconds since 1970-01-01 00:00 UTC
  const char* family0;       // "vorn"
  const char* token8;
  const char* family1;       // "vorn"
  const char* token17;
  const char* empty1;
  const char* versionWord;   // "version"
  const char* separator;     // "::"
  const char* empty2;
  const char* hotfixField;   // 65 characters
  const char* token14;
  const char* descriptionField;  // 65 characters
  const char* platform;      // 5 characters
  uint8_t zero[80];
};
static_assert(sizeof(VersionRecord) == 208);
static_assert(offsetof(VersionRecord, buildTime) == 0x18);
static_assert(offsetof(VersionRecord, hotfixField) == 0x60);
static_assert(offsetof(VersionRecord, platform) == 0x78);
static_assert(offsetof(VersionRecord, zero) == 0x80);

using ProcMainFn = void (*)();

// The fields before procMain take 12 + 8 + 4 = 24 bytes, so the pointer falls on an 8-byte
// boundary without hidden padding.
struct ProcDescriptor {
  uint32_t marker;
  uint32_t firstSize;
  uint32_t secondSize;
  // Reads must stop at eight bytes, since string functions would run on into reserved.
  char moduleName[8];  // no terminator
  uint32_t reserved;
  ProcMainFn procMain;
  uint32_t hostWordA;
  uint32_t hostWordB;
  uint32_t hostWordC;
  uint32_t hostWordD;
};
static_assert(sizeof(ProcDescriptor) == 48);
static_assert(offsetof(ProcDescriptor, moduleName) == 0x0C);
static_assert(offsetof(ProcDescriptor, reserved) == 0x14);
static_assert(offsetof(ProcDescriptor, procMain) == 0x18);
static_assert(offsetof(ProcDescriptor, hostWordA) == 0x20);
static_assert(offsetof(ProcDescriptor, hostWordD) == 0x2C);

struct ImageInfo {
  char marker[24];        // "VRX_Image_Information="
  uint32_t magic;         // 0xB0BDEBED
  uint32_t word8;         // 8
  char hostVersion[6];
  char releaseCode[20];
  char buildDate[30];     // "Mmm dd yyyy"
  // Points into this same struct, so a byte copy of an ImageInfo would still refer to the list of
  // the original.
  const ProcDescriptor* const* descriptors;  // -> descriptorList
  const char* legalNotice;
  char listVersion[8];    // "001"
  const ProcDescriptor* descriptorList[2];   // one descriptor, then null
  VersionRecord version;
};
static_assert(sizeof(ImageInfo) == 336);
static_assert(offsetof(ImageInfo, magic) == 0x18);
static_assert(offsetof(ImageInfo, word8) == 0x1C);
static_assert(offsetof(ImageInfo, hostVersion) == 0x20);
static_assert(offsetof(ImageInfo, releaseCode) == 0x26);
static_assert(offsetof(ImageInfo, buildDate) == 0x3A);
static_assert(offsetof(ImageInfo, descriptors) == 0x58);
static_assert(offsetof(ImageInfo, legalNotice) == 0x60);
static_assert(offsetof(ImageInfo, listVersion) == 0x68);
static_assert(offsetof(ImageInfo, descriptorList) == 0x70);
static_assert(offsetof(ImageInfo, version) == 0x80);

// 22 characters and the terminator make 23 bytes, one less than ImageInfo::marker holds.
inline constexpr char kImageMarker[] = "VRX_Image_Information=";
inline constexpr uint32_t kImageMagic = 0xB0BDEBEDu;

using McnMainFn = const ImageInfo* (*)(HostCtx* ctx, void* moduleHandle);
using QvVerFn = void (*)(void* buffer);

extern "C" {
// C linkage keeps the exported names unmangled, so they can be looked up by plain name.
const ImageInfo* mcn_main(HostCtx* ctx, void* moduleHandle);
void qvvercn1(void* buffer);
}
