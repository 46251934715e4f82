// The TFTP server of phone provisioning. It has no thread of its own: the
// main loop of the process waits on its sockets and hands every datagram that
// passes the IP access list to it. Everything here is guarded by
// ctrl_run_mutex.
#pragma once

#include <map>
#include <vector>

#include "foundation/ip_port.h"
#include "foundation/str.h"
#include "foundation/timeout.h"
#include "transport/udp_socket.h"

// One transfer, on a UDP port of its own.
struct tftp_port {
  udp_socket socket;  // bound to a port the system picked
  ip_port peer;       // the requester
  bool from_file = false;
  int fd = 0;
  str text;  // generated content not sent yet
  timeout idle_timer;
  timeout retransmit_timer;
  str last_packet;
  int retries = 0;
  int block = 1;
  bool last_block = false;
  str file_name;
  str received;
  bool stored = false;
};

// The listening sockets (setting ip_tftp_port), opened by the process.
extern std::vector<udp_socket> tftp_read_ports;
// Every open transfer by the local port of its socket.
extern std::map<int, tftp_port> tftp_transfers;

// A datagram received on a listening socket from source.
void tftp_receive_request(udp_socket& socket, const str& datagram,
                          const ip_port& source);
// A datagram received on the socket of a transfer.
void tftp_receive_transfer(tftp_port& transfer, const str& datagram,
                           const ip_port& source);
