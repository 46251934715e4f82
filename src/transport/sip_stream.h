// Cutting SIP messages out of the byte stream of a TCP or TLS connection.
//
// Messages are framed by Content-Length (message_length in stream mode: a
// missing length means no body). Between messages:
// - each CR LF CR LF at the front of the input is a keep-alive ping (RFC
//   5626 section 4.4.1), counted so that the connection can answer one CR LF
//   pong per ping when it echoes keep-alives;
// - any other blank bytes (CR, LF, space, tab, NUL) are consumed silently.
//   A lone CR LF (or a part of a ping) is kept until more bytes show whether
//   it begins a ping.
// Input that is not cut into messages may not pass sip_stream_input_limit
// bytes: the connection is then closed (the peer sends no SIP or a message
// larger than the system accepts).
//
// A plain value owned by its connection; no lock.
#pragma once

#include "foundation/str.h"

// The most unprocessed input a SIP stream may hold.
constexpr int sip_stream_input_limit = 65536;

class sip_stream {
 public:
  // Appends received bytes.
  void append(const str& bytes);

  // Cuts the next complete message into message and returns true; false
  // when none is complete yet. Pings found on the way are counted.
  bool next_message(str& message);

  // Pings counted since the last call, and resets the count.
  int take_pings();

  // True when the input that waits is larger than the limit (checked after
  // the complete messages have been cut).
  bool over_limit() const { return input.length() > sip_stream_input_limit; }

  // Bytes waiting.
  int pending() const { return input.length(); }

  // Whether a message has begun but is not complete: bytes wait that are
  // not only the start of a ping.
  bool partial_message() const { return !input.empty() && !ping_prefix_only(); }

 private:
  // Consumes pings and blank bytes at the front.
  void skip_blanks();
  // Whether the input is a proper beginning of a ping.
  bool ping_prefix_only() const;

  str input;
  int pings = 0;
};
