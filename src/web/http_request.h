// One HTTP or HTTPS connection accepted on a web listening port and the
// request being answered on it. The object belongs to the connection thread
// that the main loop starts for the connection and lives as long as the
// connection; it is used only on that thread, with ctrl_run_mutex held.
#pragma once

#include "foundation/str.h"
#include "transport/tcp_connection.h"

// The most unprocessed input a connection keeps before the over-long check.
constexpr int http_default_max_request_length = 0x100000;

class http_request {
 public:
  // Accepts the pending connection of the listener (a peer refused by the
  // access list leaves the connection without a socket). The caller then
  // copies the listening port's secure flag into `secure`.
  explicit http_request(tcp_listener& listener);
  http_request(const http_request&) = delete;
  http_request& operator=(const http_request&) = delete;

  // Appends received bytes to `input` and answers every complete request in
  // it, in order. Caller holds ctrl_run_mutex.
  void receive(const str& bytes);
  // Called when `input` is longer than max_request_length: true when the
  // connection must be closed without an answer.
  bool reject_large_request();
  // The next at most 30000 bytes of the file being streamed; empty when none
  // is streamed or it has ended (it is then closed).
  str next_file_chunk();
  // Closes the streamed file, if any.
  void close_file();

  str input;  // received bytes not yet cut into requests
  str version = str("HTTP/1.1");
  bool close_after = false;  // close once all output has been sent
  bool secure = false;       // HTTPS
  int max_request_length = http_default_max_request_length;
  tcp_connection connection;
  int file_fd = -1;
  str output;
};
