// The static blocks the host reads: image information, procedure descriptor
// and version record.
#include "frame/entry/image_info.h"

#include "frame/entry/build_info.h"

namespace {

// Holds the constant blocks that describe the module to the host. gImageInfo ties them together:
// it points to the procedure descriptor and contains the version record, and the entry code
// returns its address or copies that record.
const char kLegalNotice[] = "DURAFIT robust regression module. Copyright the DURAFIT authors.";

// Opaque tokens: held as the host expects them (8, 17 and 14 characters).
const char kToken8[] = "DURAF001";
const char kToken17[] = "DURAFIT-MODULE-01";
const char kToken14[] = "DURAFIT-IMG-01";
const char kHotfix[] = "VRX_VERSION_HOTFIX_NUMBER=                                       ";
const char kDescription[] = "VERCON_IMAGE_DESCRIPTION=                                        ";
// Each sizeof drops the terminating zero, so "LX64 " counts as 5. A string edited to another
// length stops the build here.
static_assert(sizeof(kToken8) - 1 == 8 && sizeof(kToken17) - 1 == 17 && sizeof(kToken14) - 1 == 14);
static_assert(sizeof(kHotfix) - 1 == 65 && sizeof(kDescription) - 1 == 65);
static_assert(sizeof(kModuleRelease) - 1 == 18 && sizeof(kModuleBranch) - 1 == 26);
static_assert(sizeof(kPlatformCode) - 1 == 5);
static_assert(sizeof(DURAFIT_HOST_RELEASE) - 1 == 4 && sizeof(DURAFIT_RELEASE_CODE16) - 1 == 16);
static_assert(sizeof(__DATE__) - 1 == 11);

}  // namespace

extern "C" void zprocmain();

// The header's extern declaration gives this const object external linkage.
const ProcDescriptor kProcDescriptor = {
    0xFFFF0000u, 1024, 1024, {'v', 'r', 'x', 'd', 'u', 'r', 'a', 'f'}, 0, &zprocmain, 3, 9683, 243590, 15,
};

// The block holds the address of its own descriptorList, which is valid during initialisation; a
// null pointer ends that list.
ImageInfo gImageInfo = {
    "VRX_Image_Information=",
    kImageMagic,
    8,
    DURAFIT_HOST_RELEASE,
    DURAFIT_RELEASE_CODE16,
    __DATE__,
    gImageInfo.descriptorList,
    kLegalNotice,
    "001",
    {&kProcDescriptor, nullptr},
    {kModuleRelease, kModuleBranch, "", kBuildTimeStamp, "vorn", kToken8, "vorn", kToken17, "", "version", "::",
     "", kHotfix, kToken14, kDescription, kPlatformCode, {}},
};
