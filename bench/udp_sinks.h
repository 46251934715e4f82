// Loopback UDP sockets for the media benchmarks, the open-file limit that
// their many call ports need, and their common start.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include "config/settings.h"
#include "foundation/clock.h"
#include "foundation/host_network.h"
#include "media/codecs/codec_registry.h"

// Raises the soft limit of open files to the hard limit.
inline void raise_open_file_limit() {
  rlimit r;
  if (getrlimit(RLIMIT_NOFILE, &r) == 0) {
    r.rlim_cur = r.rlim_max;
    setrlimit(RLIMIT_NOFILE, &r);
  }
}

// A non-blocking UDP socket bound to a free loopback port, which goes to
// port, with a 4 MiB receive buffer. Returns the descriptor.
inline int sink_socket(int& port) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  int big = 1 << 22;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
  return fd;
}

// Reads and drops every datagram queued on the socket.
inline void drain(int fd) {
  char buffer[2048];
  while (recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
  }
}

// The settings at their defaults, the codecs, the RTP clock, the open-file
// limit raised, IPv4 only.
inline void start_media_bench() {
  settings_assign_defaults();
  codec_registry_init();
  rtimestamp::init();
  raise_open_file_limit();
  system_ipv4 = true;
  system_ipv6 = false;
}
