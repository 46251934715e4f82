#include "foundation/host_network.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "foundation/constants.h"
#include "foundation/encoding.h"
#include "foundation/files.h"
#include "foundation/ip_address.h"
#include "foundation/log.h"

mutex mutex_ip;
std::vector<ip_route> ip_routes;
std::set<str> host_macs;
std::map<str, str> local_ip_cache;
std::vector<str> dns_server_list;
str dns_search;
bool system_ipv4 = true;
bool system_ipv6 = true;

namespace {

bool is_zero_address(const str& a) {
  return a == c_0_0_0_0 || a == c_0000000000000000;
}

// A hardware address worth listing: not all zero, and not one of the
// placeholder ranges 00:00:xx, 00:1A:1B and 00:2A:2B.
bool usable_mac(const unsigned char* m) {
  bool all_zero = true;
  for (int i = 0; i < 6; ++i)
    if (m[i]) all_zero = false;
  if (all_zero) return false;
  if (m[0] != 0) return true;
  if (m[1] == 0 && m[2] == 0) return false;
  if (m[1] == 0x1A && m[2] == 0x1B) return false;
  if (m[1] == 0x2A && m[2] == 0x2B) return false;
  return true;
}

// The usable hardware addresses of the interfaces listed in the file.
std::set<str> read_interfaces(const str& net_dev_file) {
  std::set<str> macs;
  str text = read_file(net_dev_file, true);
  str trim_set(" \t\r\n");
  while (!text.empty()) {
    str line = text.pop_line();
    if (line.field(1, ':').empty()) continue;
    int colon = line.find(str(":"));
    str name = trim(line.left(colon), trim_set);
    if (name.empty()) continue;
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      if (log_enabled(log_general, 1))
        log_write(log_general, 1,
                  str::format("Unable to open device %s:", &name), str::null);
      continue;
    }
    struct ifreq ifr;
    memset(&ifr, 0, sizeof ifr);
    int n = name.length() < IFNAMSIZ - 1 ? name.length() : IFNAMSIZ - 1;
    memcpy(ifr.ifr_name, name.data(), n);
    int rc = ::ioctl(fd, SIOCGIFHWADDR, &ifr);
    ::close(fd);
    if (rc != 0) continue;
    const unsigned char* m =
        reinterpret_cast<const unsigned char*>(ifr.ifr_hwaddr.sa_data);
    if (usable_mac(m)) macs.insert(str(m, 6));
  }
  return macs;
}

// The literal nameserver addresses in file order, and the first domain of
// the last "search" line (found tells whether there was one).
void read_resolver(const str& resolv_file, std::vector<str>& servers,
                   str& search, bool& found) {
  str text = read_file(resolv_file, true);
  str blanks(" \t");
  while (!text.empty()) {
    str line = text.pop_line();
    str w0 = line.word(0, blanks);
    str w1 = line.word(1, blanks);
    if (w0 == "nameserver") {
      if (!w1.empty() && !is_host_name(w1)) servers.push_back(ip_from_text(w1));
    } else if (w0 == "search") {
      search = w1;
      found = true;
    }
  }
}

// The kernel's source address for a UDP socket connected to the destination.
str probe_local_ip(const str& destination) {
  str result;
  if (destination.length() == 16) {
    int fd = ::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return result;
    struct sockaddr_in6 sa;
    memset(&sa, 0, sizeof sa);
    sa.sin6_family = AF_INET6;
    sa.sin6_port = htons(5060);
    memcpy(&sa.sin6_addr, destination.data(), 16);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) {
      struct sockaddr_in6 local;
      socklen_t len = sizeof local;
      if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0 &&
          local.sin6_family == AF_INET6)
        result = str(&local.sin6_addr, 16);
    }
    ::close(fd);
  } else {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return result;
    struct sockaddr_in sa;
    memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_port = htons(5060);
    memcpy(&sa.sin_addr, destination.data(),
           destination.length() < 4 ? destination.length() : 4);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) {
      struct sockaddr_in local;
      socklen_t len = sizeof local;
      if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0 &&
          local.sin_family == AF_INET)
        result = str(&local.sin_addr, 4);
    }
    ::close(fd);
  }
  return result;
}

// Cache, then routes; empty when neither knows the destination. Caller holds
// mutex_ip.
str known_local_ip(const str& destination) {
  auto it = local_ip_cache.find(destination);
  if (it != local_ip_cache.end()) return it->second;
  for (const ip_route& r : ip_routes) {
    if (r.network.length() != destination.length()) continue;
    if ((destination & r.mask) == r.network) {
      if (!r.local.empty()) local_ip_cache[destination] = r.local;
      return r.local;
    }
  }
  return str::null;
}

}  // namespace

void read_network_config(const str& routing_list) {
  read_network_config(routing_list, str("/proc/net/dev"),
                      str("/etc/resolv.conf"));
}

// The files are read before mutex_ip is taken: the log lock comes before it
// in the lock order.
void read_network_config(const str& routing_list, const str& net_dev_file,
                         const str& resolv_file) {
  std::vector<ip_route> routes;
  const str& list = routing_list;
  str blanks(" \t\r\n");
  for (int i = 0;; ++i) {
    str entry = list.word(i, blanks);
    if (entry.empty()) break;
    str network = ip_from_text(entry.field(0, '/'));
    str mask = ip_from_text(entry.field(1, '/'));
    str local = ip_from_text(entry.field(2, '/'));
    if (is_zero_address(local)) continue;
    routes.push_back(ip_route{network & mask, mask, local});
  }
  std::set<str> macs = read_interfaces(net_dev_file);
  std::vector<str> servers;
  str search;
  bool search_found = false;
  read_resolver(resolv_file, servers, search, search_found);

  mutex_ip.lock();
  host_macs.swap(macs);
  ip_routes.swap(routes);
  for (const str& a : servers) add_dns_server(a);
  if (search_found) dns_search = search;
  if (dns_server_list.empty()) {
    if (system_ipv6) {
      add_dns_server(ip_from_text(str("FEC0:0:0:FFFF::1")));
      add_dns_server(ip_from_text(str("FEC0:0:0:FFFF::2")));
      add_dns_server(ip_from_text(str("FEC0:0:0:FFFF::3")));
    }
    if (system_ipv4) add_dns_server(c_127_0_0_1);
  }
  mutex_ip.unlock();
  // The replaced containers are freed here, outside the lock.
}

std::vector<str> dns_servers() {
  mutex_ip.lock();
  std::vector<str> copy = dns_server_list;
  mutex_ip.unlock();
  return copy;
}

str dns_search_domain() {
  mutex_ip.lock();
  str copy = dns_search;
  mutex_ip.unlock();
  return copy;
}

void add_dns_server(const str& address) {
  assert_locked(mutex_ip, "add_dns_server");
  for (const str& a : dns_server_list)
    if (a == address) return;
  dns_server_list.push_back(address);
}

str local_ip_for(const str& destination) {
  mutex_ip.lock();
  str known = known_local_ip(destination);
  mutex_ip.unlock();
  if (!known.empty()) return known;
  str result = probe_local_ip(destination);
  if (!result.empty()) {
    mutex_ip.lock();
    local_ip_cache[destination] = result;
    mutex_ip.unlock();
  }
  return result;
}

str local_ip_for(const str& destination, const str& fallback) {
  if (destination.empty() || is_zero_address(destination)) return fallback;
  mutex_ip.lock();
  str known = known_local_ip(destination);
  mutex_ip.unlock();
  return known.empty() ? fallback : known;
}

void ip_cache_clear() {
  mutex_ip.lock();
  local_ip_cache.clear();
  mutex_ip.unlock();
}

int ip_cache_size() {
  mutex_ip.lock();
  int n = static_cast<int>(local_ip_cache.size());
  mutex_ip.unlock();
  return n;
}

str mac_addresses_text() {
  str result;
  mutex_ip.lock();
  for (const str& m : host_macs) {
    if (!result.empty()) result += ' ';
    result += hex_encode(m, 1);
  }
  mutex_ip.unlock();
  return result;
}

str mac_for_ip(const str& address) {
  return mac_for_ip(address, str("/proc/net/arp"));
}

str mac_for_ip(const str& address, const str& arp_file) {
  str ip = ip_to_text(address, 0);
  str text = read_file(arp_file, true);
  while (!text.empty()) {
    str line = text.pop_line();
    if (!(line.field(0, ' ') == ip)) continue;
    str hw = line.field(3, ' ');
    if (hw.length() != 17) return str::null;
    str mac;
    for (int i = 0; i < 17; i += 3) {
      mac += static_cast<char>(hw[i]);
      mac += static_cast<char>(hw[i + 1]);
    }
    return to_upper(mac);
  }
  return str::null;
}

bool ip_matches_list(const str& address, const str& list) {
  str blanks(" \t\r\n");
  for (int i = 0;; ++i) {
    str w = list.word(i, blanks);
    if (w.empty()) return false;
    int slash = w.find(str("/"));
    str bits_text = slash >= 0 ? w.substr(slash + 1) : str();
    int bits = bits_text.is_number() ? bits_text.to_int() : -1;
    if (bits < 0 || bits > 32) {
      if (w.equals_nocase(c_localhost)) {
        if (address == c_127_0_0_1) return true;
      } else if (ip_from_text(w) == address) {
        return true;
      }
      continue;
    }
    str network = ip_from_text(w.left(slash));
    // A prefix only matches addresses of its own family.
    if (network.length() != address.length() || address.length() < 4) continue;
    unsigned mask = bits == 0 ? 0u : 0xFFFFFFFFu << (32 - bits);
    unsigned a = 0, n = 0;
    for (int k = 0; k < 4; ++k) {
      a = (a << 8) | static_cast<unsigned>(address[k]);
      n = (n << 8) | static_cast<unsigned>(network[k]);
    }
    if ((a & mask) == (n & mask)) return true;
  }
}

bool is_host_name(const str& text) {
  int n = text.length();
  if (n >= 3 && text[0] == '[' && text[n - 1] == ']') return false;
  int colons = 0;
  bool hex_only = n > 0;
  for (int i = 0; i < n; ++i) {
    int c = text[i];
    if (c == ':') {
      ++colons;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') ||
                 (c >= 'A' && c <= 'F'))) {
      hex_only = false;
      break;
    }
  }
  if (hex_only && colons >= 2) return false;
  str dot(".");
  for (int i = 0; i < 4; ++i) {
    str w = text.word(i, dot);
    if (!w.is_number()) return true;
    int v = w.to_int();
    if (v < 0 || v > 255) return true;
  }
  return !text.word(4, dot).empty();
}

str system_ips_text() {
  struct ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return str();
  str out;
  for (struct ifaddrs* i = list; i; i = i->ifa_next) {
    if (!i->ifa_addr) continue;
    char text[INET6_ADDRSTRLEN] = {0};
    int family = i->ifa_addr->sa_family;
    const void* address = nullptr;
    if (family == AF_INET)
      address = &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr;
    else if (family == AF_INET6)
      address = &reinterpret_cast<sockaddr_in6*>(i->ifa_addr)->sin6_addr;
    if (!address || !inet_ntop(family, address, text, sizeof text)) continue;
    if (!out.empty()) out += ' ';
    out += text;
  }
  freeifaddrs(list);
  return out;
}
