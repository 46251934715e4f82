#include "transport/dns_resolver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>

#include "dns_fixture.h"
#include "foundation/text_util.h"
#include "transport/udp_socket.h"

namespace {

std::atomic<int> completions{0};
semaphore& completion_sema = *new semaphore;
void count_completion(const str&) {
  ++completions;
  completion_sema.signal();
}

// request under srv_run_mutex, as the SIP threads call it.
void request(const char* name, int type) {
  srv_run_mutex.lock();
  dns_services.request(name, type, callback(count_completion, str(name)));
  srv_run_mutex.unlock();
}

// Waits for the next completion; false after ms.
bool completed_within(int ms) { return completion_sema.wait(ms) == 2; }

std::string cached(const char* name, int type) {
  str answer;
  if (!dns_services.lookup(name, type, answer)) return "<none>";
  return std_of(answer);
}

std::set<std::string> lines(const std::string& text) {
  std::set<std::string> out;
  std::istringstream in(text);
  std::string l;
  while (std::getline(in, l)) out.insert(l);
  return out;
}

class dns_test : public logged_test {
 protected:
  static dns_server_fixture* server;
  static void SetUpTestSuite() {
    if (!enter_private_network()) return;
    server = new dns_server_fixture;
    if (!server->start()) {
      delete server;
      server = nullptr;
    }
  }
  static void TearDownTestSuite() {
    stop_sip_threads();
    if (server) server->stop();
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    if (!server) GTEST_SKIP() << "needs root and dnsmasq";
    logged_test::SetUp();
    set_log_category(log_sip, true);
    system_ipv4 = system_ipv6 = true;
    srv_run_mutex.lock();
    read_network_config(str::null);
    dns_services.open_sockets();
    dns_services.clear_cache();
    dns_services.drop_queries();
    dns_services.resend_period_ms = 1000;
    dns_services.failure_life_s = 60;
    srv_run_mutex.unlock();
    start_dns_threads();
    completions = 0;
    while (completion_sema.wait(0) == 2) {
    }
  }
  void TearDown() override {
    system_ipv4 = system_ipv6 = true;
    logged_test::TearDown();
  }
};
dns_server_fixture* dns_test::server = nullptr;

}  // namespace

TEST_F(dns_test, answers_of_each_type) {
  ASSERT_EQ(std_of(dns_services.search_domain), "example.test");
  struct row {
    const char* name;
    int type;
    std::string answer;
  } rows[] = {
      {"sip1.example.test", dns_type_a, "127.0.0.1"},
      {"sip1", dns_type_a, "127.0.0.1"},  // through the search domain
      {"SIP1.Example.Test.", dns_type_aaaa, "::1"},
      {"_sip._udp.example.test", dns_type_srv,
       "10 60 5070 sip1.example.test\n20 0 5072 sip2.example.test"},
      {"example.test", dns_type_naptr,
       "10 50 s SIP+D2U \"\" _sip._udp.example.test"},
      {"alias1.example.test", dns_type_cname, "sip1.example.test"},
      {"sip2.example.test", dns_type_aaaa, ""},  // no such record
  };
  for (const row& r : rows) {
    request(r.name, r.type);
    ASSERT_TRUE(completed_within(3000)) << r.name;
    EXPECT_EQ(lines(cached(r.name, r.type)), lines(r.answer)) << r.name;
  }
}

TEST_F(dns_test, cname_chain_is_followed) {
  request("alias2.example.test", dns_type_a);
  ASSERT_TRUE(completed_within(3000));
  EXPECT_EQ(std_of(dns_services.follow_cname("alias2.example.test")),
            "sip1.example.test");
  EXPECT_EQ(std_of(dns_services.follow_cname("sip2.example.test")),
            "sip2.example.test");
  EXPECT_EQ(cached("alias2.example.test", dns_type_a), "127.0.0.1");
  // The alias entries serve other types of the target too.
  request("sip1.example.test", dns_type_aaaa);
  ASSERT_TRUE(completed_within(3000));
  EXPECT_EQ(cached("alias1.example.test", dns_type_aaaa), "::1");
}

TEST_F(dns_test, nxdomain_completes_at_once_with_a_negative_entry) {
  auto start = std::chrono::steady_clock::now();
  request("nope.example.test", dns_type_a);
  ASSERT_TRUE(completed_within(3000));
  EXPECT_LT(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(500));
  EXPECT_EQ(cached("nope.example.test", dns_type_a), "");
  EXPECT_EQ(cached("nope.example.test", dns_type_aaaa), "<none>");
}

TEST_F(dns_test, requests_for_one_question_share_one_query) {
  srv_run_mutex.lock();  // both requests before any answer is read
  dns_services.request("sip2.example.test", dns_type_a,
                       callback(count_completion, str("one")));
  dns_services.request("sip2", dns_type_a,
                       callback(count_completion, str("two")));
  EXPECT_EQ(dns_services.outstanding_count(), 1);
  srv_run_mutex.unlock();
  ASSERT_TRUE(completed_within(3000));
  ASSERT_TRUE(completed_within(3000));
  EXPECT_EQ(completions.load(), 2);
  EXPECT_EQ(server->queries("sip2.example.test", "A"), 1);
  // A cached question sends nothing and still completes.
  request("sip2.example.test", dns_type_a);
  ASSERT_TRUE(completed_within(3000));
  EXPECT_EQ(server->queries("sip2.example.test", "A"), 1);
}

TEST_F(dns_test, short_ttl_is_asked_again_once_expired) {
  request("ttl2.example.test", dns_type_a);
  ASSERT_TRUE(completed_within(3000));
  EXPECT_EQ(cached("ttl2.example.test", dns_type_a), "127.0.0.3");
  rtimestamp::advance_for_test(1500);
  EXPECT_EQ(cached("ttl2.example.test", dns_type_a), "127.0.0.3");
  rtimestamp::advance_for_test(1500);
  EXPECT_EQ(cached("ttl2.example.test", dns_type_a), "<none>");
  request("ttl2.example.test", dns_type_a);
  ASSERT_TRUE(completed_within(3000));
  EXPECT_EQ(server->queries("ttl2.example.test", "A"), 2);
}

TEST_F(dns_test, blocking_resolution) {
  int before = server->queries("192.0.2.7", "A");
  EXPECT_EQ(std_of(dns_services.resolve_blocking("192.0.2.7")), "192.0.2.7");
  EXPECT_EQ(std_of(dns_services.resolve_blocking("[::1]")), "[::1]");
  EXPECT_EQ(server->queries("192.0.2.7", "A"), before);
  EXPECT_EQ(std_of(dns_services.resolve_blocking("sip1.example.test")), "::1");
  system_ipv6 = false;
  // With IPv6 off no AAAA question goes out, though the name has one.
  EXPECT_EQ(std_of(dns_services.resolve_blocking("dual.example.test")),
            "127.0.0.5");
  EXPECT_EQ(server->queries("dual.example.test", "AAAA"), 0);
  EXPECT_EQ(server->queries("dual.example.test", "A"), 1);
}

TEST_F(dns_test, empty_name_is_logged_and_never_completes) {
  request("", dns_type_a);
  request("  ", dns_type_srv);
  EXPECT_FALSE(completed_within(300));
  EXPECT_EQ(log_level_of("DNS: Cannot resolve empty DNS address"), 6);
  EXPECT_EQ(dns_services.outstanding_count(), 0);
}

// A server that never answers: the query goes out 7 times, then the
// completion runs once and a negative entry holds for the failure life. The
// resend timer runs on a clock the test moves on.
TEST_F(dns_test, silent_server_gives_up_after_seven_sends) {
  udp_socket silent;
  ASSERT_TRUE(silent.open(0, loopback4(), false));
  srv_run_mutex.lock();
  ip_port s = endpoint("127.0.0.1", silent.local_port());
  dns_services.servers = {s};
  dns_services.resend_period_ms = 100;
  dns_services.failure_life_s = 2;
  srv_run_mutex.unlock();
  // Queries that arrive within ms of real time; with first_only, the wait
  // ends at the first one.
  auto count_queries = [&](int ms, bool first_only = false) {
    int n = 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end && !(first_only && n > 0)) {
      fd_wait w;
      w.add_read(silent.fd());
      if (w.wait(20) <= 0) continue;
      str d;
      ip_port from;
      silent.receive(d, from);
      dns_message m;
      if (dns_parse(d, m) && m.question == "quiet.example.test") ++n;
    }
    return n;
  };
  // One resend period passes: the timer thread wakes and finds its job due.
  // The job of the last send has set its successor once srv_run_mutex is
  // free.
  auto next_period = [] {
    srv_run_mutex.lock();
    rtimestamp::advance_for_test(100);
    srv_run_mutex.unlock();
    sip_thread_queue.trigger_wakeup();
  };
  request("quiet.example.test", dns_type_a);
  int sends = count_queries(200, true);
  for (int period = 0; period < 8; ++period) {
    next_period();
    sends += count_queries(200, true);
  }
  EXPECT_EQ(sends, 7);
  EXPECT_EQ(completions.load(), 1);
  EXPECT_EQ(cached("quiet.example.test", dns_type_a), "");
  // Within the failure life: nothing is sent, the completion still runs.
  request("quiet.example.test", dns_type_a);
  EXPECT_EQ(count_queries(300), 0);
  EXPECT_EQ(completions.load(), 2);
  // After it: asked again.
  rtimestamp::advance_for_test(2000);
  request("quiet.example.test", dns_type_a);
  EXPECT_GE(count_queries(300), 1);
}

namespace {

std::string wire_name(const std::string& name) {
  std::string out;
  size_t start = 0;
  while (start <= name.size()) {
    size_t dot = name.find('.', start);
    if (dot == std::string::npos) dot = name.size();
    out += char(dot - start);
    out += name.substr(start, dot - start);
    start = dot + 1;
  }
  return out + '\0';
}

// A CNAME record from owner to target, TTL one week.
std::string cname_record(const std::string& owner, const std::string& target) {
  std::string data = wire_name(target);
  std::string r = wire_name(owner) + std::string("\0\5\0\1\0\x09\x3a\x80", 8);
  r += char(data.size() >> 8);
  r += char(data.size() & 0xff);
  return r + data;
}

// The answer to a query (its id and question) holding the records.
std::string answer_to(const str& query, const std::vector<std::string>& rrs) {
  std::string q(query.data(), size_t(query.length()));
  std::string out = q.substr(0, 2) + std::string("\x81\x80\0\1\0", 5);
  out += char(rrs.size());
  out += std::string(4, '\0');
  out += q.substr(12);
  for (const std::string& r : rrs) out += r;
  return out;
}

}  // namespace

// A server that answers each name with an alias of the other (a loop) and
// adds an alias for a name nobody asked: the queries stop after the alias
// steps, the waiter runs once with a negative entry, and the planted alias
// is not used.
TEST_F(dns_test, a_hostile_servers_aliases_neither_loop_nor_stick) {
  udp_socket hostile;
  ASSERT_TRUE(hostile.open(0, loopback4(), false));
  srv_run_mutex.lock();
  dns_services.servers = {endpoint("127.0.0.1", hostile.local_port())};
  srv_run_mutex.unlock();
  request("a.loop.test", dns_type_a);
  int queries = 0;
  auto quiet_since = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - quiet_since <
         std::chrono::milliseconds(completions.load() ? 1500 : 10000)) {
    fd_wait w;
    w.add_read(hostile.fd());
    if (w.wait(20) <= 0) continue;
    str d;
    ip_port from;
    hostile.receive(d, from);
    dns_message m;
    if (!dns_parse(d, m)) continue;
    ++queries;
    quiet_since = std::chrono::steady_clock::now();
    std::string other =
        m.question == "a.loop.test" ? "b.loop.test" : "a.loop.test";
    std::string bytes =
        answer_to(d, {cname_record(std_of(m.question), other),
                      cname_record("sip.provider.test", "evil.test")});
    hostile.send_to(str(bytes.data(), int(bytes.size())), from);
  }
  EXPECT_EQ(completions.load(), 1);
  EXPECT_LE(queries, 10);
  EXPECT_EQ(cached("a.loop.test", dns_type_a), "");
  EXPECT_EQ(cached("b.loop.test", dns_type_a), "");
  EXPECT_EQ(std_of(dns_services.follow_cname(str("sip.provider.test"))),
            "sip.provider.test");
}

TEST(srv_sort, priority_first_then_weighted_choice) {
  std::vector<str> order =
      srv_sort_records("20 0 5072 b.test\n10 60 5070 a.test\nbad line\n");
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(std_of(order[0]), "10 60 5070 a.test");
  EXPECT_EQ(std_of(order[1]), "20 0 5072 b.test");

  srand(12345);
  int first_is_heavy = 0;
  const int runs = 1000;
  for (int i = 0; i < runs; ++i) {
    std::vector<str> o =
        srv_sort_records("10 40 5060 light.test\n10 60 5060 heavy.test");
    ASSERT_EQ(o.size(), 2u);
    if (o[0].find(str("heavy")) >= 0) ++first_is_heavy;
  }
  EXPECT_NEAR(first_is_heavy / double(runs), 0.6, 0.1);
}

// The probe's resolve command against the same server, as the shell checks
// use it (it reads the test resolv.conf mounted over /etc/resolv.conf).
TEST_F(dns_test, probe_resolves_through_the_system_resolver_file) {
  std::string probe = std::string(DERAVUD_BINARY_DIR) + "/sipprobe resolve ";
  struct row {
    const char* args;
    const char* out;
  } rows[] = {
      {"sip1.example.test A", "127.0.0.1\n"},
      {"sip1 A", "127.0.0.1\n"},
      {"sip1.example.test AAAA", "::1\n"},
      {"example.test NAPTR", "10 50 s SIP+D2U \"\" _sip._udp.example.test\n"},
      {"nope.example.test A", ""},
      {"192.0.2.7 A --blocking", "192.0.2.7\n"},
  };
  for (const row& r : rows) {
    int status = -1;
    EXPECT_EQ(shell_output(probe + r.args, &status), r.out) << r.args;
    EXPECT_EQ(status, 0) << r.args;
  }
  std::string srv = shell_output(probe + "_sip._udp.example.test SRV");
  EXPECT_EQ(lines(srv), lines("10 60 5070 sip1.example.test\n"
                              "20 0 5072 sip2.example.test"));
}
