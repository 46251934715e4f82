#include "transport/udp_errors.h"

#include <linux/errqueue.h>
#include <netinet/in.h>
#include <sys/socket.h>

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

bool udp_take_error(int fd, ip_port& destination) {
  destination.clear();
  sockaddr_storage to;
  char data[1];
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
  if (recvmsg(fd, &m, MSG_ERRQUEUE | MSG_DONTWAIT) < 0) return false;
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
  return true;
}

int udp_report_errors(int fd) {
  int n = 0;
  ip_port where;
  while (udp_take_error(fd, where)) {
    n++;
    if (where.is_empty()) continue;
    sip_destination d;
    d.transport = transport_udp;
    d.address = where;
    transaction_transport_error(d);
  }
  return n;
}
