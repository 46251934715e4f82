// The click-to-dial links: the root by the settings, and the encoded parts.
#include "web/click_to_dial_links.h"

#include <gtest/gtest.h>

#include "../support/pbx_config.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "web/web_ports.h"

namespace {

struct links : pbx_config {
  static std::string s(const str& v) {
    return std::string(v.data(), v.length());
  }
};

TEST_F(links, root_and_links) {
  setting_values[setting_c2d_root] = str("https://pbx.example");
  EXPECT_EQ(s(click_to_dial_root()), "https://pbx.example");
  EXPECT_EQ(s(click_to_dial_url(ext[1], str("a b@c"), false)),
            "https://pbx.example/remote_call.htm?user=201%40d1.example&dest="
            "a+b%40c");
  EXPECT_EQ(s(click_to_dial_url(ext[1], str("a b@c"), true)),
            "pac_remote_call.htm?dest=a+b%40c");
  setting_values[setting_c2d_root] = str("-");
  EXPECT_EQ(s(click_to_dial_url(ext[1], str("202"), false)),
            "remote_call.htm?user=201%40d1.example&dest=202");
  // No HTTPS port open: "https" and the empty preference fall back to http.
  setting_values[setting_c2d_root] = str();
  for (const char* scheme : {"", "https"}) {
    setting_values[setting_pref_http_scheme] = str(scheme);
    EXPECT_EQ(s(click_to_dial_root()).rfind("http://", 0), 0u) << scheme;
  }
  setting_values[setting_pref_http_scheme] = str("http");
  EXPECT_EQ(s(click_to_dial_root()).rfind("http://", 0), 0u);
}

}  // namespace
