#include "process/main_loop.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "../support/work_dir.h"
#include "config/settings.h"
#include "foundation/clock.h"
#include "foundation/mutex.h"
#include "foundation/run_locks.h"
#include "process/http_connection.h"
#include "process/listening_ports.h"
#include "web/web_ports.h"

namespace {

constexpr int setting_http_rate = 79;
constexpr int setting_tcpcon_web = 92;

std::vector<str> datagrams;
std::vector<ip_port> sources;

void record_datagram(udp_socket&, const str& datagram, const ip_port& source) {
  datagrams.push_back(datagram);
  sources.push_back(source);
}

int connect_to(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  return fd;
}

class MainLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_mode = single_thread_mode;
    single_thread_mode = false;
    main_loop_services.clear();
    web_ports.clear();
    datagrams.clear();
    sources.clear();
    ctrl_run_mutex.lock();
  }
  void TearDown() override {
    for (int fd : clients) close(fd);
    ctrl_run_mutex.unlock();
    // The connection threads see the closed peers and end.
    for (int i = 0; i < 200 && http_connection_count > 0; ++i) usleep(10000);
    EXPECT_EQ(http_connection_count.load(), 0);
    main_loop_services.clear();
    web_ports.clear();
    // Tests after these in the same program start single-threaded again
    // (locks stay real: the C library has seen the connection threads).
    single_thread_mode = saved_mode;
  }
  std::vector<int> clients;
  bool saved_mode = true;
};

TEST_F(MainLoopTest, DatagramOfAServiceSocketReachesItsHandler) {
  open_udp_service("SNMP", 0, record_datagram);
  ASSERT_FALSE(main_loop_services.empty());
  udp_socket& s = main_loop_services.front().socket;
  udp_socket client;
  ASSERT_TRUE(client.open(0, str(), false));
  ip_port to;
  to.address = str("\x7f\x00\x00\x01", 4);
  to.port = s.local_port();
  ASSERT_TRUE(client.send_to(str("get"), to));
  main_loop_pass(1000);
  ASSERT_EQ(datagrams.size(), 1u);
  EXPECT_EQ(datagrams[0], "get");
  EXPECT_EQ(sources[0].port, client.local_port());
}

TEST_F(MainLoopTest, AcceptsArePacedByHttpRateAndCappedByTcpconWeb) {
  set_setting_raw(setting_http_rate, str("4"));  // one accept per 250 ms
  set_setting_raw(setting_tcpcon_web, str("2"));
  web_port entry;
  ASSERT_TRUE(entry.listener.open(0, str(), false));
  entry.port = entry.listener.local_port();
  web_ports.push_back(entry);
  for (int i = 0; i < 3; ++i) clients.push_back(connect_to(entry.port));

  main_loop_pass(1000);
  EXPECT_EQ(http_connection_count.load(), 1);
  // Within the pacing interval the second waiting client is not taken.
  rtimestamp start = rtimestamp::now();
  main_loop_pass(50);
  EXPECT_EQ(http_connection_count.load(), 1);
  // After it, it is.
  while (http_connection_count.load() < 2 &&
         rtimestamp::now() - start < rtimestamp::from_ms(2000))
    main_loop_pass(1000);
  EXPECT_EQ(http_connection_count.load(), 2);
  EXPECT_GE(rtimestamp::ms_between(rtimestamp::now(), start), 150);
  // The cap of two connections holds the third back.
  main_loop_pass(400);
  main_loop_pass(400);
  EXPECT_EQ(http_connection_count.load(), 2);
  set_setting_raw(setting_http_rate, str());
  set_setting_raw(setting_tcpcon_web, str());
}

// A pass held back by the cap ends when a connection thread ends, not at
// its time limit, and the waiting client is taken next.
TEST_F(MainLoopTest, TheEndOfAConnectionLiftsTheCapAtOnce) {
  set_setting_raw(setting_tcpcon_web, str("1"));
  web_port entry;
  ASSERT_TRUE(entry.listener.open(0, str(), false));
  entry.port = entry.listener.local_port();
  web_ports.push_back(entry);
  for (int i = 0; i < 2; ++i) clients.push_back(connect_to(entry.port));
  main_loop_pass(1000);
  ASSERT_EQ(http_connection_count.load(), 1);
  http_connection_ends_drain();
  // The first client leaves while the loop waits.
  int first = clients[0];
  clients.erase(clients.begin());
  std::thread closer([first] {
    usleep(100000);
    close(first);
  });
  rtimestamp start = rtimestamp::now();
  main_loop_pass(5000);
  int64_t waited = rtimestamp::ms_between(rtimestamp::now(), start);
  closer.join();
  EXPECT_LT(waited, 1000);
  for (int i = 0; i < 20 && http_connection_count.load() < 1; ++i)
    main_loop_pass(100);
  main_loop_pass(100);
  EXPECT_EQ(http_connection_count.load(), 1);  // the second client's
  set_setting_raw(setting_tcpcon_web, str());
}

}  // namespace
