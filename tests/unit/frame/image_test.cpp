/*
 * Pins the contents of the global image block, down to text lengths and padding bytes, and then
 * the ways to reach it. qvvercn1 copies out the version record, mcn_main stores the host context
 * and returns the block, and the loader finds the descriptor, either in the shared module or in a
 * block passed directly. The rejection test damages a local copy, so the global block stays intact
 * for the other tests.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "frame/entry/image_info.h"
#include "host/ctx.h"
#include "vorn/core/host.h"
#include "vorn/core/loader.h"

extern "C" int zdllentry(void*, unsigned, void*);

TEST(Image, BlockFields) {
  const ImageInfo& im = gImageInfo;
  // Compared as 24 raw bytes, because a string comparison would stop at the first NUL and miss the
  // second one after the 22 characters.
  EXPECT_EQ(std::memcmp(im.marker, "VRX_Image_Information=\0\0", 24), 0);
  EXPECT_EQ(im.magic, 0xB0BDEBEDu);
  EXPECT_EQ(im.word8, 8u);
  EXPECT_EQ(std::strlen(im.hostVersion), 4u);
  EXPECT_EQ(std::strlen(im.releaseCode), 16u);
  // "Mmm dd yyyy", a blank before a single-digit day.
  ASSERT_EQ(std::strlen(im.buildDate), 11u);
  EXPECT_EQ(im.buildDate[3], ' ');
  EXPECT_EQ(im.buildDate[6], ' ');
  EXPECT_TRUE(im.buildDate[4] == ' ' || (im.buildDate[4] >= '0' && im.buildDate[4] <= '9'));
  // Byte 11 is the terminator, already proved by the length check, so the padding starts at 12.
  for (size_t k = 12; k < sizeof im.buildDate; ++k) EXPECT_EQ(im.buildDate[k], 0) << k;
  EXPECT_EQ(im.descriptors, im.descriptorList);
  EXPECT_STREQ(im.listVersion, "001");
  ASSERT_NE(im.legalNotice, nullptr);
  // Exactly one descriptor, then a null end.
  EXPECT_EQ(im.descriptorList[0], &kProcDescriptor);
  EXPECT_EQ(im.descriptorList[1], nullptr);
}

TEST(Image, ProcDescriptorValues) {
  const ProcDescriptor& d = kProcDescriptor;
  EXPECT_EQ(d.marker, 0xFFFF0000u);
  EXPECT_EQ(d.firstSize, 1024u);
  EXPECT_EQ(d.secondSize, 1024u);
  EXPECT_EQ(std::memcmp(d.moduleName, "vrxduraf", 8), 0);  // all 8 bytes, no NUL
  EXPECT_EQ(d.reserved, 0u);
  EXPECT_NE(d.procMain, nullptr);
  EXPECT_EQ(d.hostWordA, 3u);
  EXPECT_EQ(d.hostWordB, 9683u);
  EXPECT_EQ(d.hostWordC, 243590u);
  EXPECT_EQ(d.hostWordD, 15u);
}

TEST(Image, VersionRecordCopy) {
  // The 32 extra bytes are a guard behind the 208-byte record. The 0xAB fill shows a write beyond
  // the record, and it also proves that the zeros from 0x80 to 207 were really copied rather than
  // left over.
  unsigned char buf[208 + 32];
  std::memset(buf, 0xAB, sizeof buf);
  qvvercn1(buf);
  EXPECT_EQ(std::memcmp(buf, &gImageInfo.version, 208), 0);
  for (size_t k = 208; k < sizeof buf; ++k) ASSERT_EQ(buf[k], 0xAB) << "wrote past 208 bytes at " << k;
  for (size_t k = 0x80; k < 208; ++k) ASSERT_EQ(buf[k], 0) << k;
  const VersionRecord& v = gImageInfo.version;
  struct Text { const char* s; size_t len; };
  for (Text t : {Text{v.release, 18}, Text{v.branch, 26}, Text{v.empty0, 0}, Text{v.family0, 4}, Text{v.token8, 8},
                 Text{v.family1, 4}, Text{v.token17, 17}, Text{v.empty1, 0}, Text{v.versionWord, 7},
                 Text{v.separator, 2}, Text{v.empty2, 0}, Text{v.hotfixField, 65}, Text{v.token14, 14},
                 Text{v.descriptionField, 65}, Text{v.platform, 5}}) {
    EXPECT_EQ(std::strlen(t.s), t.len) << t.s;
  }
  EXPECT_STREQ(v.family0, "vorn");
  EXPECT_STREQ(v.versionWord, "version");
  EXPECT_EQ(std::strncmp(v.hotfixField, "VRX_VERSION_HOTFIX_NUMBER=", 26), 0);
  // The prefix of 26 characters and 39 blanks make up the length of 65 checked above; the
  // description field reaches the same 65 with 25 and 40.
  EXPECT_EQ(std::string(v.hotfixField + 26), std::string(39, ' '));
  EXPECT_EQ(std::strncmp(v.descriptionField, "VERCON_IMAGE_DESCRIPTION=", 25), 0);
  EXPECT_EQ(std::string(v.descriptionField + 25), std::string(40, ' '));
  EXPECT_GT(v.buildTime, 1700000000u);
}

TEST(Image, McnMainKeepsTheLatestContext) {
  vorn::Host a, b;
  EXPECT_EQ(mcn_main(a.ctx(), reinterpret_cast<void*>(0x10)), &gImageInfo);
  EXPECT_EQ(gHostCtx, a.ctx());
  EXPECT_EQ(gModuleHandle, reinterpret_cast<void*>(0x10));
  EXPECT_EQ(gKernelIface, a.ctx()->kernel);
  // A second call replaces the stored context and kernel interface instead of keeping those of the
  // first host.
  mcn_main(b.ctx(), reinterpret_cast<void*>(0x20));
  EXPECT_EQ(gHostCtx, b.ctx());
  EXPECT_EQ(gKernelIface, b.ctx()->kernel);
  for (unsigned reason : {0u, 1u, 2u, 3u}) EXPECT_EQ(zdllentry(nullptr, reason, nullptr), 1);
}

TEST(Image, SharedModuleBindsThroughTheLoader) {
  const char* path = VORN_MODULE_PATH;
  // Declared before the module that is bound to it, so it is destroyed after the module.
  vorn::Host host;
  vorn::Module m(path, host);
  EXPECT_EQ(std::memcmp(m.descriptor().moduleName, "vrxduraf", 8), 0);
  VersionRecord v = m.version();
  EXPECT_STREQ(v.family0, "vorn");
}

TEST(Image, LoaderRejectsBadBlocks) {
  ImageInfo bad = gImageInfo;
  std::string why;
  EXPECT_NE(vorn::findDescriptor(&gImageInfo, why), nullptr);
  bad.marker[0] = 'X';
  EXPECT_EQ(vorn::findDescriptor(&bad, why), nullptr);
  EXPECT_NE(why.find("marker"), std::string::npos);
  // Restores the good marker, so that the next rejection can come only from the list, whose first
  // entry is already the null end.
  bad = gImageInfo;
  const ProcDescriptor* none[1] = {nullptr};
  bad.descriptors = none;
  EXPECT_EQ(vorn::findDescriptor(&bad, why), nullptr);
  EXPECT_EQ(vorn::findDescriptor(nullptr, why), nullptr);
}
