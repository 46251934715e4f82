// STUN and keep-alive of the trunks: where the Binding Request goes, its
// resends, the answers the SIP port hands over, and the keep-alive choice.
#include <gtest/gtest.h>

#include "sip/methods.h"
#include "transport/dns_message.h"
#include "transport/stun_message.h"
#include "trunk_fixture.h"

using namespace trunk_testing;

namespace {

class trunk_stun : public trunk_test {
 protected:
  static ip_port source() {
    ip_port s;
    s.address = ip_from_text(str("203.0.113.5"));
    s.port = 3478;
    return s;
  }
  void setup_stun(const std::string& server, const std::string& name = "1") {
    setup({{"Name", name},
           {"TrunkName", "Provider"},
           {"Account", "alice"},
           {"Registrar", "reg.example"},
           {"Stun", server}});
  }
  // A Binding Response to the trunk's last request, of the type, with
  // MAPPED-ADDRESS when given.
  str answer_to(const trunk& k, int type, const char* mapped, int port) {
    stun_message m(type, k.stun_request.substr(4, 16));
    m.attributes.clear();
    if (mapped) {
      ip_port a;
      a.address = ip_from_text(str(mapped));
      a.port = port;
      m.add_attribute(stun_attr_mapped_address, stun_encode_address(a));
    }
    return m.to_bytes();
  }
};

}  // namespace

TEST_F(trunk_stun, destination_of_the_request) {
  struct row {
    const char* what;
    const char* server;
    std::map<std::string, std::string> cache;  // "type name" -> answer
    const char* to;                            // "" when nothing is sent
    std::vector<std::string> asked;
  };
  auto key = [](int type, const char* name) {
    return std::to_string(type) + " " + name;
  };
  std::vector<row> rows = {
      {"literal", "198.51.100.1", {}, "198.51.100.1:3478", {}},
      {"literal with port", "198.51.100.1:3479", {}, "198.51.100.1:3479", {}},
      {"srv record with literal target",
       "stun.example",
       {{key(dns_type_srv, "_stun._udp.stun.example"),
         "10 0 3480 198.51.100.2\n20 0 3481 198.51.100.3"}},
       "198.51.100.2:3480",
       {}},
      {"srv port 0",
       "stun.example",
       {{key(dns_type_srv, "_stun._udp.stun.example"), "10 0 0 198.51.100.2"}},
       "198.51.100.2:3478",
       {}},
      {"srv target by name",
       "stun.example",
       {{key(dns_type_srv, "_stun._udp.stun.example"),
         "10 0 3490 host.example"},
        {key(dns_type_a, "host.example"), "198.51.100.4\n198.51.100.9"}},
       "198.51.100.4:3490",
       {}},
      {"empty srv answer: the A step",
       "stun.example",
       {{key(dns_type_srv, "_stun._udp.stun.example"), ""},
        {key(dns_type_a, "stun.example"), "198.51.100.5"}},
       "198.51.100.5:3478",
       {}},
      {"name with port: no srv",
       "stun.example:3999",
       {{key(dns_type_a, "stun.example"), "198.51.100.6"}},
       "198.51.100.6:3999",
       {}},
      {"nothing cached: one query",
       "stun.example",
       {},
       "",
       {key(dns_type_srv, "_stun._udp.stun.example")}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    trunks_clear();
    datagrams().clear();
    dns_requests().clear();
    sent().clear();
    dns_cache() = r.cache;
    setup_stun(r.server);
    EXPECT_EQ(dns_requests(), r.asked);
    EXPECT_TRUE(sent().empty());  // no REGISTER before STUN ends
    if (!*r.to) {
      EXPECT_TRUE(datagrams().empty());
      EXPECT_EQ(t().stage, 1);
      continue;
    }
    ASSERT_EQ(datagrams().size(), 1u);
    EXPECT_EQ(datagrams()[0].to, r.to);
    EXPECT_EQ(datagrams()[0].socket, "udp:192.0.2.10:5060");
    EXPECT_EQ(t().stage, 2);
  }
}

TEST_F(trunk_stun, query_completion_starts_over_from_the_cache) {
  setup_stun("stun.example");
  ASSERT_EQ(dns_requests().size(), 1u);
  dns_cache()[std::to_string(dns_type_srv) + " _stun._udp.stun.example"] = "";
  dns_completions().back().invoke();
  ASSERT_EQ(dns_requests().size(), 2u);
  EXPECT_EQ(dns_requests()[1], std::to_string(dns_type_a) + " stun.example");
  // A negative A answer: logged, and the cycle goes on without STUN.
  dns_cache()[std::to_string(dns_type_a) + " stun.example"] = "";
  dns_completions().back().invoke();
  EXPECT_TRUE(logged("Could not send STUN request", 4));
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_EQ(text(sent()[0].method), "REGISTER");
  EXPECT_TRUE(datagrams().empty());
}

TEST_F(trunk_stun, request_bytes_resends_and_give_up) {
  setup_stun("198.51.100.1");
  ASSERT_EQ(datagrams().size(), 1u);
  const std::string& b = datagrams()[0].bytes;
  ASSERT_EQ(b.size(), 28u);
  EXPECT_EQ(b.substr(0, 4), std::string("\x00\x01\x00\x08", 4));
  EXPECT_EQ(b.substr(20), std::string("\x00\x03\x00\x04\x00\x00\x00\x00", 8));
  std::string id = b.substr(4, 16);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz"),
            std::string::npos);
  trunk& k = t();
  EXPECT_EQ(k.stun_job.remaining_s(), 1);
  for (int i = 0; i < 5; ++i) run_job(k.stun_job, resend_stun, k.name);
  EXPECT_EQ(datagrams().size(), 6u);
  for (const datagram& d : datagrams()) EXPECT_EQ(d.bytes, b);
  EXPECT_TRUE(sent().empty());
  EXPECT_FALSE(logged_part("No answer from STUN server"));
  run_job(k.stun_job, resend_stun, k.name);
  EXPECT_EQ(datagrams().size(), 6u);
  EXPECT_FALSE(k.stun_job.is_armed());
  EXPECT_TRUE(logged("No answer from STUN server 198.51.100.1:3478", 4));
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_NE(text(sent()[0].contacts[0].to_string()).find("{x-pre-adr}"),
            std::string::npos);
  // An answer after the give-up is still taken.
  EXPECT_TRUE(trunk_stun_hook(
      answer_to(k, stun_binding_response, "198.51.100.77", 40000), source()));
  EXPECT_EQ(text(ip_port_to_text(k.public_address)), "198.51.100.77:40000");
}

TEST_F(trunk_stun, answers) {
  setup_stun("198.51.100.1", "1");
  setup_stun("198.51.100.1", "2");
  trunk& one = t("1");
  trunk& two = t("2");
  ASSERT_NE(text(one.stun_request), text(two.stun_request));
  // An error answer and a response without MAPPED-ADDRESS are taken by the
  // trunk but change nothing.
  EXPECT_TRUE(trunk_stun_hook(answer_to(one, 0x0111, nullptr, 0), source()));
  EXPECT_TRUE(trunk_stun_hook(answer_to(one, stun_binding_response, nullptr, 0),
                              source()));
  EXPECT_TRUE(one.public_address.address.empty());
  EXPECT_TRUE(one.stun_job.is_armed());
  EXPECT_TRUE(sent().empty());
  // Nobody's id: not taken.
  stun_message stranger(stun_binding_response, str("0123456789abcdef"));
  EXPECT_FALSE(trunk_stun_hook(stranger.to_bytes(), source()));
  EXPECT_FALSE(trunk_stun_hook(str("\x01\x01\x00"), source()));
  // Each trunk takes only its own answer.
  EXPECT_TRUE(trunk_stun_hook(
      answer_to(two, stun_binding_response, "198.51.100.20", 5062), source()));
  EXPECT_TRUE(one.public_address.address.empty());
  EXPECT_EQ(text(ip_port_to_text(two.public_address)), "198.51.100.20:5062");
  EXPECT_FALSE(two.stun_job.is_armed());
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_NE(text(sent()[0].contacts[0].to_string())
                .find("<sip:alice@198.51.100.20:5062;transport={x-pre-trans}"),
            std::string::npos);
}

TEST_F(trunk_stun, keepalive_choice) {
  struct row {
    const char* what;
    const char* proxy;
    const char* keepalive;  // the Keepalive child
    int transport;
    std::string supported;
    int mode;
    int interval;
  };
  std::string tag = text(trunk_firewall_option_tag);
  std::vector<row> rows = {
      {"crlf on udp", "sip:203.0.113.2;keepalive=CRLF", "", 1, "", 3, 20},
      {"crlf with interval", "sip:203.0.113.2;keepalive=crlf;interval=45", "",
       1, "", 3, 45},
      {"crlf on tcp", "sip:203.0.113.2;keepalive=crlf", "", 2, "", 3, 60},
      {"tls without parameters", "", "", 3, "", 3, 30},
      {"tcp without parameters", "sip:203.0.113.2", "", 2, "", 3, 30},
      {"udp without anything", "sip:203.0.113.2", "", 1, "", 0, 0},
      {"stun", "sip:203.0.113.2;keepalive=stun;interval=5", "", 1, "", 2, 5},
      {"firewall tag after another", "", "", 1,
       "Supported: path, " + tag + "\r\n", 3, 10},
      {"numeric keepalive without a proxy parameter", "", "25", 1, "", 0, 25},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    trunks_clear();
    setup_plain({{"OutboundProxy", r.proxy}, {"Keepalive", r.keepalive}});
    if (*r.proxy) finish_trusted_address(str("1"));
    ASSERT_TRUE(respond(200, "OK",
                        "Contact: <sip:a@x>;expires=600\r\n" + r.supported,
                        r.transport));
    EXPECT_EQ(t().keepalive_mode, r.mode);
    EXPECT_EQ(t().keepalive_interval, r.interval);
    bool armed = r.mode != 0 && r.interval > 0;
    EXPECT_EQ(t().keepalive_job.is_armed(), armed);
    if (armed) EXPECT_EQ(t().keepalive_job.remaining_s(), r.interval);
  }
}

TEST_F(trunk_stun, firewall_tag_adds_proxy_require_to_later_registers) {
  setup_plain();
  ASSERT_TRUE(respond(200, "OK",
                      "Contact: <sip:a@x>;expires=600\r\nSupported: path, " +
                          text(trunk_firewall_option_tag) + "\r\n"));
  EXPECT_TRUE(t().firewall_option);
  run_job(t().refresh_job, trunk::refresh_procedure, t().name);
  std::vector<std::string> requires_;
  for (const sip_header& h : sent().back().headers)
    if (text(h.name) == "Proxy-Require") requires_.push_back(text(h.value));
  EXPECT_EQ(requires_,
            std::vector<std::string>{text(trunk_firewall_option_tag)});
  // A similar tag that is not the same does nothing.
  trunks_clear();
  setup_plain();
  respond(200, "OK",
          "Contact: <sip:a@x>;expires=600\r\nSupported: " +
              text(trunk_firewall_option_tag) + "x\r\n");
  EXPECT_FALSE(t().firewall_option);
}

TEST_F(trunk_stun, keepalive_sends) {
  setup_plain({{"OutboundProxy", "sip:203.0.113.2;keepalive=crlf;interval=5"}});
  finish_trusted_address(str("1"));
  // Before any 200 there is no learned socket: logged, re-armed.
  t().keepalive_mode = 3;
  t().keepalive_interval = 5;
  send_keep_alive(str("1"));
  EXPECT_TRUE(logged(
      "Cannot send keep alive on trunk Provider because socket is not clear",
      7));
  EXPECT_TRUE(datagrams().empty());
  EXPECT_TRUE(t().keepalive_job.is_armed());
  t().keepalive_job.clear();
  ASSERT_TRUE(respond(200, "OK", "Contact: <sip:a@x>;expires=600\r\n"));
  run_job(t().keepalive_job, send_keep_alive, t().name);
  ASSERT_EQ(datagrams().size(), 1u);
  EXPECT_EQ(datagrams()[0].bytes, "\r\n");
  EXPECT_EQ(datagrams()[0].to, "203.0.113.2:5060");
  EXPECT_EQ(datagrams()[0].socket, "udp:192.0.2.10:5060");
  EXPECT_EQ(t().keepalive_job.remaining_s(), 5);
  // A numeric Keepalive turns the mode off: one run of four zero bytes.
  setup_plain({{"OutboundProxy", "sip:203.0.113.2;keepalive=crlf;interval=5"},
               {"Keepalive", "30"}});
  EXPECT_EQ(t().keepalive_mode, 0);
  ASSERT_TRUE(t().keepalive_job.is_armed());
  t().local_socket = str("udp:192.0.2.10:5060");
  datagrams().clear();
  run_job(t().keepalive_job, send_keep_alive, t().name);
  ASSERT_EQ(datagrams().size(), 1u);
  EXPECT_EQ(datagrams()[0].bytes, std::string(4, '\0'));
  EXPECT_FALSE(t().keepalive_job.is_armed());
  // Binding Requests of the keep-alive match no trunk's request.
  t().keepalive_mode = 2;
  datagrams().clear();
  send_keep_alive(str("1"));
  ASSERT_EQ(datagrams().size(), 1u);
  EXPECT_EQ(datagrams()[0].bytes.substr(0, 2), std::string("\x00\x01", 2));
  stun_message echo(stun_binding_response,
                    to_str(datagrams()[0].bytes.substr(4, 16)));
  EXPECT_FALSE(trunk_stun_hook(echo.to_bytes(), source()));
}

namespace {

ip_port the_proxy() {
  ip_port p;
  p.address = ip_from_text(str("203.0.113.2"));
  p.port = 5060;
  return p;
}

// The send hook of a proxy whose address is known at once: a DISCOVER is
// reported resolved to the_proxy while it is sent, as the transport does
// for an address it need not look up.
void discover_at_once(sip_packet& p) {
  capture(p);
  if (p.method != m_discover) return;
  add_to_trusted(p.trunk_name, 1, the_proxy());
  finish_trusted_address(p.trunk_name);
}

// Fires every job of sip_thread_queue that is due on the clock now.
void fire_due_jobs() {
  for (;;) {
    timeout_lock.lock();
    bool due = !sip_thread_queue.entries.empty() &&
               sip_thread_queue.entries.begin()->first <= rtimestamp::now();
    timeout_lock.unlock();
    if (!due) return;
    sip_thread_queue.fire_first();
  }
}

// A STUN keep-alive every 30 s and a refresh every 60 s (granted 120): each
// refresh's discovery finds the same proxy, so the learnt connection stays
// and every keep-alive goes out, also those due with a refresh. The clock
// moves a second at a time; the proxy's discovery and the registrar answer
// once the jobs of that second have run.
TEST_F(trunk_stun, keepalive_due_with_each_refresh_is_sent) {
  dispatch_hooks.send_packet = discover_at_once;
  setup({{"Name", "1"},
         {"TrunkName", "Provider"},
         {"Account", "alice"},
         {"Registrar", "Reg.Example.com"},
         {"Password", "secret"},
         {"Expires", "120"},
         {"OutboundProxy", "sip:203.0.113.2;keepalive=stun;interval=30"}});
  size_t handled = 0;
  int registers = 0;
  auto answer_what_was_sent = [&] {
    while (handled < sent().size())
      if (text(sent()[handled++].method) == "REGISTER") {
        ++registers;
        ASSERT_TRUE(respond(200, "OK", "Contact: <sip:a@x>;expires=120\r\n"));
      }
  };
  answer_what_was_sent();
  ASSERT_EQ(t().refresh_job.remaining_s(), 60);
  ASSERT_EQ(t().keepalive_job.remaining_s(), 30);
  for (int second = 1; second <= 300; ++second) {
    rtimestamp::advance_for_test(1000);
    fire_due_jobs();
    answer_what_was_sent();
  }
  EXPECT_EQ(registers, 6);
  EXPECT_FALSE(logged(
      "Cannot send keep alive on trunk Provider because socket is not clear",
      7));
  ASSERT_EQ(datagrams().size(), 10u);
  for (const datagram& d : datagrams()) {
    EXPECT_EQ(d.to, "203.0.113.2:5060");
    EXPECT_EQ(d.bytes.substr(0, 2), std::string("\x00\x01", 2));
  }
  // A discovery that finds another proxy forgets the connection.
  ip_port moved = the_proxy();
  moved.address = ip_from_text(str("203.0.113.3"));
  add_to_trusted(str("1"), 1, moved);
  finish_trusted_address(str("1"));
  EXPECT_EQ(t().flow_transport, 0);
  EXPECT_TRUE(t().local_socket.empty());
}

}  // namespace
