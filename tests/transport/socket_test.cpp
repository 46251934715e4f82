#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/ip.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "net_fixture.h"
#include "transport/access_list.h"
#include "transport/fd_wait.h"
#include "transport/tcp_connection.h"
#include "transport/udp_socket.h"

namespace {

class socket_test : public logged_test {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_NETWORK();
    logged_test::SetUp();
    access_list::clear();
  }
  void TearDown() override {
    access_list::clear();
    logged_test::TearDown();
  }
};

// Waits at most ms for fd to become readable.
bool readable_within(int fd, int ms) {
  fd_wait w;
  w.add_read(fd);
  return w.wait(ms) > 0 && w.readable(fd);
}

// A connected pair: the client end from connect_body and the accepted end.
struct tcp_pair {
  tcp_listener listener;
  tcp_connection client, server;
  bool open() {
    if (!listener.open(0, loopback4(), true)) return false;
    if (!client.connect_body(endpoint("127.0.0.1", listener.local_port()),
                             false))
      return false;
    if (!readable_within(listener.fd(), 2000)) return false;
    server = listener.accept();
    return server.fd() >= 0;
  }
};

}  // namespace

// Buffers asked for are granted above the kernel's default (to the system's
// maximum at least, which the unprivileged form is capped at) and read back.
TEST_F(socket_test, udp_buffers_are_raised_and_reported) {
  udp_socket u;
  ASSERT_TRUE(u.open(0, str::null, false));
  int before = 0;
  socklen_t len = sizeof before;
  ASSERT_EQ(getsockopt(u.fd(), SOL_SOCKET, SO_RCVBUF, &before, &len), 0);
  int receive = 0, send = 0;
  constexpr int asked = 4 * 1024 * 1024;
  u.set_buffers(asked, asked, receive, send);
  EXPECT_GT(receive, 0);
  EXPECT_GT(send, 0);
  int now = 0;
  ASSERT_EQ(getsockopt(u.fd(), SOL_SOCKET, SO_RCVBUF, &now, &len), 0);
  EXPECT_EQ(receive, now);
  EXPECT_GE(receive, before);
  if (geteuid() == 0) EXPECT_GE(receive, asked);  // the forced form
  udp_socket none;
  none.set_buffers(asked, asked, receive, send);
  EXPECT_EQ(receive, 0);
  EXPECT_EQ(send, 0);
}

TEST_F(socket_test, udp_open_ports_and_families) {
  udp_socket any;
  ASSERT_TRUE(any.open(0, str::null, true));
  EXPECT_GT(any.local_port(), 0);
  EXPECT_EQ(log_level_of("UDP: Opening socket on 0.0.0.0"), 7);

  udp_socket bad;
  EXPECT_FALSE(bad.open(70000, str::null, true));
  EXPECT_EQ(log_level_of("UDP: Illegal port number"), 0);
  EXPECT_EQ(bad.fd(), -1);

  // "0.0.0.0" and "::" on one port both bind (the IPv6 one is V6ONLY).
  udp_socket v4, v6;
  ASSERT_TRUE(v4.open(5160, ip_from_text("0.0.0.0"), true));
  ASSERT_TRUE(v6.open(5160, ip_from_text("::"), true));
  EXPECT_EQ(v6.local_port(), 5160);
  EXPECT_EQ(v6.family(), 6);
  EXPECT_EQ(log_level_of("UDP: Opening socket on 0.0.0.0:5160"), 7);

  // A busy port fails: logged at level 0 in the verbose form only.
  std::string busy =
      "UDP: bind() to port 5160 failed (errno=" + std::to_string(EADDRINUSE) +
      ", Address already in use)";
  udp_socket quiet;
  EXPECT_FALSE(quiet.open(5160, ip_from_text("0.0.0.0"), false));
  EXPECT_EQ(log_level_of(busy), -1);
  EXPECT_EQ(log_level_of("UDP: Opening socket on 0.0.0.0:5160"), 7);
  udp_socket loud;
  EXPECT_FALSE(loud.open(5160, ip_from_text("0.0.0.0"), true));
  EXPECT_EQ(log_level_of(busy), 0);
  EXPECT_EQ(loud.fd(), -1);
  EXPECT_EQ(loud.local_port(), 0);
}

TEST_F(socket_test, udp_quiet_opening_line_at_level_nine) {
  udp_socket s;
  ASSERT_TRUE(s.open(0, loopback4(), false));
  EXPECT_EQ(log_level_of("UDP: Opening socket on 127.0.0.1"), 9);
}

TEST_F(socket_test, udp_handles_share_and_last_one_closes) {
  int fd;
  {
    udp_socket a;
    ASSERT_TRUE(a.open(0, loopback4(), false));
    fd = a.fd();
    udp_socket b = a;
    a = udp_socket();
    EXPECT_EQ(b.fd(), fd);
    EXPECT_NE(fcntl(fd, F_GETFD), -1);
  }
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);  // closed with the last handle
}

TEST_F(socket_test, udp_send_receive_in_both_families) {
  for (const char* address : {"127.0.0.1", "::1"}) {
    udp_socket a, b;
    ASSERT_TRUE(a.open(0, ip_from_text(address), false)) << address;
    ASSERT_TRUE(b.open(0, ip_from_text(address), false)) << address;
    b.set_destination(endpoint(address, a.local_port()));
    b.send(str::null);  // nothing
    b.send("ping");
    ASSERT_TRUE(readable_within(a.fd(), 2000)) << address;
    str datagram;
    ip_port sender;
    a.receive(datagram, sender);
    EXPECT_EQ(std_of(datagram), "ping");
    EXPECT_EQ(sender, endpoint(address, b.local_port()));
    // Nothing more waits: the empty datagram.
    a.receive(datagram, sender);
    EXPECT_TRUE(datagram.empty());
    EXPECT_TRUE(sender.is_empty());
  }
}

TEST_F(socket_test, udp_tos_from_dscp_name) {
  udp_socket s;
  ASSERT_TRUE(s.open(0, loopback4(), false));
  s.set_tos("cs5");
  int tos = 0;
  socklen_t len = sizeof tos;
  ASSERT_EQ(getsockopt(s.fd(), IPPROTO_IP, IP_TOS, &tos, &len), 0);
  EXPECT_EQ(tos, 0xA0);
  s.set_tos("nonsense");
  EXPECT_EQ(log_level_of("UDP: TOS could not be set"), 3);

  struct row {
    const char* name;
    int value;
  } rows[] = {{"ef", 46},   {"EF", 46},   {"cs0", 0},   {"cs7", 56},
              {"af11", 10}, {"af41", 34}, {"af43", 38}, {"46", 46},
              {"64", -1},   {"cs8", -1},  {"af51", -1}, {"", -1}};
  for (const row& r : rows) EXPECT_EQ(dscp_value(r.name), r.value) << r.name;
}

TEST_F(socket_test, blocking_connect_to_closed_port_fails) {
  // A port nobody listens on: bind one and close it.
  tcp_listener probe;
  ASSERT_TRUE(probe.open(0, loopback4(), true));
  int port = probe.local_port();
  probe.close();
  tcp_connection c;
  EXPECT_FALSE(c.connect_body(endpoint("127.0.0.1", port), false));
  EXPECT_EQ(c.fd(), -1);
  EXPECT_EQ(
      log_level_of("Could not connect to 127.0.0.1:" + std::to_string(port) +
                   " (errno=" + std::to_string(ECONNREFUSED) +
                   ", Connection refused)"),
      3);
  EXPECT_FALSE(c.connect_body(ip_port(), true));
  EXPECT_EQ(log_level_of("Could not set destination 0.0.0.0:0"), 0);
}

TEST_F(socket_test, nonblocking_connect_counts_in_progress_and_ipv6_works) {
  tcp_listener l;
  ASSERT_TRUE(l.open(0, loopback6(), true));
  tcp_connection c;
  ASSERT_TRUE(c.connect_body(endpoint("::1", l.local_port()), true));
  ASSERT_TRUE(readable_within(l.fd(), 2000));
  tcp_connection s = l.accept();
  ASSERT_GE(s.fd(), 0);
  EXPECT_EQ(s.remote_address(), c.local_address());
  // Bytes queued before the connection completes go out once it does.
  fd_wait w;
  w.add_write(c.fd());
  ASSERT_GT(w.wait(2000), 0);
  EXPECT_TRUE(c.send("hello"));
  ASSERT_TRUE(readable_within(s.fd(), 2000));
  EXPECT_EQ(std_of(s.receive()), "hello");
}

TEST_F(socket_test, large_send_goes_in_chunks_until_the_peer_reads) {
  tcp_pair p;
  ASSERT_TRUE(p.open());
  std::string data(1 << 20, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 7 + i / 251);
  str bytes(data.data(), int(data.size()));

  ASSERT_TRUE(p.client.send(bytes));
  int left = p.client.pending_output_size();
  EXPECT_GE(left, int(data.size()) - tcp_send_chunk);
  EXPECT_TRUE(p.client.has_pending_output());
  // The peer does not read: every further call moves at most one chunk.
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(p.client.send(str::null));
    int now = p.client.pending_output_size();
    EXPECT_LE(left - now, tcp_send_chunk);
    left = now;
  }
  EXPECT_TRUE(p.client.has_pending_output());

  // Now the peer reads everything; the sender flushes on writability.
  std::string got;
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (got.size() < data.size()) {
      if (!readable_within(p.server.fd(), 5000)) break;
      str chunk;
      if (p.server.receive(chunk) < 0) break;
      EXPECT_LE(chunk.length(), tcp_receive_size);
      got += std_of(chunk);
    }
    done = true;
  });
  for (int i = 0; i < 10000 && p.client.has_pending_output(); ++i) {
    fd_wait w;
    w.add_write(p.client.fd());
    w.wait(1000);
    ASSERT_TRUE(p.client.send(str::null));
  }
  reader.join();
  EXPECT_FALSE(p.client.has_pending_output());
  ASSERT_EQ(got.size(), data.size());
  EXPECT_TRUE(got == data);
}

TEST_F(socket_test, send_without_socket_and_after_reset) {
  tcp_connection empty;
  EXPECT_FALSE(empty.send("hello"));
  EXPECT_EQ(log_level_of("Could not send via TCP: 5 bytes"), 1);
  empty.append_pdu("x");
  EXPECT_EQ(
      log_level_of(
          "Could not append PDU because no connection reference available"),
      0);
  EXPECT_EQ(empty.fd(), -1);
  EXPECT_FALSE(empty.has_pending_output());
  EXPECT_TRUE(empty.receive().empty());

  // The default SIGPIPE action would end the program: sends must not raise it.
  struct sigaction old, dfl;
  memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  sigaction(SIGPIPE, &dfl, &old);
  tcp_pair p;
  ASSERT_TRUE(p.open());
  linger l = {1, 0};  // close with a reset
  setsockopt(p.server.fd(), SOL_SOCKET, SO_LINGER, &l, sizeof l);
  p.server.close();
  ASSERT_TRUE(readable_within(p.client.fd(), 2000));
  bool failed = false;
  for (int i = 0; i < 4 && !failed; ++i) failed = !p.client.send("data");
  EXPECT_TRUE(failed);
  EXPECT_FALSE(p.client.has_pending_output());
  bool logged = false;
  for (const std::string& t : log_texts())
    logged = logged || (t.rfind("Could not send ", 0) == 0 &&
                        t.find("bytes") != std::string::npos &&
                        t.find("via TCP") == std::string::npos);
  EXPECT_TRUE(logged);
  EXPECT_EQ(log_level_of("Could not send 4 bytes"), 5);
  sigaction(SIGPIPE, &old, nullptr);
}

TEST_F(socket_test, receive_reports_close_and_nothing_waiting) {
  tcp_pair p;
  ASSERT_TRUE(p.open());
  str out;
  EXPECT_EQ(p.server.receive(out), 0);  // nothing yet
  p.client.append_pdu("queued");
  EXPECT_TRUE(p.client.has_pending_output());
  ASSERT_TRUE(p.client.send(str::null));
  ASSERT_TRUE(readable_within(p.server.fd(), 2000));
  EXPECT_EQ(p.server.receive(out), 6);
  EXPECT_EQ(std_of(out), "queued");
  p.client = tcp_connection();  // last handle: closes
  ASSERT_TRUE(readable_within(p.server.fd(), 2000));
  EXPECT_EQ(p.server.receive(out), -1);
  EXPECT_TRUE(out.empty());
}

TEST_F(socket_test, accept_closes_peers_the_access_list_refuses) {
  access_list::set(loopback4(), 32, false);
  tcp_listener l;
  ASSERT_TRUE(l.open(0, ip_from_text("0.0.0.0"), true));
  tcp_connection c;
  ASSERT_TRUE(c.connect_body(endpoint("127.0.0.1", l.local_port()), false));
  ASSERT_TRUE(readable_within(l.fd(), 2000));
  tcp_connection refused = l.accept();
  EXPECT_TRUE(refused.is_set());
  EXPECT_EQ(refused.fd(), -1);
  EXPECT_EQ(refused.remote_address(), c.local_address());
  EXPECT_EQ(log_level_of("Rejecting blacklisted IP address 127.0.0.1"), 8);
  // The peer sees the close.
  ASSERT_TRUE(readable_within(c.fd(), 2000));
  EXPECT_EQ(c.receive().length(), 0);
  // Nothing pending: an empty handle.
  EXPECT_FALSE(l.accept().is_set());
}

TEST_F(socket_test, wait_handles_descriptors_above_select_limit) {
  rlimit lim;
  getrlimit(RLIMIT_NOFILE, &lim);
  if (lim.rlim_cur < 2100) {
    lim.rlim_cur = std::min<rlim_t>(lim.rlim_max, 4096);
    setrlimit(RLIMIT_NOFILE, &lim);
  }
  udp_socket a, b;
  ASSERT_TRUE(a.open(0, loopback4(), false));
  ASSERT_TRUE(b.open(0, loopback4(), false));
  int high = dup2(a.fd(), 2000);
  if (high < 0) GTEST_SKIP() << "cannot raise the descriptor limit";
  fd_wait w;
  w.add_read(high);
  EXPECT_EQ(w.wait(50), 0);  // time-out
  EXPECT_FALSE(w.readable(high));
  b.send_to("x", endpoint("127.0.0.1", a.local_port()));
  EXPECT_EQ(w.wait(2000), 1);
  EXPECT_TRUE(w.readable(high));
  EXPECT_FALSE(w.writable(high));    // not asked for
  EXPECT_FALSE(w.readable(b.fd()));  // not in the set
  close(high);
}
