#include "transport/udp_errors.h"

#include <linux/errqueue.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

#include "sip/transport_name.h"
#include "transport/destinations.h"
#include "transport/pending_packet.h"
#include "transport/socket_address.h"

bool udp_enable_errors(int fd) {
  int on = 1;
  sockaddr_storage local;
  socklen_t len = sizeof(local);
  bool v6 = getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0 &&
            local.ss_family == AF_INET6;
  bool ok = setsockopt(fd, IPPROTO_IP, IP_RECVERR, &on, sizeof(on)) == 0;
  if (v6) ok = setsockopt(fd, IPPROTO_IPV6, IPV6_RECVERR, &on, sizeof(on)) == 0;
  return ok;
}

bool udp_take_error(int fd, ip_port& destination, str& payload) {
  destination.clear();
  payload.clear();
  sockaddr_storage to;
  char data[udp_error_payload_limit];
  char control[512];
  iovec iov{data, sizeof(data)};
  msghdr m;
  memset(&m, 0, sizeof(m));
  m.msg_name = &to;
  m.msg_namelen = sizeof(to);
  m.msg_iov = &iov;
  m.msg_iovlen = 1;
  m.msg_control = control;
  m.msg_controllen = sizeof(control);
  ssize_t got = recvmsg(fd, &m, MSG_ERRQUEUE | MSG_DONTWAIT);
  if (got < 0) return false;
  bool icmp = false;
  for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
    if ((c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_RECVERR) ||
        (c->cmsg_level == IPPROTO_IPV6 && c->cmsg_type == IPV6_RECVERR)) {
      sock_extended_err e;
      memcpy(&e, CMSG_DATA(c), sizeof(e));
      icmp =
          e.ee_origin == SO_EE_ORIGIN_ICMP || e.ee_origin == SO_EE_ORIGIN_ICMP6;
    }
  }
  if (icmp && m.msg_namelen > 0)
    destination =
        ip_port_from_sockaddr(reinterpret_cast<sockaddr*>(&to), m.msg_namelen);
  if (icmp && got > 0) {
    size_t kept = std::min(size_t(got), sizeof(data));
    payload = str(data, int(kept));
  }
  return true;
}

quoted_datagram udp_quoted_datagram(const str& payload) {
  quoted_datagram q;
  str first = payload.line(0);
  if (first.left(8).equals_nocase("SIP/2.0 ")) {
    q.response = true;
    return q;
  }
  // A request line ends with the version.
  if (first.length() < 8 || !first.right(7).equals_nocase("SIP/2.0") ||
      first.word(1, str(" ")).empty())
    return q;
  str line = payload.header_line(str("Via"), str("v"), ':', str::lws);
  // A Via line the quote cut short may hold part of a branch only.
  int at = line.empty() ? -1 : payload.find(line);
  if (at < 0 || at + line.length() >= payload.length()) return q;
  str via = trim(line.field_rest(1, ':'), str::lws);
  q.branch = via_branch(via.field(0, ','));
  return q;
}

int udp_report_errors(int fd) {
  int n = 0;
  ip_port where;
  str payload;
  while (udp_take_error(fd, where, payload)) {
    n++;
    if (where.is_empty()) continue;
    quoted_datagram q = udp_quoted_datagram(payload);
    if (q.response) continue;
    sip_destination d;
    d.transport = transport_udp;
    d.address = where;
    transaction_unreachable(d, q.branch);
  }
  return n;
}
