// The client thread's exchanges side by side: one per destination, at most
// web_client_max_exchanges at once, a silent server holding only its own
// destination, and the application lock free while exchanges wait.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "../transport/net_fixture.h"
#include "records_fixture.h"

namespace {

struct done {
  std::string tag;
  int status;
  std::string body;
  std::chrono::steady_clock::time_point at;
};
std::vector<done> completed;

void record(const str& tag, const str&, const str&, int status, const str& body,
            const str&) {
  completed.push_back({std_text(tag), status, std_text(body),
                       std::chrono::steady_clock::now()});
}

struct http_side_by_side : records_fixture {
  std::string out;
  int server_pid = 0;
  std::thread client;

  void SetUp() override {
    records_fixture::SetUp();
    completed.clear();
  }
  void TearDown() override {
    if (client.joinable()) client.join();
    if (server_pid > 0) kill(server_pid, SIGTERM);
    web_client_idle_ms = web_client_default_idle_ms;
    records_fixture::TearDown();
  }
  // Ports as "18201" or "18201s" (silent).
  bool start_servers(const std::vector<std::string>& ports, double delay) {
    out = dir.path + "/parallel";
    std::string cmd = "python3 " DERAVUD_SOURCE_DIR
                      "/tests/records/parallel_responder.py " +
                      out + " " + std::to_string(delay);
    for (const std::string& p : ports) cmd += " " + p;
    cmd += " &";
    if (std::system(cmd.c_str()) != 0) return false;
    for (int i = 0; i < 200; ++i) {
      if (access((out + ".ready").c_str(), F_OK) == 0) {
        server_pid = std::stoi(read_whole_file(out + ".pid"));
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  void queue(const std::string& tag, int port) {
    ctrl_run_mutex.lock();
    http_client_request(str(tag.c_str()), str("http"),
                        str(("127.0.0.1:" + std::to_string(port)).c_str()),
                        str("/"), str("GET"), str::null, str::null, record);
    ctrl_run_mutex.unlock();
  }
  void start_client() {
    client = std::thread([] {
      ctrl_run_mutex.lock();
      web_client_serve_queue();
      process_web(0);
      ctrl_run_mutex.unlock();
    });
  }
  // Filed (not yet delivered) responses whose tag is tag.
  bool filed(const std::string& tag) {
    ctrl_run_mutex.lock();
    bool found = false;
    for (auto& r : web_responses)
      found = found || std_text(r.second.tag) == tag;
    ctrl_run_mutex.unlock();
    return found;
  }
  int most_open() { return std::stoi("0" + read_whole_file(out + ".max")); }
};

TEST_F(http_side_by_side, silent_destinations_hold_only_themselves) {
  REQUIRE_PRIVATE_NETWORK();
  std::vector<std::string> ports;
  const int silent = 20;
  for (int i = 0; i < silent; ++i)
    ports.push_back(std::to_string(18170 + i) + "s");
  ports.push_back("18202");
  ASSERT_TRUE(start_servers(ports, 0.0));
  web_client_idle_ms = 2000;
  for (int i = 0; i < silent; ++i) queue("silent", 18170 + i);
  queue("live", 18202);
  auto start = std::chrono::steady_clock::now();
  start_client();
  // The application lock stays free while an exchange waits.
  std::vector<double> holds;
  bool live_seen = false;
  auto live_at = start;
  // Well below the silent ones' idle wait: the live one never queues
  // behind them, even on a loaded machine.
  while (std::chrono::steady_clock::now() - start <
         std::chrono::milliseconds(1500)) {
    auto before = std::chrono::steady_clock::now();
    ctrl_run_mutex.lock();
    auto got = std::chrono::steady_clock::now();
    ctrl_run_mutex.unlock();
    holds.push_back(
        std::chrono::duration<double, std::milli>(got - before).count());
    if (!live_seen && filed("live")) {
      live_seen = true;
      live_at = std::chrono::steady_clock::now();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(live_seen);
  EXPECT_LT(live_at - start, std::chrono::milliseconds(1500));
  std::sort(holds.begin(), holds.end());
  // An exchange waiting under the lock would hold it for its whole wait
  // (up to the 2-s idle limit); a loaded machine only delays a few takes.
  EXPECT_LT(holds[holds.size() * 99 / 100], 50.0);
  EXPECT_LT(holds.back(), 1000.0);
  client.join();
  ASSERT_EQ(completed.size(), silent + 1u);
  EXPECT_EQ(completed[0].tag, "live");
  EXPECT_EQ(completed[0].status, 200);
  for (int i = 1; i <= silent; ++i) {
    EXPECT_EQ(completed[i].tag, "silent");
    EXPECT_EQ(completed[i].status, 0);
  }
  EXPECT_EQ(web_client_exchange_count(), 0);
}

TEST_F(http_side_by_side, one_destination_one_exchange_in_queue_order) {
  REQUIRE_PRIVATE_NETWORK();
  ASSERT_TRUE(start_servers({"18211"}, 0.2));
  for (int i = 0; i < 3; ++i) queue("r" + std::to_string(i), 18211);
  start_client();
  client.join();
  ASSERT_EQ(completed.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(completed[i].tag, "r" + std::to_string(i));
    EXPECT_EQ(completed[i].status, 200);
  }
  // each connection opened only after the one before had closed
  EXPECT_EQ(most_open(), 1);
  std::string log = read_whole_file(out);
  EXPECT_EQ(log,
            "open 18211\nclose 18211\nopen 18211\nclose 18211\nopen "
            "18211\nclose 18211\n");
}

TEST_F(http_side_by_side, never_more_than_the_limit_at_once) {
  REQUIRE_PRIVATE_NETWORK();
  std::vector<std::string> ports;
  for (int i = 0; i < 40; ++i) ports.push_back(std::to_string(18220 + i));
  ASSERT_TRUE(start_servers(ports, 0.3));
  for (int i = 0; i < 40; ++i) queue("d" + std::to_string(i), 18220 + i);
  auto start = std::chrono::steady_clock::now();
  start_client();
  client.join();
  ASSERT_EQ(completed.size(), 40u);
  for (auto& c : completed) EXPECT_EQ(c.status, 200) << c.tag;
  EXPECT_EQ(most_open(), web_client_max_exchanges);
  // two rounds of 0.3 s, not forty
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

TEST_F(http_side_by_side, a_full_destination_drops_at_once) {
  // Nothing is served: every request stays waiting.
  ctrl_run_mutex.lock();
  for (int i = 0; i <= web_client_max_waiting; ++i)
    http_client_request(str(i, 1), str("http"), str("192.0.2.1:80"), str("/"),
                        str("GET"), str::null, str::null, record);
  EXPECT_EQ(static_cast<int>(web_requests.size()), web_client_max_waiting);
  // filed at once, delivered by the job, not by the queueing call
  EXPECT_TRUE(completed.empty());
  ASSERT_EQ(web_responses.size(), 1u);
  EXPECT_EQ(web_responses.begin()->second.status, 0);
  EXPECT_EQ(std_text(web_responses.begin()->second.tag),
            std::to_string(web_client_max_waiting));
  // another destination still queues
  http_client_request(str("other"), str("http"), str("192.0.2.2:80"), str("/"),
                      str("GET"), str::null, str::null, record);
  EXPECT_EQ(static_cast<int>(web_requests.size()), web_client_max_waiting + 1);
  process_web(0);
  ASSERT_EQ(completed.size(), 1u);
  EXPECT_EQ(completed[0].status, 0);
  EXPECT_EQ(log_level_of_text("HTTP client: Too many requests for "
                              "192.0.2.1:80, request dropped"),
            2);
  web_requests.clear();
  ctrl_run_mutex.unlock();
}

}  // namespace
