// The header fields of a request head that the checks of a request read.
#include "web/http_head.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(http_head, names_the_first_forwarding_header) {
  struct {
    const char* headers;
    const char* forwarded_by;
  } rows[] = {
      {"Host: a\r\n", ""},
      {"X-Forwarded-For: 203.0.113.9\r\n", "X-Forwarded-For"},
      {"forwarded: for=203.0.113.9\r\n", "forwarded"},
      {"X-Forwarded-Host: a\r\nVia: 1.1 p\r\n", "X-Forwarded-Host"},
      {"X-Forwarded-Proto: https\r\n", "X-Forwarded-Proto"},
      {"X-REAL-IP: 203.0.113.9\r\n", "X-REAL-IP"},
      {"Via: 1.1 proxy\r\nX-Real-IP: 1.2.3.4\r\n", "Via"},
      {"X-Forwarded: no\r\nViaduct: no\r\n", ""},
      // An empty value still came from a proxy.
      {"X-Forwarded-For:\r\n", "X-Forwarded-For"},
  };
  for (const auto& r : rows) {
    std::string head = std::string("POST / HTTP/1.1\r\n") + r.headers + "\r\n";
    http_head h = parse_http_head(str(head.c_str()));
    EXPECT_EQ(std::string(h.forwarded_by.data(), h.forwarded_by.length()),
              r.forwarded_by)
        << r.headers;
  }
}

// Origin, Referer and Sec-Fetch-Site: names without regard to case, the
// first of repeated headers, values trimmed, folded lines joined.
TEST(http_head, keeps_origin_referer_and_fetch_site) {
  struct {
    const char* headers;
    const char* origin;
    const char* referer;
    const char* site;
  } rows[] = {
      {"Host: a\r\n", "", "", ""},
      {"Origin: http://127.0.0.1:8080\r\n", "http://127.0.0.1:8080", "", ""},
      {"origin:null\r\n", "null", "", ""},
      {"REFERER: http://a/x.htm?y=1 \r\n", "", "http://a/x.htm?y=1", ""},
      {"Sec-Fetch-Site: cross-site\r\n", "", "", "cross-site"},
      {"sec-fetch-site:\tsame-origin\r\n", "", "", "same-origin"},
      {"Origin: http://a\r\nOrigin: http://evil.example\r\n", "http://a", "",
       ""},
      {"Referer: http://a/\r\n long.htm\r\n", "", "http://a/ long.htm", ""},
      // Look-alike names are other headers.
      {"Origins: x\r\nX-Origin: y\r\nSec-Fetch-Mode: navigate\r\n", "", "", ""},
  };
  for (const auto& r : rows) {
    std::string head = std::string("POST / HTTP/1.1\r\n") + r.headers + "\r\n";
    http_head h = parse_http_head(str(head.c_str()));
    EXPECT_EQ(std::string(h.origin.c_str()), r.origin) << r.headers;
    EXPECT_EQ(std::string(h.referer.c_str()), r.referer) << r.headers;
    EXPECT_EQ(std::string(h.sec_fetch_site.c_str()), r.site) << r.headers;
  }
  // Headers after the empty line belong to the body.
  http_head h = parse_http_head(
      str("POST / HTTP/1.1\r\nHost: a\r\n\r\nOrigin: http://evil\r\n"));
  EXPECT_TRUE(h.origin.empty());
}

}  // namespace
