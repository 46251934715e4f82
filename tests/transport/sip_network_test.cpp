#include "transport/sip_network.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <vector>

#include "../support/shell.h"
#include "../support/temp_dir.h"
#include "sip_fixture.h"
#include "transport/access_list.h"
#include "transport/stun_message.h"
#include "transport/tcp_connection.h"

namespace {

constexpr int setting_ip_sip_udp_port = 58;
constexpr int setting_ip_sip_tcp_port = 59;
constexpr int setting_ip_sip_tls_port = 60;
constexpr int setting_sip_rate = 80;

class sip_network_test : public logged_test {
 protected:
  // The hook as the test found it, put back after each test.
  bool (*default_stun_hook)(const str&, const ip_port&) = sip_port_stun_hook;
  static void TearDownTestSuite() { stop_sip_threads(); }
  void SetUp() override {
    REQUIRE_PRIVATE_NETWORK();
    logged_test::SetUp();
    system_ipv4 = system_ipv6 = true;
    set_setting_raw(setting_ip_sip_udp_port, "5060");
    set_setting_raw(setting_ip_sip_tcp_port, "5060");
    set_setting_raw(setting_ip_sip_tls_port, "5061");
    set_setting_raw(setting_sip_rate, "2");
    access_list::clear();
    start_sip_threads();
    reopen_sip_ports();
  }
  void TearDown() override {
    access_list::clear();
    srv_run_mutex.lock();
    sip_port_stun_hook = default_stun_hook;
    srv_run_mutex.unlock();
    system_ipv4 = system_ipv6 = true;
    logged_test::TearDown();
  }
  // The local addresses of listening sockets that ss shows ("0.0.0.0:5060").
  static std::vector<std::string> listening(const char* flags) {
    std::string out =
        shell_output(std::string("ss -H -n ") + flags + " | awk '{print $4}'");
    std::vector<std::string> lines;
    std::istringstream in(out);
    std::string l;
    while (std::getline(in, l)) lines.push_back(l);
    return lines;
  }
  static bool has(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
  }
};

std::atomic<int> hook_calls{0};
str hook_id;
bool fake_trunk(const str& datagram, const ip_port&) {
  if (datagram.substr(4, 16) != hook_id) return false;
  ++hook_calls;
  return true;
}

}  // namespace

TEST_F(sip_network_test, ports_follow_the_settings) {
  std::vector<std::string> udp = listening("-uln"), tcp = listening("-tln");
  EXPECT_TRUE(has(udp, "0.0.0.0:5060"));
  EXPECT_TRUE(has(udp, "[::]:5060"));
  EXPECT_TRUE(has(tcp, "0.0.0.0:5060"));
  EXPECT_TRUE(has(tcp, "[::]:5060"));
  EXPECT_TRUE(has(tcp, "0.0.0.0:5061"));
  EXPECT_EQ(sip_udp_ports.count("udp:0.0.0.0:5060"), 1u);
  EXPECT_EQ(sip_udp_ports.count("udp:[::]:5060"), 1u);
  EXPECT_EQ(sip_listeners.count("tls:0.0.0.0:5061"), 1u);

  set_setting_raw(setting_ip_sip_udp_port, "5070");
  reopen_sip_ports();
  udp = listening("-uln");
  EXPECT_TRUE(has(udp, "0.0.0.0:5070"));
  EXPECT_FALSE(has(udp, "0.0.0.0:5060"));

  system_ipv6 = false;
  reopen_sip_ports();
  udp = listening("-uln");
  tcp = listening("-tln");
  EXPECT_TRUE(has(udp, "0.0.0.0:5070"));
  EXPECT_FALSE(has(udp, "[::]:5070"));
  EXPECT_FALSE(has(tcp, "[::]:5060"));
}

// Real STUN clients written in python, one per layout.
TEST_F(sip_network_test, stun_binding_requests_are_answered) {
  temp_dir dir;
  dir.write("stun.py", R"(
import socket, struct, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.1", 0))
s.settimeout(2)
port = s.getsockname()[1]
if sys.argv[1] == "5389":
    tid = struct.pack("!I", 0x2112A442) + b"ABCDEFGHIJKL"
else:
    tid = b"0123456789abcdef"
s.sendto(struct.pack("!HH", 1, 0) + tid, ("127.0.0.1", 5060))
data, _ = s.recvfrom(2048)
kind, length = struct.unpack("!HH", data[:4])
assert data[4:20] == tid, "transaction id"
pos, found = 20, {}
while pos + 4 <= 20 + length:
    t, n = struct.unpack("!HH", data[pos:pos+4])
    found[t] = data[pos+4:pos+4+n]
    pos += 4 + ((n + 3) & ~3)
out = ["type=%04x" % kind]
if 0x20 in found:
    v = found[0x20]
    xport = struct.unpack("!H", v[2:4])[0] ^ 0x2112
    xaddr = bytes(a ^ b for a, b in zip(v[4:8], tid[:4]))
    out.append("xor=%s:%d" % (socket.inet_ntoa(xaddr), xport))
if 1 in found:
    v = found[1]
    out.append("mapped=%s:%d" % (socket.inet_ntoa(v[4:8]), struct.unpack("!H", v[2:4])[0]))
print(" ".join(out), "port=%d" % port)
)");
  for (const char* layout : {"5389", "3489"}) {
    std::string out =
        shell_line("python3 " + dir.file("stun.py") + " " + layout);
    size_t p = out.find("port=");
    ASSERT_NE(p, std::string::npos) << out;
    std::string me = "127.0.0.1:" + out.substr(p + 5);
    std::string want = "type=0101 ";
    if (std::string(layout) == "5389") want += "xor=" + me + " ";
    want += "mapped=" + me + " port=" + out.substr(p + 5);
    EXPECT_EQ(out, want) << layout;
  }
}

TEST_F(sip_network_test, trunk_stun_response_goes_to_the_trunk_only) {
  hook_id = "trunk-id-0123456";
  hook_calls = 0;
  srv_run_mutex.lock();
  sip_port_stun_hook = fake_trunk;
  srv_run_mutex.unlock();
  udp_socket peer;
  ASSERT_TRUE(peer.open(0, loopback4(), false));
  ip_port sip = endpoint("127.0.0.1", 5060);
  stun_message response(stun_binding_response, hook_id);
  response.attributes.clear();
  response.add_attribute(stun_attr_mapped_address,
                         stun_encode_address(endpoint("198.51.100.1", 7000)));
  peer.send_to(response.to_bytes(), sip);
  EXPECT_TRUE(receive_within(peer, 300).empty());  // not answered
  EXPECT_EQ(hook_calls.load(), 1);
  // A request of another id is still answered, and the trunk not asked.
  peer.send_to(
      stun_message(stun_binding_request, "someone-else-123").to_bytes(), sip);
  EXPECT_FALSE(receive_within(peer, 2000).empty());
  EXPECT_EQ(hook_calls.load(), 1);
}

TEST_F(sip_network_test, refused_sources_get_no_stun_answer) {
  access_list::set(loopback4(), 32, false);
  udp_socket peer;
  ASSERT_TRUE(peer.open(0, loopback4(), false));
  peer.send_to(stun_message(stun_binding_request, str::null).to_bytes(),
               endpoint("127.0.0.1", 5060));
  EXPECT_TRUE(receive_within(peer, 300).empty());
}

// An OPTIONS through the network thread, the receive path and dispatch comes
// back from the response half of send_packet to the Via's received/rport.
TEST_F(sip_network_test, options_answer_returns_to_the_source) {
  udp_socket peer;
  ASSERT_TRUE(peer.open(0, loopback4(), false));
  str request = str::format(
      "OPTIONS sip:127.0.0.1:5060 SIP/2.0\r\n"
      "Via: SIP/2.0/UDP 192.0.2.1:5099;branch=z9hG4bK1a2b;rport\r\n"
      "Max-Forwards: 70\r\n"
      "From: <sip:probe@192.0.2.1>;tag=1\r\n"
      "To: <sip:127.0.0.1:5060>\r\n"
      "Call-ID: options-%d@test\r\n"
      "CSeq: 1 OPTIONS\r\n"
      "Content-Length: 0\r\n\r\n",
      peer.local_port());
  int before = sip_transmit.load();
  peer.send_to(request, endpoint("127.0.0.1", 5060));
  ip_port from;
  str answer = receive_within(peer, 2000, &from);
  ASSERT_FALSE(answer.empty());
  EXPECT_EQ(std_of(answer.line(0)), "SIP/2.0 200 Ok");
  std::string text = std_of(answer);
  EXPECT_NE(text.find(";received=127.0.0.1;rport=" +
                      std::to_string(peer.local_port())),
            std::string::npos)
      << text;
  EXPECT_EQ(from, endpoint("127.0.0.1", 5060));
  // Counted by the network thread right after the send.
  for (int i = 0; i < 100 && sip_transmit.load() == before; ++i) usleep(10000);
  EXPECT_EQ(sip_transmit.load(), before + 1);
}

// sip_rate accepts per second over the listeners: peers that the access list
// refuses are closed as they are accepted, so their close times show the
// pace.
// The backlog is taken in at once: connections the access list refuses are
// all closed without waiting for a pace.
TEST_F(sip_network_test, the_backlog_is_taken_in_at_once) {
  access_list::set(loopback4(), 32, false);
  const int clients = 6;
  std::vector<tcp_connection> c(clients);
  auto start = std::chrono::steady_clock::now();
  for (auto& conn : c)
    ASSERT_TRUE(conn.connect_body(endpoint("127.0.0.1", 5060), true));
  int open = clients;
  while (open > 0 &&
         std::chrono::steady_clock::now() - start < std::chrono::seconds(3)) {
    fd_wait w;
    for (int i = 0; i < clients; ++i)
      if (c[i].fd() >= 0) w.add_read(c[i].fd());
    w.wait(100);
    for (int i = 0; i < clients; ++i) {
      if (c[i].fd() < 0 || !w.readable(c[i].fd())) continue;
      str out;
      if (c[i].receive(out) < 0) {
        c[i].close();
        --open;
      }
    }
  }
  EXPECT_EQ(open, 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST_F(sip_network_test, local_address_by_key_transport_and_destination) {
  struct row {
    const char* key;
    int transport;
    const char* destination;
    const char* want;
  } rows[] = {
      {"", 1, "127.0.0.1", "127.0.0.1:5060"},  // first UDP port, wildcard
      {"", 1, "::1", "[::1]:5060"},            // the IPv6 one
      {"", 2, "127.0.0.1", "127.0.0.1:5060"},  // first TCP listener
      {"", 3, "127.0.0.1", "127.0.0.1:5061"},  // first TLS listener
      {"udp:0.0.0.0:5060", 1, "127.0.0.1", "127.0.0.1:5060"},
      {"udp:192.0.2.5:5062", 1, "127.0.0.1", "192.0.2.5:5062"},  // as keyed
  };
  srv_run_mutex.lock();
  for (const row& r : rows) {
    ip_port got =
        sip_local_address(r.key, r.transport, ip_from_text(r.destination));
    EXPECT_EQ(std_of(ip_port_to_text(got)), r.want)
        << r.key << " " << r.destination;
  }
  EXPECT_EQ(std_of(sip_udp_port_for_family(ip_from_text("::1"))),
            "udp:[::]:5060");
  EXPECT_EQ(std_of(sip_udp_port_for_family(str::null)), "udp:0.0.0.0:5060");
  EXPECT_EQ(std_of(sip_socket_uri("tls:0.0.0.0:5061")),
            "sip:{x-pre-adr}:{x-pre-port};transport=tls");
  EXPECT_TRUE(sip_socket_uri("bogus").empty());
  srv_run_mutex.unlock();
}
