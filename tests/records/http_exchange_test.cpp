// The HTTP exchange of the client thread against a scripted Python server:
// the request bytes, response framing, failures and their clean-up.
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "../transport/net_fixture.h"
#include "config/config_import.h"
#include "config/setting_numbers.h"
#include "foundation/str_storage.h"
#include "foundation/xml.h"
#include "records/http_response.h"
#include "records_fixture.h"
#include "tls/root_certificates.h"

namespace {

// Holds one delivered completion, copied out of the client's str values. A status of -1 means no
// status was ever stored, which differs from the 0 that the tests expect for a failed exchange.
struct result {
  std::string tag;
  int status = -1;
  std::string body;
  std::string content_type;
};
std::vector<result> results;

// Passed as the completion of the requests below. It appends, so the order of results is the order
// of delivery, and a completion called twice shows up as a second entry.
void record(const str& tag, const str&, const str&, int status, const str& body,
            const str& content_type) {
  results.push_back(
      {std_text(tag), status, std_text(body), std_text(content_type)});
}

// Counts the entries of /proc/self/fd, which include ".", ".." and the descriptor that opendir
// itself holds. The number is therefore a few too high, but by the same amount at each call, so
// only two counts compared with each other mean anything.
int open_descriptors() {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  while (readdir(d)) ++n;
  closedir(d);
  return n;
}

struct http_exchange_test : records_fixture {
  std::string out;
  int server_pid = 0;
  void SetUp() override {
    records_fixture::SetUp();
    // The vector lives at namespace scope and outlasts each fixture object, so entries of an
    // earlier test would otherwise be counted here.
    results.clear();
  }
  void TearDown() override {
    // server_pid stays 0 until start_server has read a pid. The check matters because kill with
    // pid 0 would signal the whole process group of the test.
    if (server_pid > 0) kill(server_pid, SIGTERM);
    web_client_idle_ms = web_client_default_idle_ms;
    records_fixture::TearDown();
  }
  // Starts the Python responder in the background and waits until it reports ready through files
  // beside its request log. The port is part of the file name. Returns false when the ready file
  // has not appeared after 100 waits of 50 ms, about 5 s.
  bool start_server(int port) {
    out = dir.path + "/requests_" + std::to_string(port);
    std::string cmd = "python3 " DERAVUD_SOURCE_DIR
                      "/tests/records/http_responder.py " +
                      std::to_string(port) + " " + out + " &";
    // Because of the trailing "&" this is the status of the shell, not of Python. A script that
    // dies at once is noticed only when the wait below runs out.
    if (std::system(cmd.c_str()) != 0) return false;
    for (int i = 0; i < 100; ++i) {
      if (access((out + ".ready").c_str(), F_OK) == 0) {
        // The pid file is read as soon as the ready file exists, so the responder has to write the
        // pid first. An empty file would make std::stoi throw.
        server_pid = std::stoi(read_whole_file(out + ".pid"));
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // Decodes the responder's log, one request per line in hex, so that the line ends inside a
  // request do not split it. "474554" becomes "GET".
  std::vector<std::string> requests() {
    std::vector<std::string> got;
    std::istringstream in(read_whole_file(out));
    std::string hex;
    while (std::getline(in, hex)) {
      std::string bytes;
      // The bound i + 1 < size takes whole pairs of digits only and also covers an empty line,
      // where size() - 1 would wrap around.
      for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
      got.push_back(bytes);
    }
    return got;
  }
  // Runs the queued exchanges and then hands their filed responses to the completions, all on the
  // test's own thread. Both steps are entered with the application lock held. Tests that take the
  // lock to queue requests release it before they call this.
  static void serve_and_deliver() {
    ctrl_run_mutex.lock();
    web_client_serve_queue();
    process_web(0);
    ctrl_run_mutex.unlock();
  }
};

TEST(web_request_text, exact_bytes) {
  // The header lines that close each HTTP request, with the blank line at the end, so a body is
  // appended directly after it.
  const std::string fixed =
      "Accept-Language: en-us\r\nConnection: Keep-Alive\r\nKeep-Alive: "
      "5\r\nUser-Agent: Mozilla/4.0 (compatible; PBX)\r\n\r\n";
  // The cases fix when a line appears. Port 80 is left out of Host ("h:80" gives "Host: h") while
  // 443 stays, even under https. Content-Length is written only with a body, 4 for "<x/>". Plain
  // mode sends the body alone, without request line or headers.
  struct {
    const char* address;
    const char* method;
    const char* body;
    const char* headers;
    int mode;
    std::string want;
  } cases[] = {
      {"h:8080", "POST", "<x/>", "SOAPAction: CDR\r\n", web_mode_http,
       "POST /p HTTP/1.1\r\nHost: h:8080\r\nContent-Length: 4\r\nSOAPAction: "
       "CDR\r\n" +
           fixed + "<x/>"},
      {"h:80", "GET", "", "Accept: */*\r\n", web_mode_http,
       "GET /p HTTP/1.1\r\nHost: h\r\nAccept: */*\r\n" + fixed},
      {"h:443", "GET", "", "", web_mode_https,
       "GET /p HTTP/1.1\r\nHost: h:443\r\n" + fixed},
      {"h", "GET", "", "", web_mode_http,
       "GET /p HTTP/1.1\r\nHost: h\r\n" + fixed},
      {"h:80", "", "raw text", "", web_mode_plain, "raw text"},
  };
  for (auto& c : cases) {
    web_request r;
    r.address = c.address;
    r.path = "/p";
    r.method = c.method;
    r.body = c.body;
    r.headers = c.headers;
    r.mode = c.mode;
    EXPECT_EQ(std_text(web_request_text(r)), c.want) << c.address;
  }
}

// A path or address that decoded "&#13;&#10;" (a table row, a server's
// reply) starts no header line of its own.
TEST(web_request_text, line_ends_in_values_start_no_header) {
  web_request r;
  // xml_unescape turns the two references into a real CR and LF. The request must carry a space
  // for each of them, which is why the expected text has two spaces before "X-Evil".
  r.address = xml_unescape(str("h:81&#13;&#10;X-Evil: 1"));
  r.path = xml_unescape(str("/p&#13;&#10;X-Evil: 2"));
  r.method = "GET";
  std::string text = std_text(web_request_text(r));
  EXPECT_EQ(text.find("\nX-Evil"), std::string::npos) << text;
  // rfind with position 0 can match only at the start, so a result of 0 means that the text begins
  // with these two lines.
  EXPECT_EQ(
      text.rfind("GET /p  X-Evil: 2 HTTP/1.1\r\nHost: h:81  X-Evil: 1\r\n", 0),
      0u)
      << text;
}

// Feeds one reply to the parser in pieces of each possible size. The reply has an interim 100
// before the real answer, a chunk size with an extension ("4;x") and two chunks, 4 bytes "Wiki"
// and 5 bytes "pedia".
TEST(web_response_parser, splits_give_the_same_result) {
  const std::string reply =
      "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nTransfer-Encoding: "
      "chunked\r\n\r\n4;x\r\nWiki\r\n5\r\npedia\r\n0\r\n\r\n";
  // Step 1 delivers single bytes, so each CR LF pair and each size line gets cut. The last step
  // delivers the whole reply in one call.
  for (size_t step = 1; step <= reply.size(); ++step) {
    web_response_parser p;
    std::string body;
    int status = 0;
    for (size_t i = 0; i < reply.size(); i += step) {
      size_t n = std::min(step, reply.size() - i);
      auto r = p.add(reply.data() + i, n, false);
      // One piece may finish the 100 and already contain bytes of the 200. After start_next, an
      // add without new bytes parses what is left over. Without this loop the largest step would
      // stop at the 100, as no further piece comes.
      while (r == web_response_parser::complete) {
        status = web_response_status(
            str(p.header.data(), static_cast<int>(p.header.size())));
        if (status != 100) {
          body = p.body;
          break;
        }
        p.start_next();
        r = p.add(nullptr, 0, false);
      }
    }
    EXPECT_EQ(status, 200) << step;
    EXPECT_EQ(body, "Wikipedia") << step;
  }
}

TEST_F(http_exchange_test, responses_and_failures) {
  REQUIRE_PRIVATE_NETWORK();
  ASSERT_TRUE(start_server(18080));
  // Shortens the wait for a server that says nothing, so the silent case costs about 0.4 s.
  // TearDown restores the default.
  web_client_idle_ms = 400;
  // Status 0 with an empty body is how a failed exchange is reported, whether the answer was cut
  // off, too large or never came. A complete answer keeps the server's own status, also for 302
  // and 500.
  struct {
    const char* name;
    int status;
    const char* body;
    const char* content_type;
  } cases[] = {
      {"length", 200, "1234567890", "text/xml"},
      {"chunked", 200, "Wikipedia", ""},
      {"chunked_q", 200, "abc", ""},
      {"continue", 200, "ok", ""},
      {"continue_split", 200, "ok", ""},
      {"close", 200, "all of it", "text/html"},
      {"compact", 201, "abc", "text/plain"},
      {"lflf", 200, "hi", ""},
      {"crcr", 200, "hi", ""},
      {"noword", 0, "", ""},
      {"zz", 200, "abc", ""},
      {"cut", 0, "", ""},
      {"cut_chunk", 0, "", ""},
      {"huge_length", 0, "", ""},
      {"huge_chunk", 0, "", ""},
      {"big_header", 0, "", ""},
      {"big_body", 0, "", ""},
      {"redirect", 302, "", ""},
      {"error", 500, "err", ""},
      {"trickle", 200, "slow", ""},
      {"silent", 0, "", ""},
  };
  // Taken once the server runs and before the first exchange, so a socket left open by one case
  // fails the comparison at that case.
  int fds = open_descriptors();
  for (auto& c : cases) {
    results.clear();
    http_client_request(str(c.name), str("http"), str("127.0.0.1:18080"),
                        str("/case/") + c.name, str("GET"), str::null,
                        str::null, record);
    serve_and_deliver();
    ASSERT_EQ(results.size(), 1u) << c.name;
    EXPECT_EQ(results[0].tag, c.name);
    EXPECT_EQ(results[0].status, c.status) << c.name;
    EXPECT_EQ(results[0].body, c.body) << c.name;
    EXPECT_EQ(results[0].content_type, c.content_type) << c.name;
    EXPECT_EQ(open_descriptors(), fds) << c.name;
    EXPECT_TRUE(web_requests.empty());
    EXPECT_TRUE(web_responses.empty());
  }
  // The failures above must also have been logged, a timeout at level 4 and an oversized response
  // at level 2.
  EXPECT_EQ(log_level_of_text("HTTP client: Timeout"), 4);
  EXPECT_EQ(
      log_level_of_text(
          "HTTP client: Response from 127.0.0.1:18080 too large, dropped"),
      2);
  // The 302 goes to the completion as it is. A count above 1 would mean that the client had sent
  // the same request again.
  int redirects = 0;
  for (const std::string& r : requests())
    if (r.find("GET /case/redirect ") == 0) ++redirects;
  EXPECT_EQ(redirects, 1);
}

// Every exchange gives back what it took: after a first pass over the cases
// (the thread's caches filled), a second one takes no more memory from the
// C library and leaves no large block in use.
TEST_F(http_exchange_test, repeated_exchanges_take_no_more_memory) {
  REQUIRE_PRIVATE_NETWORK();
  ASSERT_TRUE(start_server(18082));
  web_client_idle_ms = 400;
  const char* cases[] = {"length",   "chunked",   "continue",   "close",
                         "cut",      "cut_chunk", "huge_chunk", "big_header",
                         "big_body", "redirect",  "error",      "silent"};
  log_up = false;
  uint64_t taken = 0;
  int64_t large = 0;
  for (int pass = 0; pass < 2; ++pass) {
    // The counters are read between the passes, so whatever the first pass took is part of the
    // baseline and only the second can move them.
    if (pass == 1) {
      taken = str::allocated_size;
      large = large_block_count;
    }
    for (const char* c : cases) {
      results.clear();
      http_client_request(str(c), str("http"), str("127.0.0.1:18082"),
                          str("/case/") + c, str("GET"), str::null, str::null,
                          record);
      serve_and_deliver();
      ASSERT_EQ(results.size(), 1u) << c;
    }
  }
  log_up = true;
  EXPECT_EQ(str::allocated_size, taken);
  EXPECT_EQ(large_block_count, large);
}

// A body above the 1 MiB of a request is refused, while a download
// (http_get) takes it.
TEST_F(http_exchange_test, downloads_take_larger_bodies) {
  REQUIRE_PRIVATE_NETWORK();
  ASSERT_TRUE(start_server(18084));
  // Both requests are queued under one hold of the lock, and the checks below rely on their order:
  // the refused request first, then the download of the same path.
  ctrl_run_mutex.lock();
  http_client_request(str("request"), str("http"), str("127.0.0.1:18084"),
                      str("/case/two_mib"), str("GET"), str::null, str::null,
                      record);
  http_get(str("download"), str("http://127.0.0.1:18084/case/two_mib"), record);
  ctrl_run_mutex.unlock();
  serve_and_deliver();
  serve_and_deliver();
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].tag, "request");
  EXPECT_EQ(results[0].status, 0);
  EXPECT_EQ(results[0].body, "");
  EXPECT_EQ(results[1].tag, "download");
  EXPECT_EQ(results[1].status, 200);
  // 2 MiB is 2 * 1048576 = 2097152 bytes. The whole body is compared, so a shortened or damaged
  // download fails too.
  EXPECT_EQ(results[1].body, std::string(2097152, 'c'));
}

// A configuration download is applied by its completion; an error reply
// applies nothing.
TEST_F(http_exchange_test, configuration_download_applies_the_document) {
  REQUIRE_PRIVATE_NETWORK();
  ASSERT_TRUE(start_server(18083));
  // The completion here is config_load_response, not record, so results stays empty and the
  // outcome is read from the settings and the trunk table.
  ctrl_run_mutex.lock();
  http_get(str("cfg"), str("http://127.0.0.1:18083/case/config_missing"),
           config_load_response);
  ctrl_run_mutex.unlock();
  serve_and_deliver();
  // Checked before the good download, this also shows that the name and trunk 9 found later come
  // from the fetched document and were not there already.
  EXPECT_EQ(std_text(get_setting(setting_sys_name)), "");
  EXPECT_FALSE(trunks.row_exists(9));
  ctrl_run_mutex.lock();
  http_get(str("cfg"), str("http://127.0.0.1:18083/case/config"),
           config_load_response);
  ctrl_run_mutex.unlock();
  serve_and_deliver();
  EXPECT_EQ(std_text(get_setting(setting_sys_name)), "Fetched");
  EXPECT_EQ(std_text(trunks.get(9, col_name)), "fetched trunk");
  // The log has both requests in order, so index 1 is the successful one. http_get was given no
  // headers, yet an Accept line follows Host.
  std::vector<std::string> got = requests();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].rfind("GET /case/config HTTP/1.1\r\nHost: "
                         "127.0.0.1:18083\r\nAccept: */*\r\n",
                         0),
            0u);
}

// HTTPS through the client's TLS session against openssl s_server: a server
// whose certificate a root of "certs" signed and that names the address
// answers; one signed by nobody the client trusts gives 0.
TEST_F(http_exchange_test, https_exchange_checks_the_server) {
  REQUIRE_PRIVATE_NETWORK();
  if (std::system("command -v openssl >/dev/null") != 0)
    GTEST_SKIP() << "openssl not installed";
  std::string d = dir.path;
  // The certificate is self-signed, so it is its own root: the same file serves as the server's
  // certificate and later as the trusted one. The subjectAltName entry carries the IP address that
  // the client connects to.
  std::string make =
      "cd " + d +
      " && mkdir -p certs www && "
      "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
      "-addext subjectAltName=IP:127.0.0.1 -keyout key.pem -out cert.pem "
      ">/dev/null 2>&1 && printf 'over tls' >www/f.txt";
  ASSERT_EQ(std::system(make.c_str()), 0);
  std::string serve = "cd " + d +
                      "/www && exec timeout 30 openssl s_server -quiet -WWW "
                      "-accept 127.0.0.1:18443 -cert ../cert.pem -key "
                      "../key.pem >/dev/null 2>&1 & echo $! >" +
                      d + "/s_server.pid";
  ASSERT_EQ(std::system(serve.c_str()), 0);
  for (int i = 0; i < 100; ++i) {
    if (std::system("ss -Hltn | grep -q ':18443 '") == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  web_client_idle_ms = 3000;
  auto fetch = [&] {
    results.clear();
    http_client_request(str("s"), str("https"), str("127.0.0.1:18443"),
                        str("/f.txt"), str("GET"), str::null, str::null,
                        record);
    serve_and_deliver();
  };
  // The certs directory exists but is still empty. The two fetches differ only in root.cer and the
  // reload after it, so the change from 0 to 200 comes from trust in the certificate alone.
  load_root_certificates_from(str(d.c_str()) + "/certs");  // none trusted
  fetch();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].status, 0);
  ASSERT_EQ(
      std::system(("cp " + d + "/cert.pem " + d + "/certs/root.cer").c_str()),
      0);
  load_root_certificates_from(str(d.c_str()) + "/certs");
  fetch();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].status, 200);
  EXPECT_EQ(results[0].body, "over tls");
  EXPECT_TRUE(web_requests.empty());
  std::system(("kill $(cat " + d + "/s_server.pid) 2>/dev/null").c_str());
  load_root_certificates_from(str(d.c_str()) + "/nothing");
}

TEST_F(http_exchange_test, request_bytes_reach_the_server_and_port_80) {
  REQUIRE_PRIVATE_NETWORK();
  ASSERT_TRUE(start_server(80));
  http_client_request(str("p"), str("http"), str("127.0.0.1:80"),
                      str("/case/length"), str("POST"), str("<a>&</a>"),
                      str("SOAPAction: X\r\nContent-Type: text/xml\r\n"),
                      record);
  serve_and_deliver();
  std::vector<std::string> got = requests();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0],
            "POST /case/length HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: "
            "8\r\nSOAPAction: X\r\nContent-Type: text/xml\r\nAccept-Language: "
            "en-us\r\nConnection: Keep-Alive\r\nKeep-Alive: 5\r\nUser-Agent: "
            "Mozilla/4.0 (compatible; PBX)\r\n\r\n<a>&</a>");
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].status, 200);
}

// The hostile answers, each renewing the idle wait or never ending, end
// within the request's deadline; the next request to the same destination
// goes out once the deadline has ended the one before it.
TEST_F(http_exchange_test, hostile_answers_end_within_the_deadline) {
  REQUIRE_PRIVATE_NETWORK();
  ASSERT_TRUE(start_server(18086));
  // In milliseconds, given to each request as its last argument. web_client_idle_ms keeps its
  // default here, so the bound under test is the deadline.
  const int deadline = 1500;
  struct {
    const char* name;
    int status;
  } cases[] = {
      {"silent", 0},          {"redirect", 302}, {"big_body", 0},
      {"chunked_forever", 0}, {"random", 0},     {"endless_header", 0},
      {"trickle_forever", 0},
  };
  int fds = open_descriptors();
  for (auto& c : cases) {
    results.clear();
    auto start = std::chrono::steady_clock::now();
    ctrl_run_mutex.lock();
    http_client_request(str(c.name), str("http"), str("127.0.0.1:18086"),
                        str("/case/") + c.name, str("GET"), str::null,
                        str::null, record, deadline);
    ctrl_run_mutex.unlock();
    serve_and_deliver();
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now() - start)
                    .count();
    ASSERT_EQ(results.size(), 1u) << c.name;
    EXPECT_EQ(results[0].status, c.status) << c.name;
    // Allows 1 s for scheduling and clean-up, so each case must end in under 2500 ms, counted from
    // before the request was queued.
    EXPECT_LT(took, deadline + 1000) << c.name;
    EXPECT_EQ(open_descriptors(), fds) << c.name;
  }
  EXPECT_EQ(log_level_of_text("HTTP client: No complete response from "
                              "127.0.0.1:18086 in 1500 ms"),
            4);

  // A trickling answer and the next request of its queue.
  results.clear();
  // Both requests are queued together for one destination, so the second waits for about 1500 ms
  // behind the first. It still has to get its 200, so time spent in the queue must not use up its
  // own deadline.
  auto start = std::chrono::steady_clock::now();
  ctrl_run_mutex.lock();
  http_client_request(str("first"), str("http"), str("127.0.0.1:18086"),
                      str("/case/trickle_forever"), str("GET"), str::null,
                      str::null, record, deadline);
  http_client_request(str("second"), str("http"), str("127.0.0.1:18086"),
                      str("/case/length"), str("GET"), str::null, str::null,
                      record, deadline);
  ctrl_run_mutex.unlock();
  while (results.size() < 2) serve_and_deliver();
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - start)
                  .count();
  EXPECT_EQ(results[0].tag, "first");
  EXPECT_EQ(results[0].status, 0);
  EXPECT_EQ(results[1].tag, "second");
  EXPECT_EQ(results[1].status, 200);
  // The lower bound shows that the second request did wait for the first to end, the upper one
  // that it followed without much delay.
  EXPECT_GE(took, deadline);
  EXPECT_LT(took, deadline + 1000);
}

// No server is started for port 18099, and a refused connect is known at once. The completion must
// still come, with status 0, and without sitting out an idle wait.
TEST_F(http_exchange_test, refused_connection_ends_at_once) {
  REQUIRE_PRIVATE_NETWORK();
  auto start = std::chrono::steady_clock::now();
  http_client_request(str("r"), str("http"), str("127.0.0.1:18099"), str("/"),
                      str("GET"), str::null, str::null, record);
  serve_and_deliver();
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, std::chrono::seconds(1));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].status, 0);
}

}  // namespace

namespace {

TEST_F(http_exchange_test, soap_cdr_destination_delivers_well_formed_xml) {
  REQUIRE_PRIVATE_NETWORK();
  ASSERT_TRUE(start_server(18081));
  // This address is what makes cdr_output queue a request. No request is queued by hand in this
  // test.
  domains.set(domain, col_cdr_adr, str("http://127.0.0.1:18081/case/length"),
              false, false);
  cdr_args a;
  // Quotes, an ampersand and angle brackets all need care in XML, so a value copied unescaped
  // would make the xmllint check fail.
  a.from = "\"A & B\" <sip:101@example.com>";
  cdr_output(a.values());
  ctrl_run_mutex.lock();
  web_client_serve_queue();
  process_web(0);
  ctrl_run_mutex.unlock();
  std::vector<std::string> got = requests();
  ASSERT_EQ(got.size(), 1u);
  const std::string& req = got[0];
  // The comparison stops before the number, since the length depends on the record's text.
  EXPECT_EQ(req.rfind("POST /case/length HTTP/1.1\r\nHost: "
                      "127.0.0.1:18081\r\nContent-Length: ",
                      0),
            0u)
      << req;
  EXPECT_NE(req.find("\r\nSOAPAction: CDR\r\nContent-Type: text/xml\r\n"),
            std::string::npos);
  // The first blank line ends the headers, and the 4 added below skips its CR LF CR LF.
  size_t end = req.find("\r\n\r\n");
  ASSERT_NE(end, std::string::npos);
  std::string body = req.substr(end + 4);
  std::string file = dir.path + "/cdr.xml";
  std::ofstream(file, std::ios::binary) << body;
  // xmllint exits with 0 only for well-formed input. The check is about syntax, not about which
  // elements the record has.
  EXPECT_EQ(std::system(("xmllint --noout " + file).c_str()), 0) << body;
  EXPECT_EQ(web_requests.size() + web_responses.size(), 0u);
}

}  // namespace
