#include "foundation/host_network.h"

#include <arpa/inet.h>
#include <ctype.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>

#include <atomic>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../support/shell.h"
#include "../support/temp_dir.h"
#include "foundation/files.h"
#include "foundation/log.h"

// Every socket the program opens is counted: the routing list and the cache
// must answer without one.
std::atomic<int> socket_calls{0};
extern "C" int socket(int domain, int type, int protocol) {
  using socket_fn = int (*)(int, int, int);
  static socket_fn real =
      reinterpret_cast<socket_fn>(dlsym(RTLD_NEXT, "socket"));
  socket_calls++;
  return real(domain, type, protocol);
}

namespace {

std::string text_of(const str& s) {
  return std::string(reinterpret_cast<const char*>(s.data()), s.length());
}

// Raw addresses made by the C library, independent of our own text functions.
str raw(const char* text) {
  unsigned char b[16];
  if (inet_pton(AF_INET, text, b) == 1) return str(b, 4);
  if (inet_pton(AF_INET6, text, b) == 1) return str(b, 16);
  ADD_FAILURE() << "bad address " << text;
  return str();
}

std::string ntop(const str& a) {
  char buf[64] = "";
  if (a.length() == 4) inet_ntop(AF_INET, a.data(), buf, sizeof buf);
  if (a.length() == 16) inet_ntop(AF_INET6, a.data(), buf, sizeof buf);
  return a.empty() ? "<empty>" : buf;
}

std::vector<std::string> servers_text() {
  std::vector<std::string> out;
  for (const str& a : dns_servers()) out.push_back(ntop(a));
  return out;
}

std::string shell(const std::string& cmd) { return shell_output(cmd); }

class host_network_test : public ::testing::Test {
 protected:
  temp_dir tmp;
  std::string dir;
  void SetUp() override {
    ASSERT_FALSE(tmp.path.empty());
    dir = tmp.path;
    mutex_ip.lock();
    dns_server_list.clear();
    dns_search = str::null;
    local_ip_cache.clear();
    mutex_ip.unlock();
    system_ipv4 = true;
    system_ipv6 = true;
  }
  str fixture(const std::string& name, const std::string& contents) {
    str p((dir + "/" + name).c_str());
    EXPECT_TRUE(
        write_file(str(contents.data(), static_cast<int>(contents.size())), p));
    return p;
  }
};

}  // namespace

TEST_F(host_network_test, resolver_servers_are_literal_and_unique) {
  str resolv = fixture("resolv.conf",
                       "# comment\n"
                       "nameserver 10.0.0.1\n"
                       "nameserver\t10.0.0.1\n"
                       "nameserver dns.example.com\n"
                       "nameserver 2001:db8::53\n"
                       "search first.example second.example\n"
                       "options ndots:2\n");
  read_network_config(str::null, fixture("dev", ""), resolv);
  EXPECT_EQ(servers_text(),
            (std::vector<std::string>{"10.0.0.1", "2001:db8::53"}));
  EXPECT_EQ(text_of(dns_search_domain()), "first.example");
}

TEST_F(host_network_test, last_search_line_wins) {
  str resolv = fixture("resolv.conf",
                       "search a.example\r\nnameserver 10.0.0.2\r\nsearch "
                       "b.example c.example\r\n");
  read_network_config(str::null, fixture("dev", ""), resolv);
  EXPECT_EQ(text_of(dns_search_domain()), "b.example");
  EXPECT_EQ(servers_text(), std::vector<std::string>{"10.0.0.2"});
}

TEST_F(host_network_test, fallback_servers_by_address_family) {
  struct row {
    bool v4, v6;
    std::vector<std::string> want;
  };
  const row rows[] = {
      {true,
       true,
       {"fec0:0:0:ffff::1", "fec0:0:0:ffff::2", "fec0:0:0:ffff::3",
        "127.0.0.1"}},
      {true, false, {"127.0.0.1"}},
      {false,
       true,
       {"fec0:0:0:ffff::1", "fec0:0:0:ffff::2", "fec0:0:0:ffff::3"}},
  };
  for (const row& r : rows) {
    SetUp();
    system_ipv4 = r.v4;
    system_ipv6 = r.v6;
    // A resolver file without a usable nameserver line, and a missing one.
    read_network_config(str::null, fixture("dev", ""),
                        fixture("resolv.conf", "nameserver ns.example\n"));
    EXPECT_EQ(servers_text(), r.want) << r.v4 << r.v6;
    mutex_ip.lock();
    dns_server_list.clear();
    mutex_ip.unlock();
    read_network_config(str::null, fixture("dev", ""),
                        str((dir + "/missing").c_str()));
    EXPECT_EQ(servers_text(), r.want) << r.v4 << r.v6;
  }
}

TEST_F(host_network_test, interfaces_of_the_running_host) {
  // The live /proc/net/dev against /sys/class/net: every usable address.
  read_network_config(str::null, str("/proc/net/dev"), str("/etc/resolv.conf"));
  std::istringstream in(shell("cat /sys/class/net/*/address"));
  std::set<std::string> want;
  std::string line;
  while (std::getline(in, line)) {
    unsigned b[6];
    if (sscanf(line.c_str(), "%x:%x:%x:%x:%x:%x", &b[0], &b[1], &b[2], &b[3],
               &b[4], &b[5]) != 6)
      continue;
    bool zero = !(b[0] | b[1] | b[2] | b[3] | b[4] | b[5]);
    bool placeholder = b[0] == 0 && ((b[1] == 0 && b[2] == 0) ||
                                     (b[1] == 0x1A && b[2] == 0x1B) ||
                                     (b[1] == 0x2A && b[2] == 0x2B));
    if (zero || placeholder) continue;
    std::string hex;
    for (char c : line)
      if (c != ':') hex += static_cast<char>(toupper(c));
    want.insert(hex);
  }
  std::istringstream got_in(text_of(mac_addresses_text()));
  std::set<std::string> got;
  std::string w;
  while (got_in >> w) got.insert(w);
  EXPECT_EQ(got, want);
  EXPECT_FALSE(want.empty());

  // And the live resolver file: its literal nameserver lines in order.
  std::istringstream rin(
      shell("awk '$1==\"nameserver\"{print $2}' /etc/resolv.conf"));
  std::vector<std::string> literal;
  while (std::getline(rin, line)) {
    unsigned char b[16];
    if (inet_pton(AF_INET, line.c_str(), b) == 1 ||
        inet_pton(AF_INET6, line.c_str(), b) == 1)
      literal.push_back(ntop(raw(line.c_str())));
  }
  if (!literal.empty()) {
    EXPECT_EQ(servers_text(), literal);
  }
}

TEST_F(host_network_test, system_addresses_are_those_ip_shows) {
  std::string listed = shell(
      "command -v ip >/dev/null && ip -o addr show | awk '{print $4}' | "
      "cut -d/ -f1");
  if (listed.empty()) GTEST_SKIP() << "ip not installed";
  std::set<std::string> want, got;
  std::istringstream in(listed);
  std::string w;
  while (in >> w) want.insert(w);
  std::istringstream got_in(text_of(system_ips_text()));
  while (got_in >> w) got.insert(w);
  EXPECT_EQ(got, want);
  EXPECT_EQ(got.count("127.0.0.1"), 1u);
}

TEST_F(host_network_test, interface_lines_from_a_fixture) {
  // Header lines and unknown interfaces are skipped; loopback has an
  // all-zero address and is never listed.
  str dev = fixture("dev",
                    "Inter-|   Receive                            |  Transmit\n"
                    " face |bytes    packets errs drop fifo frame|bytes\n"
                    "    lo:    3267      29    0    0    0     0     3267\n"
                    "  nosuchif0:  0 0 0 0 0 0 0\n");
  read_network_config(str::null, dev,
                      fixture("resolv.conf", "nameserver 10.0.0.1\n"));
  EXPECT_EQ(text_of(mac_addresses_text()), "");
}

TEST_F(host_network_test, mac_for_ip_reads_the_arp_table) {
  str arp = fixture("arp",
                    "IP address       HW type     Flags       HW address       "
                    "     Mask     Device\n"
                    "192.168.1.20     0x1         0x2         "
                    "02:10:20:2a:bc:ef     *        eth0\n"
                    "192.168.1.2      0x1         0x2         "
                    "00:11:22:33:44:55     *        eth0\n"
                    "192.168.1.30     0x1         0x0         incomplete       "
                    "     *        eth0\n");
  struct row {
    const char* ip;
    const char* mac;
  };
  const row rows[] = {
      {"192.168.1.20", "0210202ABCEF"},
      {"192.168.1.2", "001122334455"},  // not a prefix match of .20
      {"192.168.1.30", ""},
      {"192.168.1.99", ""},
  };
  for (const row& r : rows)
    EXPECT_EQ(text_of(mac_for_ip(raw(r.ip), arp)), r.mac) << r.ip;
  EXPECT_TRUE(
      mac_for_ip(raw("10.0.0.1"), str((dir + "/missing").c_str())).empty());
}

TEST_F(host_network_test, mac_for_ip_matches_the_kernel_table) {
  std::istringstream in(shell("cat /proc/net/arp"));
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string ip, type, flags, hw;
    f >> ip >> type >> flags >> hw;
    if (hw.size() != 17) continue;
    std::string want;
    for (char c : hw)
      if (c != ':') want += static_cast<char>(toupper(c));
    EXPECT_EQ(text_of(mac_for_ip(raw(ip.c_str()))), want) << ip;
  }
}

TEST_F(host_network_test, local_ip_for_loopback_and_the_kernel_choice) {
  int sockets = socket_calls;
  EXPECT_EQ(ntop(local_ip_for(raw("127.0.0.1"))), "127.0.0.1");
  EXPECT_EQ(ntop(local_ip_for(raw("::1"))), "::1");
  EXPECT_EQ(socket_calls, sockets + 2);  // one probe each
  EXPECT_EQ(ntop(local_ip_for(raw("127.0.0.1"))), "127.0.0.1");
  EXPECT_EQ(socket_calls, sockets + 2);  // then the cache
  EXPECT_EQ(ip_cache_size(), 2);
  // The same as a connected UDP socket of another program would use.
  std::string kernel = shell(
      "ip -4 route get 192.0.2.77 2>/dev/null | sed -n 's/.* src "
      "\\([0-9.]*\\).*/\\1/p'");
  if (!kernel.empty()) {
    kernel.erase(kernel.find_last_not_of("\n") + 1);
    EXPECT_EQ(ntop(local_ip_for(raw("192.0.2.77"))), kernel);
  }
  ip_cache_clear();
  EXPECT_EQ(ip_cache_size(), 0);
}

TEST_F(host_network_test, routing_list_answers_without_probing) {
  read_network_config(
      str("10.1.0.0/255.255.0.0/10.1.0.5 10.2.0.0/255.255.0.0/0.0.0.0 "
          "2001:db8::/ffff:ffff::/2001:db8::5"),
      fixture("dev", ""), fixture("resolv.conf", ""));
  ASSERT_EQ(ip_routes.size(),
            2u);  // the entry with a zero local address is skipped
  // 10.1.0.5 is no address of this host: the kernel could never give it.
  int sockets = socket_calls;
  EXPECT_EQ(ntop(local_ip_for(raw("10.1.2.3"))), "10.1.0.5");
  EXPECT_EQ(ntop(local_ip_for(raw("2001:db8:1::9"))), "2001:db8::5");
  EXPECT_EQ(ntop(local_ip_for(raw("10.1.2.3"))), "10.1.0.5");
  EXPECT_EQ(socket_calls, sockets);
  EXPECT_EQ(ip_cache_size(), 2);
  EXPECT_NE(ntop(local_ip_for(raw("10.2.0.7"))), "0.0.0.0");
  // An IPv6 destination whose first bytes look like 10.1.x.x is not in the
  // IPv4 route.
  EXPECT_NE(ntop(local_ip_for(raw("a01:203::1"))), "10.1.0.5");

  // The form with a fallback never probes.
  str fallback = raw("192.0.2.200");
  EXPECT_EQ(ntop(local_ip_for(raw("10.1.9.9"), fallback)), "10.1.0.5");
  EXPECT_EQ(ntop(local_ip_for(raw("172.16.0.1"), fallback)), "192.0.2.200");
  EXPECT_EQ(ntop(local_ip_for(raw("0.0.0.0"), fallback)), "192.0.2.200");
  EXPECT_EQ(ntop(local_ip_for(raw("::"), fallback)), "192.0.2.200");
  EXPECT_EQ(ntop(local_ip_for(str(), fallback)), "192.0.2.200");
}

TEST_F(host_network_test, unreachable_destination_is_not_cached) {
  // Broadcast without SO_BROADCAST and link-local multicast without a scope
  // cannot be connected to.
  for (const char* dest : {"255.255.255.255", "ff02::1"}) {
    int before = ip_cache_size();
    EXPECT_TRUE(local_ip_for(raw(dest)).empty()) << dest;
    EXPECT_TRUE(local_ip_for(raw(dest)).empty()) << dest;
    EXPECT_EQ(ip_cache_size(), before) << dest;
  }
}

TEST(host_network, ip_matches_list_table) {
  struct row {
    const char* address;
    const char* list;
    bool match;
  };
  const row rows[] = {
      {"192.168.1.77", "10.0.0.0/8 192.168.1.0/24", true},
      {"192.168.1.77", "192.168.1.7", false},
      {"192.168.1.7", "10.0.0.1\t192.168.1.7", true},
      {"127.0.0.1", "LOCALHOST", true},
      {"::1", "localhost", false},
      {"10.9.8.7", "0.0.0.0/0", true},
      {"203.0.113.9", "0.0.0.0/0", true},
      {"10.255.255.255", "10.0.0.0/8", true},
      {"11.0.0.0", "10.0.0.0/8", false},
      {"192.168.1.77", "192.168.1.77/32", true},
      {"192.168.1.78", "192.168.1.77/32", false},
      {"2001:db8::1", "2001:db8::1", true},
      {"2001:db8::2", "2001:db8::1", false},
      // A network with a bit count only matches its own family.
      {"a00:1::1", "10.0.0.0/8", false},
      {"::", "0.0.0.0/0", false},
      // A bit count outside 0..32, or no number at all, makes the whole word
      // a single address, which never matches here.
      {"10.0.0.1", "10.0.0.0/33", false},
      {"10.0.0.1", "10.0.0.0/", false},
      {"10.0.0.1", "10.0.0.0/x", false},
      {"10.0.0.1", "", false},
      {"10.0.0.1", "   ", false},
  };
  for (const row& r : rows)
    EXPECT_EQ(ip_matches_list(raw(r.address), str(r.list)), r.match)
        << r.address << " in \"" << r.list << "\"";
}

TEST(host_network, is_host_name_table) {
  struct row {
    const char* text;
    bool host;
  };
  const row rows[] = {
      {"10.1.2.3", false},  {"::1", false},     {"[fe80::1]", false},
      {"fe80::1:2", false}, {"0.0.0.0", false}, {"255.255.255.255", false},
      {"pbx", true},        {"10.1.2", true},   {"10.1.2.300", true},
      {"10.1.2.3.4", true}, {"", true},         {"pbx.example.com", true},
      {"a:b", true},        {"[]", true},       {"10.1.2.-3", true},
      {"fe80::g", true},
  };
  for (const row& r : rows)
    EXPECT_EQ(is_host_name(str(r.text)), r.host) << "\"" << r.text << "\"";
}

TEST_F(host_network_test, concurrent_lookups_share_the_cache) {
  single_thread_mode = false;
  read_network_config(str("10.1.0.0/255.255.0.0/10.1.0.5"), fixture("dev", ""),
                      fixture("resolv.conf", ""));
  std::vector<std::thread> pool;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t)
    pool.emplace_back([t, &wrong] {
      for (int i = 0; i < 500; ++i) {
        str dest =
            raw(("10.1." + std::to_string(t) + "." + std::to_string(i % 250))
                    .c_str());
        if (ntop(local_ip_for(dest)) != "10.1.0.5") ++wrong;
        if (ntop(local_ip_for(raw("127.0.0.1"))) != "127.0.0.1") ++wrong;
      }
    });
  for (auto& th : pool) th.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(ip_cache_size(), 4 * 250 + 1);
  single_thread_mode = true;
}
