#include <gtest/gtest.h>

#include <cstring>

#include "frame/entry/image_info.h"

TEST(Image, Placeholder) { EXPECT_EQ(gImageInfo.magic, kImageMagic); }
