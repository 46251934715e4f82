// The host's network view: interface hardware addresses, the resolver's DNS
// servers and search domain, the administrator's local address per
// destination network (the routing list) and a cache of the local
// address used towards each destination. All addresses are raw str values of
// 4 (IPv4) or 16 (IPv6) bytes in network byte order.
#pragma once

#include <map>
#include <set>
#include <vector>

#include "foundation/mutex.h"
#include "foundation/str.h"

// One entry of ip_routing_list: destinations d with (d AND mask) == network
// use the local address.
struct ip_route {
  str network;  // already ANDed with the mask
  str mask;
  str local;
};

// Leaf lock over everything below except system_ipv4 / system_ipv6.
extern mutex mutex_ip;
extern std::vector<ip_route> ip_routes;
extern std::set<str> host_macs;            // 6 raw bytes each
extern std::map<str, str> local_ip_cache;  // destination -> local address
extern std::vector<str> dns_server_list;   // in the order found, no duplicates
extern str dns_search;  // first domain of the last "search" line

// Address families in use; set by the start-up before read_network_config,
// read without a lock.
extern bool system_ipv4;
extern bool system_ipv6;

// Builds the picture from the routing list (the setting ip_routing_list:
// blank-separated "network/mask/local" entries), "/proc/net/dev" and
// "/etc/resolv.conf" (the second form reads the given files instead). Empties
// host_macs and ip_routes first; dns_server_list and local_ip_cache are kept.
// When no DNS server was found, adds FEC0:0:0:FFFF::1, ::2, ::3 (with IPv6)
// and 127.0.0.1 (with IPv4).
void read_network_config(const str& routing_list);
void read_network_config(const str& routing_list, const str& net_dev_file,
                         const str& resolv_file);

// Copies taken under mutex_ip.
std::vector<str> dns_servers();
str dns_search_domain();

// Appends the raw address unless it is already listed. Caller holds mutex_ip.
void add_dns_server(const str& address);

// The local address towards the raw destination: from the cache, else from
// the first matching route, else the kernel's choice for a UDP socket
// connected to the destination (nothing is sent). Found addresses are
// cached; empty (and not cached) when none could be found.
str local_ip_for(const str& destination);
// The same from the cache and the routes only; fallback when neither gives
// an address or the destination is empty or all zero. Never probes.
str local_ip_for(const str& destination, const str& fallback);

// The host's interface addresses (IPv4 and IPv6 as text), joined by
// blanks; empty when they cannot be read.
str system_ips_text();

// Empties local_ip_cache ("reset_ip_cache").
void ip_cache_clear();
int ip_cache_size();

// host_macs in set order as 12 upper-case hex digits each, joined by blanks.
str mac_addresses_text();

// The hardware address of a neighbour from the kernel's ARP table
// ("/proc/net/arp" or the given file) as 12 upper-case hex digits; empty when
// not found.
str mac_for_ip(const str& address);
str mac_for_ip(const str& address, const str& arp_file);

// True when the raw address matches a word of the blank-separated list: a
// single address, "localhost" (127.0.0.1 only) or an IPv4 network with a bit
// count ("10.0.0.0/8"). A network only matches addresses of its own family.
bool ip_matches_list(const str& address, const str& list);

// False for IPv4 and IPv6 address literals (with or without brackets); true
// for anything else, the empty text included.
bool is_host_name(const str& text);
