// One SIP request or response.
//
// The first line, From and To, Call-ID, CSeq, Expires, Max-Forwards, the
// Via, Route, Record-Route and Contact lists, Content-Type and the bodies
// have fields of their own; every other header is one name and value pair of
// the generic list, in arrival order. A received message also carries where
// it came from; the delivery fields tell the transport how to send it.
//
// Parsing (RFC 3261 sections 7 and 25): header names without case, compact
// forms, folded lines, comma lists that respect quotes and angle brackets.
// Addresses and URIs are parsed further only when read.
//
// - Without Content-Length the body is empty (stream framing for every
//   transport); bytes after the body (a second message in one datagram) are
//   ignored.
// - multipart bodies are split into parts; a body or part of type
//   "application/sdp" that reads as SDP goes to sdps, every other one to
//   bodies, each in arrival order. This happens on first access; a
//   multipart body without its boundary stays one body.
// - The serializer writes: start line; Via (one line per value, top first);
//   Max-Forwards (requests); Route; Record-Route; From; To; Call-Id; CSeq;
//   Contact (one line per value); the generic headers in list order;
//   Expires (when not empty); Content-Type; Content-Length (always);
//   empty line; body. Two or more bodies go out as multipart/mixed.
// - SDP bodies are written with their a=crypto lines when secure_media is
//   set.
// - Folded header values are unfolded to single blanks when parsed; a CR or
//   LF in a value is written as a blank, so no value can add a header line.
#pragma once

#include <vector>

#include "foundation/ip_port.h"
#include "foundation/str.h"
#include "sip/name_addr.h"
#include "sip/ringtone.h"
#include "sip/sdp.h"
#include "sip/uri.h"

struct sip_header {
  str name;
  str value;
};

struct sip_body {
  str type;  // Content-Type of the body or part
  str text;
};

// Outcome of sip_packet::parse.
enum sip_parse_result {
  sip_parse_ok = 0,
  // Malformed, but Via, From, To, Call-ID and CSeq were read: a request can
  // be answered with 400 "Bad Request".
  sip_parse_bad = 1,
  // Not even the fields needed for an answer were read: drop it.
  sip_parse_drop = 2,
};

class sip_packet {
 public:
  // Empty message (is_empty is true).
  sip_packet();
  // A new request: method, From, To, Call-ID and CSeq method; CSeq number 0,
  // Max-Forwards 70. The Request-URI is the To URI until set.
  sip_packet(const str& method, const name_addr& from, const name_addr& to,
             const str& call_id, const str& cseq_method);
  // A response to a request: copies its Vias, From, To, Call-ID, CSeq number
  // and method, Record-Routes and local_socket, and no other header.
  sip_packet(int code, const str& reason, const sip_packet& request);

  // Reads one message. On failure the fields read so far stay and the
  // reason goes to *error when given.
  sip_parse_result parse(const str& text, str* error = nullptr);

  void clear();
  // A request with an empty method or a response with code 0.
  bool is_empty() const;

  // First value of a generic header, found by either name without case;
  // empty when absent. An empty compact name stands for the known compact
  // form of name (RFC 3261 section 7.3.3 and extensions), if any.
  str get_header(const str& name, const str& compact = str::null) const;
  // Every value of the header in order; with split, each line is cut at the
  // separator (outside quotes and angle brackets) into trimmed items.
  std::vector<str> get_header_values(const str& name, const str& compact,
                                     bool split, char sep = ',') const;
  bool has_header(const str& name, const str& compact = str::null) const;
  // Appends a pair at the end of the generic list; existing ones stay.
  void append_header(const str& name, const str& value);
  // Removes every generic header of that name (or its compact form) and
  // appends one pair with the value.
  void set_header(const str& name, const str& value);
  // Removes every generic header of that name (or its compact form).
  void remove_header(const str& name);

  // Appends the ring tone header of an outgoing INVITE: the first vendor
  // entry of ring tone name in tones whose user-agent pattern is empty or
  // matches user_agent (without case) gives Call-Info (type "call-info") or
  // Alert-Info with its value, {from-uri} and {to-uri} replaced by the From
  // and To URIs (any other name in braces dropped). Logs "Could not find
  // ringtone %s" (category 1, level 3) when there is none.
  void set_ringtone(const ringtone_table& tones, const str& name,
                    const str& user_agent);

  // The message text (see the header order above). With compact the
  // compact header names are written (the sender passes the setting
  // short_header, 111, being "true").
  str to_string(bool compact = false) const;

  // First line.
  bool request = false;
  str method;       // request method
  uri request_uri;  // request target
  int code = 0;     // response status
  str reason;       // response reason phrase

  name_addr from;
  name_addr to;
  str call_id;
  unsigned cseq = 0;
  str cseq_method;
  str expires;            // Expires text, empty when absent
  int max_forwards = 70;  // written for requests
  std::vector<str> vias;  // top first
  std::vector<name_addr> routes;
  std::vector<name_addr> record_routes;
  std::vector<name_addr> contacts;
  std::vector<sip_header> headers;  // generic headers in order
  str content_type;
  // SDP bodies and the other bodies, each in arrival order. A received body
  // is split and read on first access.
  std::vector<sdp>& sdps();
  const std::vector<sdp>& sdps() const;
  std::vector<sip_body>& bodies();
  const std::vector<sip_body>& bodies() const;

  // Received message: where it came from.
  ip_port source;
  int transport = 0;  // 1 udp, 2 tcp, 3 tls
  str local_socket;   // key of the arrival socket or connection; a message
                      // that carries one leaves through it
  bool from_loopback = false;  // handed in by the core's own loopback trunk
                               // (never set for a message from a socket)

  // Delivery fields for the transport.
  bool authenticated = false;  // passed authentication; never challenged
  bool guess_waited = false;   // its password answer has waited its turn
  str outbound_proxy;          // send here instead of the Request-URI
  bool strict_route = false;   // Request-URI taken from the first route
  str auth_username;           // answer one 401/407 with these
  str auth_password;
  ip_port public_address;  // replaces the local address in placeholders
  str trunk_name;          // owning trunk
  str flow;  // transport, address and port that force the connection
  int request_timeout = 0;    // ms; 0: the transaction layer's default
  int call_port_index = -1;   // sending call port
  bool made_up = false;       // response made up by the transaction layer
  bool secure_media = false;  // SDP writer includes a=crypto lines

 private:
  void read_bodies() const;
  mutable std::vector<sdp> sdps_;
  mutable std::vector<sip_body> bodies_;
  mutable str body_text_;  // received body not read yet
};

// The compact form of a header name ("Via" -> "v"), empty when none.
str sip_compact_name(const str& name);
