// The forwarding headers of a request head: the first one's name is kept.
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

}  // namespace
