#include "config/branding.h"

#include <gtest/gtest.h>

#include "foundation/version.h"

namespace {

TEST(Branding, VersionSuffixAndLogo) {
  EXPECT_EQ(append_version(str("\"abc")), "\"abc:3.5.0.3301");
  EXPECT_EQ(append_version(str()), ":3.5.0.3301");
  str logo = builtin_logo_gif();
  ASSERT_EQ(logo.length(), 1799);
  EXPECT_EQ(logo.left(6), "GIF89a");
  EXPECT_EQ(logo[logo.length() - 1], ';');  // the trailer
  EXPECT_EQ(logo.get_u16_be(6), 0x5800);    // width 88, little-endian
}

TEST(Branding, DefaultsOfTheBrandingSettingsOnly) {
  for (int n = 169; n <= 174; ++n) EXPECT_FALSE(branding_text(n).empty()) << n;
  EXPECT_TRUE(branding_text(168).empty());
  EXPECT_TRUE(branding_text(175).empty());
}

}  // namespace
