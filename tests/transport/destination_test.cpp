#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "foundation/host_network.h"
#include "transaction_fixture.h"
#include "transport/dns_message.h"

namespace {

// Answers from a table; questions it cannot answer wait until answer_all.
class fake_dns : public dns_answer_source {
 public:
  std::map<std::pair<std::string, int>, std::string> cache;
  std::map<std::pair<std::string, int>, std::string> later;  // after request
  std::vector<std::pair<std::string, int>> asked;
  std::vector<callback> waiting;

  bool lookup(const str& name, int type, str& result) override {
    auto it = cache.find({text(name), type});
    if (it == cache.end()) return false;
    result = it->second.c_str();
    return true;
  }
  void request(const str& name, int type, const callback& done) override {
    asked.push_back({text(name), type});
    waiting.push_back(done);
  }
  // Lowest priority first, then the higher weight: enough for ordering.
  std::vector<str> sort_srv(const str& answer) override {
    std::vector<str> lines;
    str rest = answer;
    while (!rest.empty()) lines.push_back(rest.pop_line());
    std::stable_sort(
        lines.begin(), lines.end(), [](const str& a, const str& b) {
          int pa = a.word(0, " ").to_int(), pb = b.word(0, " ").to_int();
          if (pa != pb) return pa < pb;
          return a.word(1, " ").to_int() > b.word(1, " ").to_int();
        });
    return lines;
  }
  // Moves the late answers into the cache (a question without one gets an
  // empty entry) and runs every waiting completion.
  void answer_all() {
    for (const auto& q : asked)
      cache[q] = later.count(q) ? later[q] : std::string();
    asked.clear();
    std::vector<callback> run;
    run.swap(waiting);
    for (const callback& c : run) c.invoke();
  }
};

// The fixture zone of the end-to-end tests.
void example_zone(std::map<std::pair<std::string, int>, std::string>& z) {
  z[{"example.test", dns_type_naptr}] =
      "10 50 s SIP+D2U \"\" _sip._udp.example.test";
  z[{"_sip._udp.example.test", dns_type_srv}] =
      "20 0 5072 sip2.example.test\n10 60 5070 sip1.example.test";
  z[{"sip1.example.test", dns_type_a}] = "127.0.0.1";
  z[{"sip1.example.test", dns_type_aaaa}] = "::1";
  z[{"sip2.example.test", dns_type_a}] = "127.0.0.2";
  z[{"sip2.example.test", dns_type_aaaa}] = "";
}

std::string list_text(const resolution& r) {
  std::string out;
  for (const sip_destination& d : r.destinations) {
    if (!out.empty()) out += " ";
    out += text(destination_text(d));
  }
  return out;
}

struct resolve_case {
  const char* uri;
  bool ipv6;
  const char* want;
};

TEST(resolve_destinations, follows_rfc3263_order) {
  fake_dns dns;
  example_zone(dns.cache);
  dns.cache[{"example.test", dns_type_srv}] = "";
  dns.cache[{"tcp.test", dns_type_naptr}] = "";
  dns.cache[{"_sip._udp.tcp.test", dns_type_srv}] = "";
  dns.cache[{"_sip._tcp.tcp.test", dns_type_srv}] =
      "0 0 5090 sip1.example.test.";
  dns.cache[{"_sips._tcp.tcp.test", dns_type_srv}] = "";
  dns.cache[{"bare.test", dns_type_naptr}] = "";
  dns.cache[{"_sip._udp.bare.test", dns_type_srv}] = "";
  dns.cache[{"_sip._tcp.bare.test", dns_type_srv}] = "";
  dns.cache[{"_sips._tcp.bare.test", dns_type_srv}] = "";
  dns.cache[{"bare.test", dns_type_a}] = "192.0.2.5\n192.0.2.6";
  dns.cache[{"bare.test", dns_type_aaaa}] = "2001:db8::5";
  dns.cache[{"secure.test", dns_type_naptr}] =
      "5 10 s SIP+D2U \"\" _sip._udp.secure.test\n"
      "10 10 s SIPS+D2T \"\" _sips._tcp.secure.test\n"
      "1 1 u E2U+sip \"!^.*$!sip:x@y!\" \"\"";
  dns.cache[{"_sips._tcp.secure.test", dns_type_srv}] =
      "1 1 5061 sip2.example.test";
  dns.cache[{"_sip._tcp.example.test", dns_type_srv}] =
      "1 1 5099 sip2.example.test";
  resolve_case cases[] = {
      // NAPTR, then SRV by priority, then A (AAAA only with IPv6).
      {"sip:example.test", false, "udp:127.0.0.1:5070 udp:127.0.0.2:5072"},
      {"sip:example.test", true,
       "udp:127.0.0.1:5070 udp:[::1]:5070 udp:127.0.0.2:5072"},
      // A port: A records only.
      {"sip:sip1.example.test:5080", false, "udp:127.0.0.1:5080"},
      // A transport: that SRV name only.
      {"sip:example.test;transport=tcp", false, "tcp:127.0.0.2:5099"},
      // No NAPTR: SRV of every transport in turn.
      {"sip:tcp.test", false, "tcp:127.0.0.1:5090"},
      // No NAPTR and no SRV: the host with the default port.
      {"sip:bare.test", true,
       "udp:192.0.2.5:5060 udp:192.0.2.6:5060 udp:[2001:db8::5]:5060"},
      {"sips:bare.test", false, "tls:192.0.2.5:5061 tls:192.0.2.6:5061"},
      // sips uses only the SIPS+D2T records.
      {"sips:secure.test", false, "tls:127.0.0.2:5061"},
      // Literals need no DNS.
      {"sip:192.0.2.9", false, "udp:192.0.2.9:5060"},
      {"sip:[2001:db8::9]:5099;transport=tcp", false, "tcp:[2001:db8::9]:5099"},
      {"sips:192.0.2.9", false, "tls:192.0.2.9:5061"},
      // maddr wins over the host.
      {"sip:bob@example.test;maddr=192.0.2.10", false, "udp:192.0.2.10:5060"},
      // Nothing at all.
      {"sip:nowhere.test:5060", false, ""},
  };
  dns.cache[{"nowhere.test", dns_type_a}] = "";
  for (const resolve_case& c : cases) {
    resolution r = resolve_destinations(uri(c.uri), &dns, c.ipv6);
    EXPECT_TRUE(r.missing.empty()) << c.uri;
    EXPECT_EQ(list_text(r), c.want) << c.uri;
  }
}

// A TLS server must show a certificate for the host the target named, not
// for an SRV target that DNS (perhaps forged) gave; a literal names none.
TEST(resolve_destinations, tls_name_is_the_targets_host) {
  fake_dns dns;
  example_zone(dns.cache);
  dns.cache[{"secure.test", dns_type_naptr}] =
      "10 10 s SIPS+D2T \"\" _sips._tcp.secure.test";
  dns.cache[{"_sips._tcp.secure.test", dns_type_srv}] =
      "1 1 5061 sip2.example.test";
  struct {
    const char* uri;
    const char* name;
  } cases[] = {
      {"sips:secure.test", "secure.test"},
      {"sip:sip1.example.test:5061;transport=tls", "sip1.example.test"},
      {"sips:192.0.2.9", ""},
      {"sips:[2001:db8::9]:5061", ""},
  };
  for (const auto& c : cases) {
    resolution r = resolve_destinations(uri(c.uri), &dns, false);
    ASSERT_FALSE(r.destinations.empty()) << c.uri;
    for (const sip_destination& d : r.destinations)
      EXPECT_EQ(text(d.tls_name), c.name) << c.uri;
  }
}

TEST(resolve_destinations, reports_what_the_cache_lacks) {
  fake_dns dns;
  resolution r = resolve_destinations(uri("sip:example.test"), &dns, false);
  ASSERT_EQ(r.missing.size(), 1u);
  EXPECT_EQ(text(r.missing[0].first), "example.test");
  EXPECT_EQ(r.missing[0].second, int(dns_type_naptr));
  example_zone(dns.cache);
  dns.cache.erase({"sip1.example.test", dns_type_a});
  dns.cache.erase({"sip2.example.test", dns_type_a});
  r = resolve_destinations(uri("sip:example.test"), &dns, false);
  // Both SRV targets are asked in one pass.
  ASSERT_EQ(r.missing.size(), 2u);
  // Without a DNS client only literals resolve.
  r = resolve_destinations(uri("sip:example.test"), nullptr, false);
  EXPECT_TRUE(r.destinations.empty());
  EXPECT_TRUE(r.missing.empty());
}

TEST(dirty_hosts, expire_and_do_not_pile_up) {
  dirty_hosts.clear();
  sip_destination d;
  d.transport = 1;
  d.address.address = ip_from_text("192.0.2.1");
  for (int port = 1; port <= 300; ++port) {
    d.address.port = port;
    dirty_hosts_add(d);
  }
  EXPECT_TRUE(dirty_hosts_contains(d));
  // Every mark expired: the next addition sweeps them away.
  for (auto& e : dirty_hosts) e.second = rtimestamp(1);
  EXPECT_FALSE(dirty_hosts_contains(d));
  d.address.port = 9999;
  dirty_hosts_add(d);
  EXPECT_EQ(dirty_hosts.size(), 1u);
  // A list whose destinations are all dirty is tried as it is.
  std::vector<sip_destination> list = {d};
  EXPECT_EQ(skip_dirty_hosts(list).size(), 1u);
  dirty_hosts.clear();
}

class destination_test : public transaction_test {
 protected:
  fake_dns dns;
  bool ipv6_before = system_ipv6;
  void SetUp() override {
    transaction_test::SetUp();
    example_zone(dns.later);
    transaction_dns = &dns;
    system_ipv6 = false;
  }
  void TearDown() override {
    system_ipv6 = ipv6_before;
    transaction_test::TearDown();
  }
};

TEST_F(destination_test, waits_for_answers_then_sends_to_the_first_srv) {
  send_request_packet(request("OPTIONS", "sip:example.test"));
  EXPECT_TRUE(wire.sent.empty());
  EXPECT_EQ(text(pending_packets_status_list()),
            "OPTIONS call-1@test - resolving 0 s\n");
  dns.answer_all();  // NAPTR
  dns.answer_all();  // SRV
  dns.answer_all();  // A of both targets
  ASSERT_EQ(wire.sent.size(), 1u);
  EXPECT_EQ(text(destination_text(wire.sent[0].destination)),
            "udp:127.0.0.1:5070");
}

TEST_F(destination_test, silent_destination_fails_over_after_4_s) {
  dns.cache = dns.later;
  send_request_packet(request("OPTIONS", "sip:example.test"));
  clock.run_until(4400);
  std::vector<std::string> where;
  for (const sent_message& m : wire.sent)
    where.push_back(std::to_string(m.at_ms) + " " +
                    text(destination_text(m.destination)));
  ASSERT_EQ(where.size(), 5u);
  EXPECT_EQ(where[3], "3500 udp:127.0.0.1:5070");
  EXPECT_EQ(where[4], "4000 udp:127.0.0.2:5072");
  // A new transaction: new branch, same CSeq.
  EXPECT_NE(text(via_branch(wire.sent[4].packet.vias[0])),
            text(via_branch(wire.sent[0].packet.vias[0])));
  EXPECT_EQ(wire.sent[4].packet.cseq, wire.sent[0].packet.cseq);
  // The second answers: the owner gets its 200, not a made-up final.
  sip_packet ok = answer(wire.sent[4], 200, "OK");
  EXPECT_FALSE(message_repetition(ok));
  clock.run_until(40000);
  EXPECT_TRUE(wire.delivered.empty());
  // The silent one is now dirty: the next request skips it.
  wire.sent.clear();
  send_request_packet(request("OPTIONS", "sip:example.test", "c9"));
  EXPECT_EQ(text(destination_text(wire.sent[0].destination)),
            "udp:127.0.0.2:5072");
}

TEST_F(destination_test, a_response_keeps_the_first_destination) {
  dns.cache = dns.later;
  send_request_packet(request("INVITE", "sip:example.test"));
  sip_packet trying = answer(wire.sent[0], 100, "Trying");
  message_repetition(trying);
  clock.run_until(20000);
  for (const sent_message& m : wire.sent)
    EXPECT_EQ(text(destination_text(m.destination)), "udp:127.0.0.1:5070");
}

TEST_F(destination_test, unreachable_destination_fails_over_at_once) {
  dns.cache = dns.later;
  send_request_packet(request("OPTIONS", "sip:example.test"));
  clock.run_until(700);
  sip_destination first = wire.sent[0].destination;
  transaction_transport_error(first);
  ASSERT_EQ(wire.sent.size(), 3u);
  EXPECT_EQ(wire.sent[2].at_ms, 700);
  EXPECT_EQ(text(destination_text(wire.sent[2].destination)),
            "udp:127.0.0.2:5072");
  // The last one silent: 408 at 32 s from the start.
  clock.run_until(40000);
  ASSERT_EQ(wire.delivered.size(), 1u);
  EXPECT_EQ(wire.delivered[0].code, 408);
}

TEST_F(destination_test, every_destination_refused_gives_503) {
  dns.cache = dns.later;
  sip_destination a, b;
  a.transport = b.transport = 1;
  a.address.address = ip_from_text("127.0.0.1");
  a.address.port = 5070;
  b.address.address = ip_from_text("127.0.0.2");
  b.address.port = 5072;
  wire.refused = {a, b};
  send_request_packet(request("INVITE", "sip:example.test"));
  ASSERT_EQ(wire.delivered.size(), 1u);
  EXPECT_EQ(wire.delivered[0].code, 503);
  EXPECT_EQ(text(wire.delivered[0].reason), "Service Unavailable");
  EXPECT_TRUE(wire.delivered[0].made_up);
  EXPECT_TRUE(pending_packets.empty());
}

TEST_F(destination_test, no_dns_answer_gives_503) {
  dns.later.clear();
  send_request_packet(request("OPTIONS", "sip:nowhere.example.test"));
  for (int i = 0; i < 6 && wire.delivered.empty(); ++i) dns.answer_all();
  ASSERT_EQ(wire.delivered.size(), 1u);
  EXPECT_EQ(wire.delivered[0].code, 503);
  EXPECT_TRUE(wire.delivered[0].made_up);
  EXPECT_TRUE(wire.sent.empty());
  // A resolver that never answers: 503 at the time-out.
  wire.delivered.clear();
  send_request_packet(request("OPTIONS", "sip:silent.example.test"));
  clock.run_until(33000);
  ASSERT_EQ(wire.delivered.size(), 1u);
  EXPECT_EQ(wire.delivered[0].code, 503);
}

TEST_F(destination_test, discover_reports_destinations_and_sends_nothing) {
  dns.cache = dns.later;
  sip_packet r = request("DISCOVER", "sip:example.test");
  r.trunk_name = "trunk1";
  send_request_packet(r);
  EXPECT_TRUE(wire.sent.empty());
  std::vector<std::string> want = {"trunk1 udp:127.0.0.1:5070",
                                   "trunk1 udp:127.0.0.2:5072",
                                   "finish trunk1"};
  EXPECT_EQ(wire.trusted, want);
  EXPECT_TRUE(pending_packets.empty());
  EXPECT_TRUE(wire.delivered.empty());
  // Unresolvable: only the finish.
  wire.trusted.clear();
  r.request_uri = "sip:nothing.test:5060";
  dns.cache[{"nothing.test", dns_type_a}] = "";
  send_request_packet(r);
  EXPECT_EQ(wire.trusted, std::vector<std::string>{"finish trunk1"});
}

}  // namespace
