// Values of the build that the image and version blocks carry.
#pragma once
#include <cstdint>

#define DURAFIT_HOST_RELEASE "V1.0"          // 4 characters
#define DURAFIT_RELEASE_CODE "DF01M0P12212026"  // padded to 16 below
#define DURAFIT_RELEASE_CODE16 DURAFIT_RELEASE_CODE " "

inline constexpr char kModuleRelease[] = "DURAFIT 1.0.0 REL ";      // 18 characters
inline constexpr char kModuleBranch[] = "durafit/main              ";  // 26 characters
inline constexpr char kPlatformCode[] = "LX64 ";                    // 5 characters

#ifndef DURAFIT_BUILD_TIME
#define DURAFIT_BUILD_TIME 0
#endif
inline constexpr uint64_t kBuildTimeStamp = DURAFIT_BUILD_TIME;
