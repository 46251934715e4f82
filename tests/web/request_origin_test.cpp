// Which requests the origin check lets change state: the browser's
// Sec-Fetch-Site, Origin and Referer against the request's scheme and Host.
#include "web/request_origin.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string text(const str& s) { return std::string(s.data(), s.length()); }

TEST(request_origin, origins_of_urls) {
  struct {
    const char* url;
    const char* origin;
  } rows[] = {
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"http://127.0.0.1:8080/reg_index.htm?x=1", "http://127.0.0.1:8080"},
      {"HTTP://Example.COM/", "http://example.com:80"},
      {"https://example.com", "https://example.com:443"},
      {"https://example.com:443/", "https://example.com:443"},
      {"http://user:pw@a.example:81/x", "http://a.example:81"},
      {"http://a.example#frag", "http://a.example:80"},
      {"http://[::1]:8080/x", "http://[::1]:8080"},
      {"http://[::1]/", "http://[::1]:80"},
      {"http://a.example:/", "http://a.example:80"},
      // no origin: opaque, no host, bad ports, no scheme
      {"null", ""},
      {"", ""},
      {"http:///x", ""},
      {"http://a:0/", ""},
      {"http://a:65536/", ""},
      {"http://a:8o/", ""},
      {"http://[::1/", ""},
      {"http://[::1]x/", ""},
      {"//a.example/", ""},
      {"a.example:80", ""},
  };
  for (const auto& r : rows)
    EXPECT_EQ(text(url_origin(str(r.url))), r.origin) << r.url;
}

TEST(request_origin, which_requests_may_change_state) {
  struct {
    const char* host;
    bool secure;
    const char* origin;
    const char* referer;
    const char* site;
    bool allowed;
    const char* logged;  // the text handed back for the log
  } rows[] = {
      // none of the three: a script
      {"127.0.0.1:8080", false, "", "", "", true, ""},
      {"", false, "", "", "", true, ""},
      {"127.0.0.1:8080", false, "http://127.0.0.1:8080", "", "", true, ""},
      {"127.0.0.1:8080", false, "http://evil.example", "", "", false,
       "http://evil.example"},
      // the same host on another port or scheme is another origin
      {"127.0.0.1:8080", false, "http://127.0.0.1:8081", "", "", false,
       "http://127.0.0.1:8081"},
      {"127.0.0.1:8080", true, "http://127.0.0.1:8080", "", "", false,
       "http://127.0.0.1:8080"},
      {"pbx.example", true, "https://PBX.example:443", "", "", true, ""},
      {"pbx.example", false, "http://pbx.example:80", "", "", true, ""},
      {"127.0.0.1:8080", false, "null", "", "", false, "null"},
      // Origin decides; the Referer counts only without one
      {"127.0.0.1:8080", false, "http://evil.example",
       "http://127.0.0.1:8080/x.htm", "", false, "http://evil.example"},
      {"127.0.0.1:8080", false, "", "http://127.0.0.1:8080/reg_index.htm", "",
       true, ""},
      {"127.0.0.1:8080", false, "", "http://evil.example/127.0.0.1:8080", "",
       false, "http://evil.example/127.0.0.1:8080"},
      {"127.0.0.1:8080", false, "", "http://127.0.0.1:8080.evil.example/", "",
       false, "http://127.0.0.1:8080.evil.example/"},
      // without a Host nothing matches
      {"", false, "http://127.0.0.1:8080", "", "", false,
       "http://127.0.0.1:8080"},
      // Sec-Fetch-Site
      {"127.0.0.1:8080", false, "", "", "same-origin", true, ""},
      {"127.0.0.1:8080", false, "", "", "none", true, ""},
      {"127.0.0.1:8080", false, "", "", "cross-site", false,
       "Sec-Fetch-Site: cross-site"},
      {"127.0.0.1:8080", false, "", "", "same-site", false,
       "Sec-Fetch-Site: same-site"},
      {"127.0.0.1:8080", false, "", "http://127.0.0.1:8081/", "same-site",
       false, "http://127.0.0.1:8081/"},
      {"127.0.0.1:8080", false, "http://127.0.0.1:8080", "", "cross-site",
       false, "http://127.0.0.1:8080"},
      {"127.0.0.1:8080", false, "http://evil.example", "", "same-origin", false,
       "http://evil.example"},
  };
  for (const auto& r : rows) {
    http_head head;
    head.host = str(r.host);
    head.origin = str(r.origin);
    head.referer = str(r.referer);
    head.sec_fetch_site = str(r.site);
    str refused;
    std::string label =
        std::string(r.host) + " " + r.origin + " " + r.referer + " " + r.site;
    EXPECT_EQ(request_from_own_origin(head, r.secure, refused), r.allowed)
        << label;
    EXPECT_EQ(text(refused), r.logged) << label;
  }
}

}  // namespace
