// The TFTP server of phone provisioning. It has no thread of its own: the
// main loop of the process waits on its sockets and hands every datagram that
// passes the IP access list to it; the transfers' timers run on the
// application event thread. Everything here is guarded by ctrl_run_mutex.
#pragma once

#include <map>
#include <vector>

#include "foundation/ip_port.h"
#include "foundation/str.h"
#include "foundation/timeout.h"
#include "transport/udp_socket.h"

// Payload bytes of a DATA block.
constexpr int tftp_block_size = 512;
// A transfer closes this long after its last DATA (read) or its request
// (write); an unanswered block is sent this often, a second apart.
constexpr int tftp_idle_seconds = 60;
constexpr int tftp_sends_per_block = 4;
// Transfers open at once, per peer address and in all; the largest upload.
constexpr int tftp_transfers_per_peer = 8;
constexpr int tftp_transfers_max = 1024;
constexpr int tftp_upload_limit = 16777216;

// One transfer, on a UDP port of its own. Owned by tftp_transfers: removing
// it closes its file, cancels its timers, releases the socket and removes an
// unfinished upload's temporary file. Not copied.
struct tftp_port {
  udp_socket socket;  // bound to a port the system picked
  ip_port peer;       // the requester: the only source it accepts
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
  str received;  // unused: uploads go straight to upload_fd
  bool stored = false;
  int upload_fd = -1;  // the upload's temporary file, -1 for none
  str upload_temp;     // its path
  int upload_bytes = 0;

  tftp_port() = default;
  tftp_port(const tftp_port&) = delete;
  tftp_port& operator=(const tftp_port&) = delete;
  ~tftp_port();
};

// The listening sockets (setting ip_tftp_port), opened by the process.
extern std::vector<udp_socket> tftp_read_ports;
// Every open transfer by the local port of its socket.
extern std::map<int, tftp_port> tftp_transfers;

// A datagram received on a listening socket from source: a read request
// (a plain file of "tftp/", else a plug-and-play file, else ERROR 1 "File
// Not Found") or a write request (ERROR 2 "Access violation" unless
// tftp_write is "true" and the name is safe). Requests beyond the per-peer
// or total cap are dropped ("TFTP: Too many transfers for %s", category 10,
// level 5, at most once a second).
void tftp_receive_request(udp_socket& socket, const str& datagram,
                          const ip_port& source);
// A datagram received on the socket of a transfer; one from any source but
// the transfer's peer is dropped. May remove the transfer (and no other).
void tftp_receive_transfer(tftp_port& transfer, const str& datagram,
                           const ip_port& source);

// The timer callbacks, by local port; a port without a transfer does
// nothing. tftp_retransmit resends the last block (removing the transfer
// after its fourth send); tftp_idle_close removes the transfer.
void tftp_retransmit(int port);
void tftp_idle_close(int port);

// The bytes before the first NUL; empty when there is none.
str cut_at_nul(const str& text);
