// One TLS connection context in client or server role that works only on
// byte strings: its owner appends every chunk read from the network with
// process, hands application data to write, and after each of these calls
// collects the bytes to send with take_output and the decrypted application
// data with take_input. All work happens inside these calls; the session has
// no thread, no callback and no timer. A session belongs to one connection
// and is not shared between threads without its owner's lock.
//
// The TLS engine is not built yet: until it is, the session refuses every
// handshake (see pending.cpp of this folder).
#pragma once

#include "foundation/str.h"

class tls_session {
 public:
  // client: true for client role. A server-role session whose owner writes
  // first becomes a client.
  explicit tls_session(bool client);
  ~tls_session();
  tls_session(const tls_session&) = delete;
  tls_session& operator=(const tls_session&) = delete;

  // Appends received bytes and handles every complete unit; answers and
  // alerts go to the output, decrypted data to the input.
  void process(const str& bytes);
  // Protects application data for sending once the handshake is done; data
  // written before that waits.
  void write(const str& data);
  // The bytes to send, and the decrypted data received; each emptied.
  str take_output();
  str take_input();

  int is_client = 0;  // 1 client role, 0 server role

 private:
  str net_output;
  str app_input;
  bool refused = false;
};
