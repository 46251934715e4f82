// Request framing of the web server: how a byte stream is cut into
// requests, the limits on heads and bodies, and the answers that close the
// connection. Driven on a request object without a socket whose answers are
// captured.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../config/account_fixture.h"
#include "config/setting_numbers.h"
#include "foundation/run_locks.h"
#include "web/embedded_files.h"
#include "web/http_request.h"

namespace {

std::string text(const str& s) { return std::string(s.data(), s.length()); }

int count_of(const std::string& hay, const std::string& needle) {
  int n = 0;
  for (size_t p = hay.find(needle); p != std::string::npos;
       p = hay.find(needle, p + 1))
    ++n;
  return n;
}

struct http_fixture : account_fixture {
  str sent;
  void SetUp() override {
    account_fixture::SetUp();
    std::filesystem::create_directories("html/sub");
    std::ofstream("html/sub/a.txt") << "AAA";
    set_web_directory(str("html/"));
    ctrl_run_mutex.lock();
  }
  void TearDown() override {
    http_sessions.clear();
    ctrl_run_mutex.unlock();
    web_directory = str("html/");
    account_fixture::TearDown();
  }
  // A fresh request object; answers go to `sent`.
  std::unique_ptr<http_request> make() {
    auto r = std::make_unique<http_request>();
    r->capture = &sent;
    r->peer_ip = str("\x7f\x00\x00\x01", 4);
    return r;
  }
  // Feeds the pieces in order and returns everything answered.
  std::string feed(const std::vector<std::string>& pieces,
                   http_request* keep = nullptr) {
    auto owned = make();
    http_request* r = keep ? keep : owned.get();
    for (const std::string& p : pieces)
      r->receive(str(p.data(), int(p.size())));
    return text(sent);
  }
  // Stores a session of the level under a fixed id.
  str add_session(int level) {
    str id("abcdefghij0123456789");
    http_sessions[id].level = level;
    return id;
  }
};

const std::string get_a = "GET /sub/a.txt HTTP/1.1\r\nHost: x\r\n\r\n";

TEST_F(http_fixture, pipelined_and_split_requests_are_answered_in_order) {
  EXPECT_EQ(count_of(feed({get_a + get_a}), "200 Ok"), 2);
  sent.clear();
  // Head and body over three writes: one answer after the last byte.
  auto r = make();
  std::string post = "POST /sub/a.txt HTTP/1.1\r\nContent-Length: 6\r\n\r\n";
  r->receive(str(post.data(), int(post.size())));
  r->receive(str("abc"));
  EXPECT_EQ(text(sent), "");
  r->receive(str("def"));
  EXPECT_EQ(count_of(text(sent), "200 Ok"), 1);
  EXPECT_TRUE(r->input.empty());
}

TEST_F(http_fixture, head_ends_and_leading_blank_lines) {
  struct row {
    const char* request;
    int answers;
  } rows[] = {
      {"\r\n\r\nGET /sub/a.txt HTTP/1.1\r\n\r\n", 1},
      {"GET /sub/a.txt HTTP/1.1\nHost: x\n\n", 1},
      {"GET /sub/a.txt HTTP/1.1\rHost: x\r\r", 1},
      // A POST without Content-Length ends at its head; the rest is the
      // next request.
      {"POST /sub/a.txt HTTP/1.1\r\n\r\nGET /sub/a.txt HTTP/1.1\r\n\r\n", 2},
  };
  for (const row& c : rows) {
    sent.clear();
    EXPECT_EQ(count_of(feed({c.request}), "200 Ok"), c.answers) << c.request;
  }
}

TEST_F(http_fixture, framing_errors_answer_once_and_close) {
  struct row {
    std::string head;
    const char* status;
  } rows[] = {
      {"Content-Length: 3\r\nContent-Length: 4\r\n", "400 Bad Request"},
      {"Content-Length: -5\r\n", "400 Bad Request"},
      {"Content-Length: +5\r\n", "400 Bad Request"},
      {"Content-Length: 5x\r\n", "400 Bad Request"},
      {"Content-Length: 12345678901234567890\r\n", "400 Bad Request"},
      {"Transfer-Encoding: chunked\r\n", "501 Not Implemented"},
      {"Content-Length: 3\r\nTransfer-Encoding: chunked\r\n",
       "501 Not Implemented"},
      {"Content-Length: 1073741824\r\n", "413 Payload Too Large"},
  };
  for (const row& c : rows) {
    sent.clear();
    auto r = make();
    // The body holds a whole request: it must never be answered.
    std::string msg = "POST /sub/a.txt HTTP/1.1\r\n" + c.head + "\r\n" + get_a;
    r->receive(str(msg.data(), int(msg.size())));
    std::string out = text(sent);
    EXPECT_EQ(out.rfind(std::string("HTTP/1.1 ") + c.status, 0), 0u)
        << c.head << " gave " << out;
    EXPECT_EQ(count_of(out, "HTTP/1.1 "), 1) << c.head;
    EXPECT_TRUE(r->close_after) << c.head;
    EXPECT_TRUE(r->input.empty());
  }
}

TEST_F(http_fixture, header_block_over_64k_gets_431) {
  auto r = make();
  std::string head = "GET / HTTP/1.1\r\nX: " + std::string(70000, 'a');
  r->receive(str(head.data(), int(head.size())));
  EXPECT_EQ(text(sent).rfind("HTTP/1.1 431 ", 0), 0u);
  EXPECT_TRUE(r->close_after);
}

TEST_F(http_fixture, administrator_may_announce_up_to_max_tcp_length) {
  str id = add_session(level_system_admin);
  std::string head = "POST /sub/a.txt HTTP/1.1\r\nCookie: session=" + text(id) +
                     "\r\nContent-Length: 2000000\r\n\r\n";
  auto r = make();
  r->receive(str(head.data(), int(head.size())));
  EXPECT_EQ(text(sent), "");  // waits for the body
  // Above 1 MB the connection thread asks; the administrator may go on.
  std::string body(1100000, 'x');
  r->receive(str(body.data(), int(body.size())));
  ASSERT_GT(r->input.length(), r->max_request_length);
  EXPECT_FALSE(r->reject_large_request());
  EXPECT_EQ(r->max_request_length, 16777216);
  // Without the cookie: refused.
  auto other = make();
  std::string plain =
      "POST /sub/a.txt HTTP/1.1\r\nX: " + std::string(1100000, 'y');
  other->receive(str(plain.data(), int(plain.size())));
  EXPECT_TRUE(other->reject_large_request());
  // Above max_tcp_length even the administrator gets 413 at once.
  sent.clear();
  set_setting(setting_max_tcp_length, str("3000000"), false);
  std::string big = "POST /sub/a.txt HTTP/1.1\r\nCookie: session=" + text(id) +
                    "\r\nContent-Length: 3000001\r\n\r\n";
  feed({big});
  EXPECT_EQ(text(sent).rfind("HTTP/1.1 413 ", 0), 0u);
}

TEST_F(http_fixture, expect_continue_is_answered_before_the_body) {
  auto r = make();
  std::string head =
      "POST /sub/a.txt HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: "
      "4\r\n\r\n";
  r->receive(str(head.data(), int(head.size())));
  EXPECT_EQ(text(sent), "HTTP/1.1 100 Continue\r\n\r\n");
  r->receive(str("abcd"));
  EXPECT_EQ(count_of(text(sent), "100 Continue"), 1);
  EXPECT_EQ(count_of(text(sent), "200 Ok"), 1);
}

TEST_F(http_fixture, versions_and_connection_close) {
  struct row {
    const char* request;
    const char* status_line;
    bool closes;
  } rows[] = {
      {"GET /sub/a.txt HTTP/1.0\r\n\r\n", "HTTP/1.0 200 Ok", true},
      {"GET /sub/a.txt HTTP/1.1\r\nConnection: CLOSE\r\n\r\n",
       "HTTP/1.1 200 Ok", true},
      {"GET /sub/a.txt HTTP/1.1\r\n\r\n", "HTTP/1.1 200 Ok", false},
      {"http/1.1 200 Ok\r\n\r\n", "HTTP/1.1 400 Bad Request", true},
      // The request's version text is never echoed.
      {"GET /sub/a.txt HTTP/9.9\r\n\r\n",
       "HTTP/1.1 505 HTTP Version Not Supported", true},
      {"GET /sub/a.txt HTTP/2.0\r\n\r\n",
       "HTTP/1.1 505 HTTP Version Not Supported", true},
      {"GET /sub/a.txt HTTP/1.9\r\n\r\n", "HTTP/1.1 200 Ok", false},
      {"GET /sub/a.txt XYZ/1.1<b>\r\n\r\n", "HTTP/1.1 200 Ok", false},
  };
  for (const row& c : rows) {
    sent.clear();
    auto r = make();
    r->receive(str(c.request));
    EXPECT_EQ(text(sent).rfind(c.status_line, 0), 0u) << text(sent);
    EXPECT_EQ(r->close_after, c.closes) << c.request;
  }
}

TEST_F(http_fixture, deadlines_of_a_started_request) {
  auto r = make();
  // The first request's head is due http_head_seconds after the accept.
  rtimestamp d = r->request_deadline();
  ASSERT_NE(d.value, 0);
  EXPECT_NEAR(double(rtimestamp::to_ms(d - rtimestamp::now())),
              http_head_seconds * 1000, 200);
  // A connection without a byte ends silently.
  EXPECT_TRUE(r->request_late());
  EXPECT_EQ(text(sent), "");
  // A started one gets 408; a body of 640 KB has 10 s more.
  r->receive(str("POST /x HTTP/1.1\r\nContent-Length: 655360\r\n\r\n"));
  EXPECT_NEAR(
      double(rtimestamp::to_ms(r->request_deadline() - rtimestamp::now())),
      (http_head_seconds + 10) * 1000, 200);
  EXPECT_FALSE(r->request_late());
  EXPECT_EQ(text(sent).rfind("HTTP/1.1 408 ", 0), 0u);
  EXPECT_TRUE(r->close_after);
  // Between requests nothing is due (the idle limit applies).
  auto idle = make();
  idle->receive(str(get_a.c_str()));
  EXPECT_EQ(idle->request_deadline().value, 0);
}

TEST_F(http_fixture, slow_head_costs_linear_time) {
  auto r = make();
  r->receive(str("GET /sub/a.txt HTTP/1.1\r\n"));
  // 60,000 one-byte pieces: quadratic rescanning would take minutes.
  for (int i = 0; i < 60000; ++i) r->receive(str("a"));
  r->receive(str("\r\n\r\n"));
  EXPECT_EQ(count_of(text(sent), "200 Ok"), 1);
}

}  // namespace
