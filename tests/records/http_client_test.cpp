// The HTTP client half: URL splitting, queueing, the plain TCP delivery to a
// real listener, and delivery of the results on the application side.
#include <unistd.h>

#include <chrono>
#include <thread>

#include "../transport/net_fixture.h"
#include "records_fixture.h"

namespace {

// What the completions saw, one entry per call in the order of the calls; the three lists grow
// together, so equal positions belong to one call.
struct completion_log {
  std::vector<std::string> tags;
  std::vector<int> statuses;
  std::vector<int> lock_depths;
};
// Global because the completion is a plain function and has no object to write to.
completion_log completions;

void record_completion(const str& tag, const str& address, const str& path,
                       int status, const str& body, const str& content_type) {
  completions.tags.push_back(std_text(tag));
  completions.statuses.push_back(status);
  // Notes how deeply the application lock is held at the moment of the call, which cannot be seen
  // afterwards.
  completions.lock_depths.push_back(ctrl_run_mutex.depth);
}

// Plays both sides of the client by hand: serve() does the network half, and process_web or the
// queued job then hands the results to the completions. The two have to run in that order.
struct http_client_test : records_fixture {
  std::string listener_out;
  void SetUp() override {
    records_fixture::SetUp();
    completions = completion_log();
  }

  // Starts the Python listener for count connections; waits until it listens.
  bool start_listener(int port, int count, double delay = 0) {
    listener_out = dir.path + "/received_" + std::to_string(port);
    std::string cmd = "python3 " DERAVUD_SOURCE_DIR
                      "/tests/records/tcp_listener.py " +
                      std::to_string(port) + " " + std::to_string(count) + " " +
                      listener_out + " " + std::to_string(delay) + " &";
    // The trailing & lets the shell return at once, so the result says nothing about the listener
    // itself. Only its .ready file shows that the port is open; the loop waits up to 100 * 50 ms =
    // 5 seconds for it.
    if (std::system(cmd.c_str()) != 0) return false;
    for (int i = 0; i < 100; ++i) {
      if (access((listener_out + ".ready").c_str(), F_OK) == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // The texts the listener received, one per connection, in order.
  std::vector<std::string> received() {
    // Waits up to 10 seconds for the output file, whose appearance is taken as the sign that the
    // listener has finished.
    for (int i = 0; i < 200 && access(listener_out.c_str(), F_OK) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::vector<std::string> out;
    std::istringstream in(read_whole_file(listener_out));
    std::string hex;
    // One line holds one connection in hex, so line ends within the data cannot split it: "0d0a"
    // is read back as CR LF.
    while (std::getline(in, hex)) {
      if (hex.empty()) continue;
      std::string bytes;
      for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
      out.push_back(bytes);
    }
    return out;
  }
  static void serve() {
    // The queue is served with the application lock held by the caller, so every test goes through
    // here instead of calling it bare.
    ctrl_run_mutex.lock();
    web_client_serve_queue();
    ctrl_run_mutex.unlock();
  }
};

// The old values show what a refused URL does: the scheme stays as it was, while address and path
// are emptied. Schemes are case-sensitive, the default port is 443 or 80, and the colons inside
// [::1] are not taken for a port.
TEST(url_split, table) {
  struct {
    const char* url;
    const char* scheme;
    const char* address;
    const char* path;
  } cases[] = {
      {"https://h", "https", "h:443", "/"},
      {"http://h:8080/p?q", "http", "h:8080", "/p?q"},
      {"http://h", "http", "h:80", "/"},
      {"http://h/", "http", "h:80", "/"},
      {"https://[::1]/", "https", "[::1]:443", "/"},
      {"https://[::1]:8443/x", "https", "[::1]:8443", "/x"},
      {"http:///p", "http", "/p:80", "/"},
      {"HTTP://h", "old", "", ""},
      {"ftp://h", "old", "", ""},
      {"", "old", "", ""},
  };
  for (auto& c : cases) {
    str scheme("old"), address("stale"), path("stale");
    url_split(str(c.url), scheme, address, path);
    EXPECT_EQ(std_text(scheme), c.scheme) << c.url;
    EXPECT_EQ(std_text(address), c.address) << c.url;
    EXPECT_EQ(std_text(path), c.path) << c.url;
  }
}

// Only the exact text "https" selects TLS; anything else, even "HTTPS" or an empty scheme, is sent
// as plain HTTP.
TEST_F(http_client_test, queueing_modes_and_refusals) {
  struct {
    const char* scheme;
    int mode;
  } cases[] = {{"https", web_mode_https},
               {"http", web_mode_http},
               {"", web_mode_http},
               {"x", web_mode_http},
               {"HTTPS", web_mode_http}};
  for (auto& c : cases) {
    web_requests.clear();
    http_client_request(str("t"), str(c.scheme), str("h:1"), str("/"),
                        str("POST"), str("b"), str::null, record_completion);
    ASSERT_EQ(web_requests.size(), 1u);
    EXPECT_EQ(web_requests.front().mode, c.mode) << c.scheme;
  }
  web_requests.clear();
  http_client_request(str("t"), str("http"), str::null, str("/"), str("GET"),
                      str::null, str::null, record_completion);
  plain_client_request(str("t"), str::null, str("x"), record_completion);
  http_get(str("t"), str("ftp://x"), record_completion);
  EXPECT_TRUE(web_requests.empty());
  EXPECT_EQ(log_level_of_text("HTTP address is empty"), 2);
  EXPECT_EQ(log_level_of_text("Plain address is empty"), 2);
  EXPECT_EQ(log_level_of_text("HTTP client: Cannot resolve URL ftp://x"), 4);
  // Serving and processing after the refusals shows that a refused request never reaches its
  // completion; a caller must not wait for one.
  serve();
  ctrl_run_mutex.lock();
  process_web(0);
  ctrl_run_mutex.unlock();
  EXPECT_TRUE(completions.tags.empty());

  http_get(str("g"), str("http://127.0.0.1:81/f"), record_completion);
  ASSERT_EQ(web_requests.size(), 1u);
  const web_request& r = web_requests.front();
  EXPECT_EQ(std_text(r.method), "GET");
  EXPECT_EQ(std_text(r.address), "127.0.0.1:81");
  EXPECT_EQ(std_text(r.path), "/f");
  EXPECT_EQ(std_text(r.headers), "Accept: */*\r\n");
  EXPECT_TRUE(r.body.empty());
}

TEST_F(http_client_test, http_requests_complete_once_with_status_0) {
  // The test needs ports that surely refuse a connection, which only a network of its own can
  // promise.
  REQUIRE_PRIVATE_NETWORK();  // nothing listens on the ports
  http_client_request(str("a"), str("http"), str("127.0.0.1:8080"), str("/cdr"),
                      str("POST"), str("b"), str::null, record_completion);
  http_client_request(str("b"), str("https"), str("127.0.0.1:8443"), str("/"),
                      str("POST"), str("b"), str::null, record_completion);
  EXPECT_EQ(http_client_queue_size(), 2);
  serve();
  EXPECT_EQ(http_client_queue_size(), 0);
  // Both results wait here; serve() has not called a completion itself.
  EXPECT_EQ(http_client_done_size(), 2);
  // One job on the application event thread delivers the whole burst.
  EXPECT_TRUE(web_client_timer.is_armed());
  // Two results but a single job: a job for each would leave one behind that finds nothing to
  // deliver.
  EXPECT_EQ(http_thread_queue.entry_count(), 1);
  EXPECT_TRUE(completions.tags.empty());
  ctrl_run_mutex.lock();
  http_thread_queue.fire_first();
  ctrl_run_mutex.unlock();
  EXPECT_EQ(completions.tags, (std::vector<std::string>{"a", "b"}));
  // A failed connection still completes, with status 0 in place of an HTTP status.
  EXPECT_EQ(completions.statuses, (std::vector<int>{0, 0}));
  EXPECT_EQ(http_client_done_size(), 0);
  EXPECT_EQ(http_thread_queue.entry_count(), 0);
}

TEST_F(http_client_test, completions_run_with_the_application_lock_held) {
  // A global switch, so it is put back below before the checks, where a failing assertion could
  // leave the test early.
  single_thread_mode = false;
  http_client_request(str("a"), str("http"), str("127.0.0.1:8080"), str("/"),
                      str("POST"), str::null, str::null, record_completion);
  serve();
  ctrl_run_mutex.lock();
  process_web(0);
  ctrl_run_mutex.unlock();
  single_thread_mode = true;
  ASSERT_EQ(completions.lock_depths.size(), 1u);
  // Exactly one: the lock is held during the completion and not taken a second time.
  EXPECT_EQ(completions.lock_depths[0], 1);
}

TEST_F(http_client_test, cdr_lines_reach_a_real_listener_in_order) {
  REQUIRE_PRIVATE_NETWORK();
  // 12000 is the port a cdr destination gets when it names none, and four connections are
  // expected: three records and the plain request "open".
  ASSERT_TRUE(start_listener(12000, 4));
  domains.set(domain, col_cdr_adr, str("cdr:127.0.0.1"), false, false);
  set(test_setting_cdr_format, "$i");
  cdr_args a;
  for (const char* id : {"one", "two"}) {
    a.call_id = id;
    cdr_output(a.values());
  }
  // A closed port loses its record; the next one still arrives.
  plain_client_request(str("closed"), str("127.0.0.1:12001"), str("lost\r\n"),
                       record_completion);
  a.call_id = "three";
  cdr_output(a.values());
  plain_client_request(str("open"), str("127.0.0.1:12000"), str("four\r\n"),
                       record_completion);
  serve();
  EXPECT_EQ(received(), (std::vector<std::string>{"one\r\n", "two\r\n",
                                                  "three\r\n", "four\r\n"}));
  EXPECT_GE(log_level_of_text("HTTP client: Connect to 127.0.0.1:12000"), 8);
  ctrl_run_mutex.lock();
  process_web(0);
  ctrl_run_mutex.unlock();
  // The records do not show up here, as they report to cdr_request_done and not to
  // record_completion.
  EXPECT_EQ(completions.tags, (std::vector<std::string>{"closed", "open"}));
  // A plain delivery has no status of its own; success is reported as 200.
  EXPECT_EQ(completions.statuses, (std::vector<int>{0, 200}));
}

TEST_F(http_client_test, a_long_text_arrives_whole_before_the_close) {
  REQUIRE_PRIVATE_NETWORK();
  // The listener's delay of 0.3 leaves the sender with more text than is taken at once, so closing
  // too early would cut off the end.
  ASSERT_TRUE(start_listener(12002, 1, 0.3));
  std::string big(4 * 1024 * 1024, 'x');
  // Every thousandth byte is a changing letter, a, b, c and so on, so a lost or swapped piece
  // shows even when the length is right.
  for (size_t i = 0; i < big.size(); i += 1000) big[i] = 'a' + (i / 1000) % 26;
  plain_client_request(str("big"), str("127.0.0.1:12002"),
                       str(big.data(), (int)big.size()), record_completion);
  serve();
  std::vector<std::string> got = received();
  ASSERT_EQ(got.size(), 1u);
  // Compared as a truth value, so that a failure prints the size and not four megabytes of text.
  EXPECT_TRUE(got[0] == big) << got[0].size();
  ctrl_run_mutex.lock();
  process_web(0);
  ctrl_run_mutex.unlock();
  EXPECT_EQ(completions.statuses, (std::vector<int>{200}));
}

}  // namespace
