// SIP over TCP on real loopback sockets in the test program's own network
// namespace: the connection threads, stream framing on the wire, keep-alive
// echo, limits and the close handling.
#include "transport/sip_connection.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "config/settings.h"
#include "foundation/message_text.h"
#include "foundation/run_locks.h"
#include "sip_message_fixture.h"
#include "transport/tcp_connection.h"

namespace {

// The peer: a plain blocking client socket.
struct peer_socket {
  int fd = -1;
  ~peer_socket() {
    if (fd >= 0) close(fd);
  }
  bool connect_to(int port, const char* source = nullptr) {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    if (source) {
      sockaddr_in s{};
      s.sin_family = AF_INET;
      inet_pton(AF_INET, source, &s.sin_addr);
      if (bind(fd, reinterpret_cast<sockaddr*>(&s), sizeof s) != 0)
        return false;
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  void write_text(const std::string& s) {
    ASSERT_EQ(::send(fd, s.data(), s.size(), MSG_NOSIGNAL), ssize_t(s.size()));
  }
  // Everything that arrives within ms milliseconds of quiet.
  std::string read_for(int ms) {
    std::string out;
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, ms) <= 0) return out;
      char buf[65536];
      ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return out;
      out.append(buf, size_t(n));
    }
  }
  // True when the other side closed within ms milliseconds.
  bool closed_within(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 50) > 0) {
        char buf[4096];
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return true;
      }
    }
    return false;
  }
};

// Splits received bytes into the messages they hold.
std::vector<std::string> messages_in(const std::string& bytes) {
  std::vector<std::string> out;
  str rest(bytes.data(), int(bytes.size()));
  for (;;) {
    str m = message_length(rest, 1);
    if (m.empty()) break;
    out.push_back(std_of(m));
    rest = rest.substr(blank_prefix_length(rest) + m.length());
  }
  return out;
}

// Answers go back on the connection of their source, as send_packet does.
void send_on_connection(sip_packet& m) {
  hooks_seen().sent.push_back(m);
  auto it = sip_connections.find(ip_port_to_text(m.source));
  if (it != sip_connections.end())
    sip_connection_send(*it->second, m.to_string());
}

std::vector<std::string>& removed_registrations() {
  static std::vector<std::string> r;
  return r;
}

class sip_tcp : public hooks_fixture {
 protected:
  void SetUp() override {
    REQUIRE_PRIVATE_NETWORK();
    single_thread_mode = false;
    srv_run_mutex.lock();
    hooks_fixture::SetUp();
    settings_assign_defaults();
    // Unpaced: each test's connections are served at once.
    set_setting_raw(80, "100000");
    dispatch_hooks.send_packet = send_on_connection;
    dispatch_hooks.remove_registration = [](const str& call_id) {
      removed_registrations().push_back(std_of(call_id));
    };
    removed_registrations().clear();
    ASSERT_TRUE(listener.open(0, loopback4(), true));
    srv_run_mutex.unlock();
  }
  void TearDown() override {
    srv_run_mutex.lock();
    close_sip_connections();
    srv_run_mutex.unlock();
    wait_until([] { return sip_connections.empty(); });
    srv_run_mutex.lock();
    sip_connection_idle_limit = rtimestamp::from_s(60);
    sip_message_deadline = rtimestamp::from_s(5);
    hooks_fixture::TearDown();
    listener.close();
    srv_run_mutex.unlock();
  }

  // Connects a peer and hands the accepted end to the connection code.
  void accept_peer(peer_socket& p, const char* source = nullptr) {
    ASSERT_TRUE(p.connect_to(listener.local_port(), source));
    pollfd w{listener.fd(), POLLIN, 0};
    ASSERT_EQ(poll(&w, 1, 2000), 1);
    srv_run_mutex.lock();
    start_sip_connection(listener.accept(), 2, "tcp:127.0.0.1:5060");
    srv_run_mutex.unlock();
  }
  // Runs f under srv_run_mutex.
  template <class F>
  auto locked(F f) {
    srv_run_mutex.lock();
    auto r = f();
    srv_run_mutex.unlock();
    return r;
  }
  template <class F>
  bool wait_until(F f, int ms = 3000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      if (locked([&] { return f(); })) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  std::shared_ptr<sip_connection> only_connection() {
    return locked([] {
      return sip_connections.size() == 1 ? sip_connections.begin()->second
                                         : nullptr;
    });
  }

  tcp_listener listener;
};

std::string tcp_options(int n) {
  std::string t = request_text("OPTIONS", "", "z9hG4bKtcp" + std::to_string(n));
  t.replace(t.find("SIP/2.0/UDP"), 11, "SIP/2.0/TCP");
  return t;
}

TEST_F(sip_tcp, frames_requests_and_answers_in_order) {
  peer_socket p;
  accept_peer(p);
  // Two requests in one write: two answers, in order.
  p.write_text(tcp_options(1) + tcp_options(2));
  auto answers = messages_in(p.read_for(300));
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_NE(answers[0].find("z9hG4bKtcp1"), std::string::npos);
  EXPECT_NE(answers[1].find("z9hG4bKtcp2"), std::string::npos);
  // One request in three parts, CR LF before it: one answer after the last.
  std::string t = "\r\n" + tcp_options(3);
  p.write_text(t.substr(0, 20));
  EXPECT_EQ(p.read_for(150), "");
  p.write_text(t.substr(20, 40));
  EXPECT_EQ(p.read_for(150), "");
  p.write_text(t.substr(60));
  EXPECT_EQ(messages_in(p.read_for(300)).size(), 1u);
  // A body shorter than its Content-Length waits for the rest.
  std::string m = request_text("MESSAGE", "Content-Type: text/plain\r\n",
                               "z9hG4bKtcp4", "", "m1", "hello");
  p.write_text(m.substr(0, m.size() - 2));
  EXPECT_EQ(p.read_for(200), "");
  p.write_text(m.substr(m.size() - 2));
  EXPECT_EQ(messages_in(p.read_for(300)).size(), 1u);
  EXPECT_EQ(locked([this] { return int(seen().sent.size()); }), 4);
}

TEST_F(sip_tcp, keep_alive_pings_are_echoed_only_when_asked) {
  peer_socket p;
  accept_peer(p);
  ASSERT_TRUE(wait_until([] { return sip_connections.size() == 1; }));
  p.write_text("\r\n\r\n");
  EXPECT_EQ(p.read_for(300), "");
  locked([this] { return only_connection()->echo_keep_alive = true; });
  p.write_text("\r\n\r\n");
  EXPECT_EQ(p.read_for(300), "\r\n");
  p.write_text("\r\n\r\n\r\n\r\n");
  EXPECT_EQ(p.read_for(300), "\r\n\r\n");
}

TEST_F(sip_tcp, closing_removes_the_connection_and_its_registrations) {
  peer_socket p;
  accept_peer(p);
  ASSERT_TRUE(wait_until([] { return sip_connections.size() == 1; }));
  std::string key = locked([this] {
    auto c = only_connection();
    c->registration_keys = {str("reg-a"), str("reg-b")};
    return std_of(c->key);
  });
  EXPECT_EQ(key.rfind("127.0.0.1:", 0), 0u);
  close(p.fd);
  p.fd = -1;
  ASSERT_TRUE(wait_until([] { return sip_connections.empty(); }));
  EXPECT_EQ(removed_registrations(),
            (std::vector<std::string>{"reg-a", "reg-b"}));
  EXPECT_EQ(log_level_of("Registration reg-a closed connection, removing it"),
            5);
}

TEST_F(sip_tcp, input_above_the_limit_closes_the_connection) {
  peer_socket p;
  accept_peer(p);
  std::string junk = "OPTIONS sip:x SIP/2.0\r\nX: ";
  junk += std::string(sip_stream_input_limit, 'a');
  p.write_text(junk);
  EXPECT_TRUE(p.closed_within(3000));
  EXPECT_TRUE(wait_until([] { return sip_connections.empty(); }));
}

TEST_F(sip_tcp, idle_connection_without_registrations_is_closed) {
  locked([] { return sip_connection_idle_limit = rtimestamp::from_ms(300); });
  peer_socket idle, registered;
  accept_peer(idle);
  accept_peer(registered);
  ASSERT_TRUE(wait_until([] { return sip_connections.size() == 2; }));
  locked([] {
    sip_connections.begin()->second->registration_keys.insert(str("r"));
    return 0;
  });
  // One of the two carries a registration and stays.
  EXPECT_TRUE(wait_until([] { return sip_connections.size() == 1; }, 3000));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(locked([] { return int(sip_connections.size()); }), 1);
}

// A full table makes room by closing the connection without registrations
// that has been idle longest; with registrations on every connection the
// new one is refused.
TEST_F(sip_tcp, a_full_table_closes_the_longest_idle_connection_without_flow) {
  set_setting_raw(93, "3");
  peer_socket a, b, c, d, e;
  accept_peer(a);
  accept_peer(b);
  accept_peer(c);
  ASSERT_TRUE(wait_until([] { return sip_connections.size() == 3; }));
  // a carries a registration; b then sends a whole message, so c has been
  // idle longest among those without one.
  locked([] {
    std::shared_ptr<sip_connection> first;
    for (auto& entry : sip_connections)
      if (!first || entry.second->last_activity < first->last_activity)
        first = entry.second;
    first->registration_keys.insert(str("r"));
    return 0;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  b.write_text(tcp_options(1));
  b.read_for(300);
  accept_peer(d);
  EXPECT_TRUE(c.closed_within(2000));
  EXPECT_FALSE(a.closed_within(200));
  EXPECT_FALSE(b.closed_within(10));
  EXPECT_TRUE(wait_until([] { return sip_connections.size() == 3; }));
  // Every connection with a registration: the newcomer is refused.
  locked([] {
    for (auto& entry : sip_connections)
      entry.second->registration_keys.insert(str("r"));
    return 0;
  });
  accept_peer(e);
  EXPECT_TRUE(e.closed_within(2000));
  EXPECT_EQ(locked([] { return int(sip_connections.size()); }), 3);
  set_setting_raw(93, "256");
}

// Each address is served at sip_rate connections a second; the others of
// that address wait unread, another address is served at once.
TEST_F(sip_tcp, each_address_is_served_at_its_pace) {
  set_setting_raw(80, "2");
  peer_socket a[3], other;
  for (auto& p : a) accept_peer(p, "127.0.0.3");
  accept_peer(other, "127.0.0.4");
  for (int i = 0; i < 3; ++i) a[i].write_text(tcp_options(20 + i));
  other.write_text(tcp_options(8));
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(messages_in(other.read_for(300)).size(), 1u);
  EXPECT_EQ(messages_in(a[0].read_for(50)).size(), 1u);
  EXPECT_EQ(messages_in(a[1].read_for(50)).size(), 1u);
  // The third is answered about a second after the first two.
  std::string late = a[2].read_for(1500);
  double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();
  EXPECT_EQ(messages_in(late).size(), 1u);
  EXPECT_GT(took, 0.7);
  set_setting_raw(80, "100000");
}

// One address gets at most its share of the table.
TEST_F(sip_tcp, connections_per_address_are_bounded) {
  std::vector<std::unique_ptr<peer_socket>> peers;
  for (int i = 0; i <= sip_connections_per_address; ++i) {
    peers.push_back(std::make_unique<peer_socket>());
    accept_peer(*peers.back());
  }
  EXPECT_TRUE(peers.back()->closed_within(2000));
  EXPECT_TRUE(wait_until([] {
    return int(sip_connections.size()) == sip_connections_per_address;
  }));
}

// A message that has begun must be complete within the deadline: a slow
// sender is closed although every byte arrives in time, and bytes or pings
// alone do not keep a connection without registrations alive.
TEST_F(sip_tcp, slow_senders_and_pings_do_not_hold_a_connection) {
  locked([] {
    sip_message_deadline = rtimestamp::from_ms(400);
    return sip_connection_idle_limit = rtimestamp::from_ms(800);
  });
  peer_socket slow, pinger, quick;
  accept_peer(slow);
  accept_peer(pinger);
  accept_peer(quick);
  std::string text = tcp_options(2);
  auto start = std::chrono::steady_clock::now();
  bool slow_closed = false, pinger_closed = false;
  std::string quick_answer;
  for (int i = 0; i < 30 && !(slow_closed && pinger_closed); ++i) {
    if (!slow_closed)
      slow_closed = slow.closed_within(1) ||
                    ::send(slow.fd, text.data() + i, 1, MSG_NOSIGNAL) != 1;
    if (!pinger_closed)
      pinger_closed = pinger.closed_within(1) ||
                      ::send(pinger.fd, "\r\n\r\n", 4, MSG_NOSIGNAL) != 4;
    if (i == 2) {
      quick.write_text(text);
      quick_answer = quick.read_for(100);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(slow_closed || slow.closed_within(500));
  EXPECT_TRUE(pinger_closed || pinger.closed_within(500));
  EXPECT_LT(took, std::chrono::milliseconds(2500));
  // A whole message in time is answered, then the quiet connection goes.
  EXPECT_EQ(messages_in(quick_answer).size(), 1u);
  EXPECT_TRUE(quick.closed_within(2000));
}

TEST_F(sip_tcp, sending_opens_a_connection_on_demand) {
  // A peer that listens: the request opens a connection, the answer comes
  // back through the receive path on it.
  int server = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(server, 4), 0);
  socklen_t len = sizeof a;
  getsockname(server, reinterpret_cast<sockaddr*>(&a), &len);
  ip_port to = endpoint("127.0.0.1", ntohs(a.sin_port));
  std::string request = tcp_options(9);
  EXPECT_TRUE(locked([&] {
    return sip_stream_send(2, str("tcp:127.0.0.1:5060"), to,
                           str(request.data(), int(request.size())));
  }));
  pollfd w{server, POLLIN, 0};
  ASSERT_EQ(poll(&w, 1, 2000), 1);
  peer_socket p;
  p.fd = accept(server, nullptr, nullptr);
  close(server);
  EXPECT_EQ(p.read_for(300), request);
  // The same peer is reached on the same connection.
  EXPECT_TRUE(locked(
      [&] { return sip_stream_send(2, str::null, to, str("\r\n\r\n")); }));
  EXPECT_EQ(p.read_for(300), "\r\n\r\n");
  p.write_text(response_text(200, "OPTIONS", "nobody"));
  EXPECT_TRUE(wait_until([this] {
    for (const std::string& c : seen().calls)
      if (c == "find nobody#ft1") return true;
    return false;
  }));
  // Nobody listens: the attempt ends and leaves no connection behind.
  locked([&] {
    return sip_stream_send(2, str::null, endpoint("127.0.0.1", 1), str("x"));
  });
  EXPECT_TRUE(wait_until([] { return sip_connections.size() == 1; }));
}

TEST_F(sip_tcp, tls_connections_answer_a_broken_hello_with_an_alert) {
  peer_socket p;
  ASSERT_TRUE(p.connect_to(listener.local_port()));
  pollfd w{listener.fd(), POLLIN, 0};
  ASSERT_EQ(poll(&w, 1, 2000), 1);
  locked([this] {
    start_sip_connection(listener.accept(), 3, "tls:127.0.0.1:5061");
    return 0;
  });
  // A handshake record whose message length cannot be: decode_error.
  p.write_text(std::string("\x16\x03\x01\x00\x05hello", 10));
  std::string alert = p.read_for(300);
  EXPECT_EQ(alert, std::string("\x15\x03\x01\x00\x02\x02\x32", 7));
}

}  // namespace
