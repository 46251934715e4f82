// RFC 3261 section 19.1.4: only characters outside the reserved set equal
// their "%" HEX HEX escapes.
#include <gtest/gtest.h>

#include "sip/uri.h"

namespace {

// An escaped reserved character (; / ? : @ & = + $ ,) differs from the plain
// one; other characters equal their escapes.
TEST(uri_equality, escaped_reserved_characters_differ_from_plain_ones) {
  struct {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"sip:alice;day=tuesday@atlanta.com",
       "sip:alice%3Bday%3Dtuesday@atlanta.com", false},
      {"sip:+4930123@pbx.example.com", "sip:%2B4930123@pbx.example.com", false},
      {"sip:a&b@h", "sip:a%26b@h", false},
      // Unreserved characters do equal their escapes.
      {"sip:%61lice@atlanta.com", "sip:alice@atlanta.com", true},
      {"sip:a%2Db@h", "sip:a-b@h", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(uri(str(c.a)) == uri(str(c.b)), c.equal) << c.a << " vs " << c.b;
    EXPECT_EQ(uri(str(c.b)) == uri(str(c.a)), c.equal) << c.b << " vs " << c.a;
  }
}

}  // namespace
