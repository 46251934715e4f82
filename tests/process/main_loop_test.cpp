#include "process/main_loop.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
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
#include "process/web_connections.h"
#include "web/http_request.h"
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

// Waits, passing the loop, until the condition holds or 5 s went by.
template <typename condition>
bool passes_until(condition done) {
  rtimestamp start = rtimestamp::now();
  while (!done()) {
    if (rtimestamp::now() - start > rtimestamp::from_s(5)) return false;
    main_loop_pass(20);
  }
  return true;
}

// Sends a request and reads until the answer's head has come (or 5 s);
// the connection threads answer without the main loop (the redirect to the
// login page does not wait here).
std::string ask(int fd) {
  const char request[] = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
  ctrl_run_mutex.unlock();
  std::string got;
  if (send(fd, request, sizeof request - 1, MSG_NOSIGNAL) ==
      ssize_t(sizeof request - 1)) {
    pollfd p{fd, POLLIN, 0};
    rtimestamp start = rtimestamp::now();
    while (got.find("\r\n\r\n") == std::string::npos &&
           rtimestamp::now() - start < rtimestamp::from_s(5)) {
      if (poll(&p, 1, 100) <= 0) continue;
      char buffer[4096];
      ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      got.append(buffer, size_t(n));
    }
  }
  ctrl_run_mutex.lock();
  return got;
}

// Whether the peer closed the connection within 5 s.
bool closed_by_server(int fd) {
  ctrl_run_mutex.unlock();
  pollfd p{fd, POLLIN, 0};
  bool closed = false;
  char c;
  if (poll(&p, 1, 5000) > 0) closed = recv(fd, &c, 1, MSG_DONTWAIT) == 0;
  ctrl_run_mutex.lock();
  return closed;
}

// A client socket from the loopback address 127.0.x.y connected to port.
int connect_from(uint32_t address, int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  from.sin_addr.s_addr = htonl(address);
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from), 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  return fd;
}

class WebConnections : public MainLoopTest {
 protected:
  void SetUp() override {
    MainLoopTest::SetUp();
    web_connections_clear();
    saved_sleep = http_slowdown_sleep;
    http_slowdown_sleep = [](int) {};
    ASSERT_TRUE(entry.listener.open(0, str(), false));
    entry.port = entry.listener.local_port();
    web_ports.push_back(entry);
  }
  void TearDown() override {
    MainLoopTest::TearDown();
    set_setting_raw(setting_http_rate, str());
    set_setting_raw(setting_tcpcon_web, str());
    web_connections_clear();
    http_slowdown_sleep = saved_sleep;
  }
  web_port entry;
  void (*saved_sleep)(int) = nullptr;
};

// Every waiting connection is taken in by one pass, however many; one
// address's share is web_connections_per_address, and the others still get
// in.
TEST_F(WebConnections, TheWholeQueueIsTakenInWithinEachAddressShare) {
  set_setting_raw(setting_http_rate, str("0"));
  for (int i = 0; i < web_connections_per_address + 4; ++i)
    clients.push_back(connect_to(entry.port));
  ASSERT_TRUE(passes_until(
      [] { return web_connection_count() == web_connections_per_address; }));
  main_loop_pass(50);
  EXPECT_EQ(web_connection_count(), web_connections_per_address);
  EXPECT_EQ(web_connections_from(str("\x7f\x00\x00\x01", 4)),
            web_connections_per_address);
  // The four beyond the share were closed at once.
  for (size_t i = web_connections_per_address; i < clients.size(); ++i)
    EXPECT_TRUE(closed_by_server(clients[i])) << i;
}

// With a full table the connection that has waited longest without a head
// goes; one that has just been answered stays and answers again.
TEST_F(WebConnections, AFullTableClosesTheLongestWaitingOne) {
  set_setting_raw(setting_http_rate, str("0"));
  set_setting_raw(setting_tcpcon_web, str("-1"));
  int answered = connect_to(entry.port);
  clients.push_back(answered);
  ASSERT_TRUE(passes_until([] { return web_connection_count() == 1; }));
  // Silent ones from other addresses fill the rest of the table.
  for (int i = 0; web_connection_count() < web_connection_table; ++i) {
    clients.push_back(connect_from(0x7f000102 + i / 8, entry.port));
    ASSERT_TRUE(passes_until([i] { return web_connection_count() >= i + 2; }));
  }
  EXPECT_NE(ask(answered).find("HTTP/1.1 "), std::string::npos);
  // Two more: the two silent ones accepted first are closed for them.
  for (int i = 0; i < 2; ++i) clients.push_back(connect_to(entry.port));
  main_loop_pass(100);
  main_loop_pass(100);
  EXPECT_EQ(web_connection_count(), web_connection_table);
  EXPECT_TRUE(closed_by_server(clients[1]));
  EXPECT_TRUE(closed_by_server(clients[2]));
  EXPECT_NE(ask(answered).find("HTTP/1.1 "), std::string::npos);
}

// One address's connections beyond http_rate a second wait unread; another
// address is served at once.
TEST_F(WebConnections, OneAddressIsPacedAnotherIsNot) {
  set_setting_raw(setting_http_rate, str("1"));
  rtimestamp start = rtimestamp::now();
  int first = connect_to(entry.port);
  int second = connect_to(entry.port);
  clients.push_back(first);
  clients.push_back(second);
  ASSERT_TRUE(passes_until([] { return web_connection_count() == 2; }));
  EXPECT_NE(ask(first).find("HTTP/1.1 "), std::string::npos);
  int fd = connect_from(0x7f000002, entry.port);
  clients.push_back(fd);
  ASSERT_TRUE(passes_until([] { return web_connection_count() == 3; }));
  EXPECT_NE(ask(fd).find("HTTP/1.1 "), std::string::npos);
  // The first address's second connection has not been read yet.
  int64_t other_answered = rtimestamp::ms_between(rtimestamp::now(), start);
  EXPECT_NE(ask(second).find("HTTP/1.1 "), std::string::npos);
  int64_t second_answered = rtimestamp::ms_between(rtimestamp::now(), start);
  EXPECT_LT(other_answered, 900);  // before the first address's next turn
  EXPECT_GE(second_answered, 950);
}

}  // namespace
